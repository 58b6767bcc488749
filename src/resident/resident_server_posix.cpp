#include "resident/resident_server_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>

#include "console/terminal_signals_ncurses.h"
#include "resident/resident_channel_posix.h"

namespace selfdoc {

namespace {

// A client slow to say what it wants must not keep the door shut for long.
constexpr int requestTimeoutMs = 2000;
// Where the kernel cannot watch a process for us, look this often.
constexpr int serverLookMs = 2000;

constexpr int stoppingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int handledCount = 9;

struct PendingPopUp {
  int connection = -1;
  PopUpRequest request;
};

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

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

bool readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

// The client hung up before the pop-up began (it gave up waiting).
bool clientGone(int connection) {
  pollfd ready{connection, POLLIN, 0};
  return poll(&ready, 1, 0) > 0 && (ready.revents & (POLLHUP | POLLERR)) != 0;
}

// SIGTERM, SIGINT, SIGHUP and SIGQUIT end the copy the orderly way, at rest
// and in a pop-up alike: its binding, socket and pop-up program are
// removed. During a pop-up the terminal session's handlers give the
// terminal back first and end the session, so the activation ends at once.
int stopSignalled = -1;
void (*volatile crashHook)() = nullptr;

void noteStop(int) {
  const int saved = errno;
  if (stopSignalled >= 0) (void)!write(stopSignalled, "s", 1);
  // Between two sessions of a pop-up, or before its first one starts.
  requestSessionEnd();
  errno = saved;
}

void onCrash(int signalNumber) {
  if (crashHook != nullptr) crashHook();
  // Reset to the default on entry (SA_RESETHAND): the copy ends as it would have.
  raise(signalNumber);
}

bool duringPopUp(int signalNumber) {
  for (int s : crashSignals) {
    if (s != signalNumber) continue;
    if (crashHook != nullptr) crashHook();
    return false;
  }
  noteStop(signalNumber);
  return true;
}

void answerPing(int connection) {
  const std::string reply = std::string(1, aliveMessage) + std::to_string(getpid());
  sendMessage(connection, reply);
}

// What the door and the main thread share.
struct DoorState {
  std::atomic<bool> busy{false};
  // Until then a pop-up is told "busy": the end of the last pop-up, or of
  // a request refused in that time, plus settleMs.
  std::atomic<int64_t> settledAt{0};
};

class Door {
 public:
  Door(int listenSocket, int handOver, int settle, DoorState& state)
      : listen_(listenSocket), handOver_(handOver), settle_(settle), state_(state) {
    if (pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { run(); });
  }
  ~Door() {
    if (stop_[1] >= 0) (void)!write(stop_[1], "x", 1);
    thread_.join();
    closeIfOpen(openPopUp_);
    closeIfOpen(stop_[0]);
    closeIfOpen(stop_[1]);
  }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

 private:
  void run() {
    for (;;) {
      // A negative descriptor (no pop-up open) is left out by poll.
      pollfd watched[3] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}, {openPopUp_, POLLIN, 0}};
      const int n = poll(watched, 3, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || watched[1].revents != 0) return;
      if (watched[2].revents != 0) listenToOpenPopUp();
      if (watched[0].revents == 0) continue;
      const int connection = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      serve(connection);
    }
  }

