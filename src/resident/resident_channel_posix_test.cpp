// The resident copy's socket: the private folder and its checks, messages
// with a descriptor riding along, left-over sockets, and the serving loop
// with its door (ping, one pop-up at a time, "busy" for a second one, the
// peer's user checked).
#include "resident/resident_channel_posix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "resident/resident_server_posix.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace selfdoc {
namespace {

mode_t modeOf(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

TEST(ResidentChannel, IdentityKeyCountsTheFirstSixteenCharacters) {
  EXPECT_EQ(identityKey("selfdoc Document Viewer 1.6"), identityKey("selfdoc Document Viewer 2.0"));
  EXPECT_NE(identityKey("selfdoc Document"), identityKey("selfdoc Documenu"));
  EXPECT_NE(identityKey("short"), identityKey("shorT"));
  const std::string key = identityKey("anything");
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ResidentChannel, PathsLieInAPrivateFolderMadeWhenMissing) {
  TempDir temp;
  ScopedEnv runtime("XDG_RUNTIME_DIR", temp.path().c_str());
  ResidentPaths paths;
  std::string error;
  ASSERT_TRUE(residentPaths("selfdoc Document Viewer", "/tmp/tmux-0/default,42", paths, error)) << error;
  EXPECT_EQ(paths.folder, temp.path() + "/selfdoc");
  EXPECT_EQ(modeOf(paths.folder) & 0777, 0700u);
  const std::string stem = identityKey("selfdoc Document Viewer") + "-" + serverKey("/tmp/tmux-0/default,42");
  EXPECT_EQ(paths.socket, paths.folder + "/" + stem + ".socket");
  EXPECT_EQ(paths.client, paths.folder + "/" + stem + ".client");
  // Another tmux server, even one at the same socket, meets elsewhere.
  ResidentPaths other;
  ASSERT_TRUE(residentPaths("selfdoc Document Viewer", "/tmp/tmux-0/default,43", other, error)) << error;
  EXPECT_NE(other.socket, paths.socket);
  EXPECT_NE(other.client, paths.client);
}

TEST(ResidentChannel, AFolderOthersCouldEnterIsRefused) {
  struct Case {
    const char* what;
    void (*prepare)(const std::string& folder, const std::string& spare);
  };
  const Case cases[] = {
      {"open to the group and others", [](const std::string& folder, const std::string&) { mkdir(folder.c_str(), 0755); }},
      {"a link to a private folder",
       [](const std::string& folder, const std::string& spare) {
         mkdir(spare.c_str(), 0700);
         if (symlink(spare.c_str(), folder.c_str()) != 0) FAIL();
       }},
      {"a plain file", [](const std::string& folder, const std::string&) { writeFile(folder, "x"); }},
  };
  for (const Case& c : cases) {
    TempDir temp;
    ScopedEnv runtime("XDG_RUNTIME_DIR", temp.path().c_str());
    c.prepare(temp.file("selfdoc"), temp.file("spare"));
    ResidentPaths paths;
    std::string error;
    EXPECT_FALSE(residentPaths("selfdoc Document Viewer", "/tmp/tmux-0/default,42", paths, error)) << c.what;
    EXPECT_NE(error.find(temp.file("selfdoc")), std::string::npos) << c.what << ": " << error;
  }
}

TEST(ResidentChannel, ASocketNameTooLongForAnAddressIsRefused) {
  TempDir temp;
  const std::string deep = temp.file(std::string(100, 'd'));
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  ScopedEnv runtime("XDG_RUNTIME_DIR", deep.c_str());
  ResidentPaths paths;
  std::string error;
  EXPECT_FALSE(residentPaths("selfdoc Document Viewer", "/tmp/tmux-0/default,42", paths, error));
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

TEST(ResidentChannel, AMessageCarriesADescriptorAlong) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_TRUE(peerIsThisUser(pair[0]));
  ASSERT_TRUE(sendMessage(pair[0], std::string("P\0TERM=x\0", 9), pipeEnds[1]));
  ASSERT_TRUE(sendMessage(pair[0], "second"));
  std::string bytes;
  int received = -1;
  ASSERT_TRUE(receiveMessage(pair[1], bytes, &received, 1000));
  EXPECT_EQ(bytes, std::string("P\0TERM=x\0", 9));
  ASSERT_GE(received, 0);
  ASSERT_EQ(write(received, "!", 1), 1);
  char got = 0;
  ASSERT_EQ(read(pipeEnds[0], &got, 1), 1);
  EXPECT_EQ(got, '!');
  // Messages keep their bounds, and one without a descriptor gives none.
  ASSERT_TRUE(receiveMessage(pair[1], bytes, &received, 1000));
  EXPECT_EQ(bytes, "second");
  EXPECT_EQ(received, -1);
  // Nothing more: the wait ends at its limit.
  EXPECT_FALSE(receiveMessage(pair[1], bytes, &received, 50));
  close(pair[0]);
  EXPECT_FALSE(receiveMessage(pair[1], bytes, &received, 1000));
  for (int fd : {pair[1], pipeEnds[0], pipeEnds[1]}) close(fd);
}

TEST(ResidentChannel, ALeftOverSocketIsReplacedAndALiveOneIsNot) {
  TempDir temp;
  const std::string path = temp.file("copy.socket");
  // A copy that ended without tidying up leaves its socket file behind.
  {
    const int dead = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(dead);
  }
  EXPECT_FALSE(pingResident(path).found);
  EXPECT_FALSE(fileExists(path));
  const int live = listenForPopUps(path);
  ASSERT_GE(live, 0);
  EXPECT_EQ(modeOf(path) & 0777, 0600u);
  EXPECT_EQ(listenForPopUps(path), -1);
  EXPECT_EQ(errno, EADDRINUSE);
  EXPECT_TRUE(fileExists(path));
  close(live);
  unlink(path.c_str());
}

TEST(ResidentChannel, PopUpEnvironmentKeepsOnlyNamedEntries) {
  EXPECT_EQ(popUpEnvironment(std::string("TERM=xterm\0LANG=C.UTF-8\0", 24)),
            (std::vector<std::string>{"TERM=xterm", "LANG=C.UTF-8"}));
  EXPECT_EQ(popUpEnvironment(std::string("=x\0noequals\0A=\0B=1", 18)), (std::vector<std::string>{"A=", "B=1"}));
  EXPECT_TRUE(popUpEnvironment("").empty());
}

// A resident copy's serving loop on a thread of this test, with pop-ups
// that wait until the test lets them end. No settle time after a pop-up
// unless a test asks for one.
class ServedCopy : public ::testing::Test {
 protected:
  virtual int settle() const { return 0; }
  void SetUp() override {
    path_ = temp_.file("copy.socket");
    listen_ = listenForPopUps(path_);
    ASSERT_GE(listen_, 0);
    ResidentService service;
    service.listenSocket = listen_;
    service.settleMs = settle();
    service.popUp = [this](const PopUpRequest& request) {
      std::unique_lock<std::mutex> lock(mutex_);
      requests_.push_back(request.environment);
      terminalWasTerminal_ = isatty(request.terminal) != 0;
      changed_.notify_all();
      changed_.wait(lock, [this] { return release_; });
      release_ = false;
    };
    service.removed = [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      return removed_;
    };
    server_ = std::thread([service] { serveResident(service); });
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      removed_ = true;
    }
    // One more pop-up lets the loop see that it is done.
    if (server_.joinable()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(settle()));
      std::thread last([this] { popUp(); });
      waitForRequests(requests_.size() + 1);
      releasePopUp();
      last.join();
      server_.join();
    }
    close(listen_);
  }

