#include "resident/resident_server_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "resident/resident_channel_posix.h"

namespace selfdoc {

namespace {

// A client slow to say what it wants must not keep the door shut for long.
constexpr int requestTimeoutMs = 2000;
// Where the kernel cannot watch a process for us, look this often.
constexpr int serverLookMs = 2000;

struct PendingPopUp {
  int connection = -1;
  PopUpRequest request;
};

void closeIfOpen(int fd) {
  if (fd >= 0) close(fd);
}

int watchProcess(pid_t pid) {
#ifdef SYS_pidfd_open
  if (pid > 0) return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  (void)pid;
  return -1;
}

bool processGone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

// SIGTERM, SIGINT and SIGHUP at rest end the copy the orderly way: its
// binding, socket and pop-up program are removed. (During a pop-up the
// terminal session's own handlers give the terminal back first.)
int stopSignalled = -1;
void noteStop(int) {
  const int saved = errno;
  if (stopSignalled >= 0) (void)!write(stopSignalled, "s", 1);
  errno = saved;
}

void answerPing(int connection) {
  const std::string reply = std::string(1, aliveMessage) + std::to_string(getpid());
  sendMessage(connection, reply);
}

class Door {
 public:
  Door(int listenSocket, int handOver, std::atomic<bool>& busy)
      : listen_(listenSocket), handOver_(handOver), busy_(busy) {
    if (pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { run(); });
  }
  ~Door() {
    if (stop_[1] >= 0) (void)!write(stop_[1], "x", 1);
    thread_.join();
    closeIfOpen(stop_[0]);
    closeIfOpen(stop_[1]);
  }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

 private:
  void run() {
    for (;;) {
      pollfd watched[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      const int n = poll(watched, stop_[0] >= 0 ? 2 : 1, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || watched[1].revents != 0) return;
      const int connection = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      serve(connection);
    }
  }

  void serve(int connection) {
    int terminal = -1;
    std::string message;
    if (!peerIsThisUser(connection) || !receiveMessage(connection, message, &terminal, requestTimeoutMs) ||
        message.empty()) {
      closeIfOpen(terminal);
      close(connection);
      return;
    }
    if (message[0] == pingMessage) {
      answerPing(connection);
    } else if (message[0] == popUpMessage && terminal >= 0 && isatty(terminal) != 0) {
      if (busy_.exchange(true)) {
        sendMessage(connection, std::string_view(&busyMessage, 1));
      } else {
        auto* pending = new PendingPopUp{connection, {terminal, popUpEnvironment(std::string_view(message).substr(1))}};
        if (write(handOver_, &pending, sizeof pending) == static_cast<ssize_t>(sizeof pending)) return;
        delete pending;
        busy_ = false;
      }
    }
    closeIfOpen(terminal);
    close(connection);
  }

  int listen_;
  int handOver_;
  std::atomic<bool>& busy_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace

std::vector<std::string> popUpEnvironment(std::string_view body) {
  std::vector<std::string> entries;
  while (!body.empty()) {
    const std::size_t end = body.find('\0');
    const std::string_view entry = body.substr(0, end);
    const std::size_t equals = entry.find('=');
    if (equals != std::string_view::npos && equals > 0) entries.emplace_back(entry);
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return entries;
}

void serveResident(const ResidentService& service) {
  // A client that went away must not end the copy through a write to it.
  std::signal(SIGPIPE, SIG_IGN);
  int handOver[2];
  if (pipe2(handOver, O_CLOEXEC) != 0) return;
  int stop[2];
  if (pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(handOver[0]);
    close(handOver[1]);
    return;
  }
  stopSignalled = stop[1];
  struct sigaction note {}, previous[3];
  note.sa_handler = noteStop;
  const int stopping[3] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i) sigaction(stopping[i], &note, &previous[i]);
  std::atomic<bool> busy{false};
  const int serverWatch = watchProcess(service.tmuxServer);
  {
    Door door(service.listenSocket, handOver[1], busy);
    for (;;) {
      pollfd watched[3] = {{handOver[0], POLLIN, 0}, {stop[0], POLLIN, 0}, {serverWatch, POLLIN, 0}};
      const int n = poll(watched, serverWatch >= 0 ? 3 : 2, serverWatch >= 0 ? -1 : serverLookMs);
      if (n < 0 && errno != EINTR) break;
      if (watched[1].revents != 0) break;
      if (serverWatch >= 0 ? watched[2].revents != 0 : processGone(service.tmuxServer)) break;
      if (n <= 0 || watched[0].revents == 0) continue;
      PendingPopUp* pending = nullptr;
      if (read(handOver[0], &pending, sizeof pending) != static_cast<ssize_t>(sizeof pending)) break;
      service.popUp(pending->request);
      sendMessage(pending->connection, std::string_view(&endedMessage, 1));
      close(pending->request.terminal);
      close(pending->connection);
      delete pending;
      busy = false;
      if (service.removed()) break;
    }
  }
  // A pop-up the door handed over after the last one ran is told to go.
  PendingPopUp* left = nullptr;
  fcntl(handOver[0], F_SETFL, O_NONBLOCK);
  while (read(handOver[0], &left, sizeof left) == static_cast<ssize_t>(sizeof left)) {
    sendMessage(left->connection, std::string_view(&busyMessage, 1));
    close(left->request.terminal);
    close(left->connection);
    delete left;
  }
  for (int i = 0; i < 3; ++i) sigaction(stopping[i], &previous[i], nullptr);
  stopSignalled = -1;
  closeIfOpen(serverWatch);
  for (int fd : {handOver[0], handOver[1], stop[0], stop[1]}) close(fd);
}

}  // namespace selfdoc