  // The open pop-up's client tells of size changes until it hangs up.
  void listenToOpenPopUp() {
    std::string message;
    if (!receiveMessage(openPopUp_, message, nullptr, 0)) {
      close(openPopUp_);
      openPopUp_ = -1;
      return;
    }
    // The signal the terminal would have sent, were the copy in the
    // pop-up's foreground: the session reads the new size itself.
    if (message.size() == 1 && message[0] == resizedMessage) kill(getpid(), SIGWINCH);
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
    } else if (message[0] == popUpMessage && terminal >= 0 && isatty(terminal) != 0 && !clientGone(connection)) {
      if (state_.busy.exchange(true)) {
        sendMessage(connection, std::string_view(&busyMessage, 1));
      } else if (nowMs() < state_.settledAt) {
        // A press queued behind the pop-up that just closed.
        state_.settledAt = nowMs() + settle_;
        state_.busy = false;
        sendMessage(connection, std::string_view(&busyMessage, 1));
      } else {
        const int listening = fcntl(connection, F_DUPFD_CLOEXEC, 0);
        auto* pending = new PendingPopUp{connection, {terminal, popUpEnvironment(std::string_view(message).substr(1))}};
        if (write(handOver_, &pending, sizeof pending) == static_cast<ssize_t>(sizeof pending)) {
          closeIfOpen(openPopUp_);
          openPopUp_ = listening;
          return;
        }
        closeIfOpen(listening);
        delete pending;
        state_.busy = false;
      }
    }
    closeIfOpen(terminal);
    close(connection);
  }

  int listen_;
  int handOver_;
  int settle_;
  DoorState& state_;
  int openPopUp_ = -1;  // the door's own descriptor of the open pop-up's connection
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

void tellAndClose(PendingPopUp* pending, char message) {
  sendMessage(pending->connection, std::string_view(&message, 1));
  close(pending->request.terminal);
  close(pending->connection);
  delete pending;
}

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
  crashHook = service.crashed;
  struct sigaction previous[handledCount];
  int handled[handledCount];
  int count = 0;
  const auto handle = [&](int signalNumber, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    if (sigaction(signalNumber, &action, &previous[count]) == 0) handled[count++] = signalNumber;
  };
  for (int s : stoppingSignals) handle(s, noteStop, 0);
  if (service.crashed != nullptr)
    for (int s : crashSignals) handle(s, onCrash, SA_RESETHAND);
  setSignalHook(duringPopUp);

  DoorState state;
  const int serverWatch = watchProcess(service.tmuxServer);
  {
    Door door(service.listenSocket, handOver[1], service.settleMs, state);
    for (;;) {
      pollfd watched[3] = {{handOver[0], POLLIN, 0}, {stop[0], POLLIN, 0}, {serverWatch, POLLIN, 0}};
      const int n = poll(watched, serverWatch >= 0 ? 3 : 2, serverWatch >= 0 ? -1 : serverLookMs);
      if (n < 0 && errno != EINTR) break;
      if (watched[1].revents != 0) break;
      if (serverWatch >= 0 ? watched[2].revents != 0 : processGone(service.tmuxServer)) break;
      if (n <= 0 || watched[0].revents == 0) continue;
      PendingPopUp* pending = nullptr;
      if (read(handOver[0], &pending, sizeof pending) != static_cast<ssize_t>(sizeof pending)) break;
      // A client that gave up waiting (the copy was stopped) has closed its
      // pop-up already, and one that comes as the copy ends has no copy.
      if (clientGone(pending->connection) || readable(stop[0])) {
        tellAndClose(pending, busyMessage);
        state.busy = false;
        continue;
      }
      sendMessage(pending->connection, std::string_view(&startedMessage, 1));
      service.popUp(pending->request);
      // Settled from before the client hears of the end: whoever sees the
      // pop-up close knows the settle time is over settleMs after that.
      state.settledAt = nowMs() + service.settleMs;
      tellAndClose(pending, endedMessage);
      state.busy = false;
      if (service.removed()) break;
    }
  }
  // A pop-up the door handed over after the last one ran is told to go.
  PendingPopUp* left = nullptr;
  fcntl(handOver[0], F_SETFL, O_NONBLOCK);
  while (read(handOver[0], &left, sizeof left) == static_cast<ssize_t>(sizeof left)) tellAndClose(left, busyMessage);
  setSignalHook(nullptr);
  for (int i = count - 1; i >= 0; --i) sigaction(handled[i], &previous[i], nullptr);
  stopSignalled = -1;
  crashHook = nullptr;
  closeIfOpen(serverWatch);
  for (int fd : {handOver[0], handOver[1], stop[0], stop[1]}) close(fd);
}

}  // namespace selfdoc