  // A pseudo-terminal pair, as a pop-up has.
  static std::pair<int, int> terminalPair() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {-1, -1};
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    return {master, slave};
  }
  // What a pop-up client is told in the end ("started" comes first for
  // one the copy runs); `during` runs on the open connection after it.
  char popUp(const std::function<void(int copy)>& during = nullptr) {
    auto [master, slave] = terminalPair();
    const int copy = connectToResident(path_);
    char answer = 0;
    std::string reply;
    if (copy >= 0 && sendMessage(copy, std::string("PTERM=vt100\0LANG=C.UTF-8\0", 26), slave)) {
      while (receiveMessage(copy, reply, nullptr, 10000) && !reply.empty()) {
        answer = reply[0];
        if (answer != startedMessage) break;
        if (during) during(copy);
      }
    }
    for (int fd : {copy, master, slave})
      if (fd >= 0) close(fd);
    return answer;
  }
  void waitForRequests(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= count; });
  }
  void releasePopUp() {
    std::lock_guard<std::mutex> lock(mutex_);
    release_ = true;
    changed_.notify_all();
  }

  TempDir temp_;
  std::string path_;
  int listen_ = -1;
  std::thread server_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::string>> requests_;
  bool terminalWasTerminal_ = false;
  bool release_ = false;
  bool removed_ = false;
};

TEST_F(ServedCopy, APingIsAnsweredWithTheCopysProcess) {
  const ResidentAnswer answer = pingResident(path_);
  EXPECT_TRUE(answer.found);
  EXPECT_EQ(answer.pid, getpid());
}

TEST_F(ServedCopy, OnePopUpAtATimeAndASecondOneIsSentAway) {
  char first = 0;
  std::thread client([&] { first = popUp(); });
  waitForRequests(1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0], (std::vector<std::string>{"TERM=vt100", "LANG=C.UTF-8"}));
    EXPECT_TRUE(terminalWasTerminal_);
  }
  // While the first is open: a second is told "busy" and a ping is answered.
  EXPECT_EQ(popUp(), busyMessage);
  EXPECT_TRUE(pingResident(path_).found);
  releasePopUp();
  client.join();
  EXPECT_EQ(first, endedMessage);
  // The next one runs again.
  std::thread next([&] { first = popUp(); });
  waitForRequests(2);
  releasePopUp();
  next.join();
  EXPECT_EQ(first, endedMessage);
}

// The pop-up's client is what tmux tells of a new size; the copy hears it
// as the SIGWINCH its terminal session redraws at. (Two signals sent before
// the first is taken arrive as one, which is all a redraw needs: the
// session asks the terminal for its size.)
volatile sig_atomic_t resizedSignals = 0;
void countResize(int) { resizedSignals = resizedSignals + 1; }

bool resizedSignalsReach(int count) {
  for (int i = 0; i < 500 && resizedSignals < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return resizedSignals == count;
}

TEST_F(ServedCopy, TheOpenPopUpsSizeChangesArriveAsSIGWINCH) {
  struct sigaction count {}, previous {};
  count.sa_handler = countResize;
  sigemptyset(&count.sa_mask);
  ASSERT_EQ(sigaction(SIGWINCH, &count, &previous), 0);
  resizedSignals = 0;
  char answer = 0;
  std::thread client([&] {
    answer = popUp([](int copy) {
      for (int i = 1; i <= 2; ++i) {
        sendMessage(copy, std::string(1, resizedMessage));
        EXPECT_TRUE(resizedSignalsReach(i)) << i;
      }
    });
  });
  waitForRequests(1);
  EXPECT_TRUE(resizedSignalsReach(2));
  releasePopUp();
  client.join();
  EXPECT_EQ(answer, endedMessage);
  sigaction(SIGWINCH, &previous, nullptr);
}

// Requests tmux queued behind an open pop-up come right after it closed.
class SettlingCopy : public ServedCopy {
 protected:
  int settle() const override { return 1500; }
};

TEST_F(SettlingCopy, RequestsRightAfterAPopDownAreBusyAndOneAfterTheSettleTimeRuns) {
  std::thread first([&] { EXPECT_EQ(popUp(), endedMessage); });
  waitForRequests(1);
  releasePopUp();
  first.join();
  // A burst, each one extending the time.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(popUp(), busyMessage) << i;
  EXPECT_TRUE(pingResident(path_).found);
  std::this_thread::sleep_for(std::chrono::milliseconds(settle() + 200));
  std::thread later([&] { EXPECT_EQ(popUp(), endedMessage); });
  waitForRequests(2);
  releasePopUp();
  later.join();
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(requests_.size(), 2u);
}

TEST_F(ServedCopy, APopUpWithoutATerminalIsIgnored) {
  const int copy = connectToResident(path_);
  ASSERT_GE(copy, 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_TRUE(sendMessage(copy, "PTERM=x", pipeEnds[0]));
  std::string reply;
  EXPECT_FALSE(receiveMessage(copy, reply, nullptr, 5000));  // closed without an answer
  for (int fd : {copy, pipeEnds[0], pipeEnds[1]}) close(fd);
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_TRUE(requests_.empty());
}

TEST_F(ServedCopy, AnotherUsersClientIsNotServed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  // The folder of a real copy keeps others out; here the door itself must.
  chmod(temp_.path().c_str(), 0755);
  chmod(path_.c_str(), 0666);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setuid(nobody->pw_uid) != 0) _exit(2);
    // connectToResident checks the peer too: connect by hand.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
    // The door may already have hung up on it: not served either.
    if (!sendMessage(fd, std::string(1, pingMessage))) _exit(0);
    std::string reply;
    _exit(receiveMessage(fd, reply, nullptr, 5000) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the door answered another user";
  // And this copy, as the other user's client would see it, refuses a
  // copy run by someone else: the peer check of connectToResident.
  EXPECT_TRUE(pingResident(path_).found);
}

}  // namespace
}  // namespace selfdoc
