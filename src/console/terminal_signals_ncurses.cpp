#include "console/terminal_signals_ncurses.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace selfdoc {

namespace {

// Everything a handler touches is plain static storage, set up before the
// handlers are installed.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int noticedSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int handledCount = 12;

int ttyFd = -1;
struct termios savedModes;
bool haveSavedModes = false;
char resetBytes[512];
volatile sig_atomic_t resetLength = 0;
int wakeRead = -1;
int wakeWrite = -1;
volatile sig_atomic_t resizedFlag = 0;
volatile sig_atomic_t suspendFlag = 0;
volatile sig_atomic_t continuedFlag = 0;
volatile sig_atomic_t endedFlag = 0;
SignalHook volatile signalHook = nullptr;
volatile sig_atomic_t restored = 0;
volatile sig_atomic_t terminalTaken = 1;
struct sigaction previous[handledCount];
int previousSignal[handledCount];
int previousCount = 0;

void writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void restoreInHandler() {
  if (restored || !terminalTaken) return;
  restored = 1;
  int saved = errno;
  if (ttyFd >= 0) {
    writeAll(ttyFd, resetBytes, static_cast<size_t>(resetLength));
    if (haveSavedModes) tcsetattr(ttyFd, TCSANOW, &savedModes);
  }
  errno = saved;
}

void wake() {
  int saved = errno;
  if (wakeWrite >= 0) {
    char byte = 1;
    ssize_t ignored = write(wakeWrite, &byte, 1);  // a full pipe already wakes the reader
    (void)ignored;
  }
  errno = saved;
}

bool isCrashSignal(int signalNumber) {
  for (int s : crashSignals)
    if (s == signalNumber) return true;
  return false;
}

void onEndingSignal(int signalNumber) {
  restoreInHandler();
  const SignalHook hook = signalHook;
  if (hook != nullptr && hook(signalNumber) && !isCrashSignal(signalNumber)) {
    // The program goes on without the terminal: this handler again for the
    // next such signal, and the session ends when it next looks.
    struct sigaction again;
    std::memset(&again, 0, sizeof again);
    again.sa_handler = onEndingSignal;
    sigemptyset(&again.sa_mask);
    again.sa_flags = SA_RESETHAND;
    sigaction(signalNumber, &again, nullptr);
    requestSessionEnd();
    return;
  }
  // The handler was reset to the default on entry (SA_RESETHAND); the signal
  // is blocked until the handler returns and then ends the program with the
  // status it would have had without us.
  raise(signalNumber);
}

void onNoticedSignal(int signalNumber) {
  if (signalNumber == SIGWINCH) resizedFlag = 1;
  if (signalNumber == SIGTSTP) suspendFlag = 1;
  if (signalNumber == SIGCONT) continuedFlag = 1;
  wake();
}

void install(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  if (previousCount < handledCount) {
    if (sigaction(signalNumber, &action, &previous[previousCount]) == 0)
      previousSignal[previousCount++] = signalNumber;
  }
}

bool makeWakePipe() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  for (int fd : fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  wakeRead = fds[0];
  wakeWrite = fds[1];
  return true;
}

}  // namespace

bool installTerminalSignals(int fd) {
  if (wakeRead < 0 && !makeWakePipe()) return false;
  ttyFd = fd;
  haveSavedModes = tcgetattr(fd, &savedModes) == 0;
  resetLength = 0;
  restored = 0;
  terminalTaken = 1;
  resizedFlag = 0;
  suspendFlag = 0;
  continuedFlag = 0;
  // endedFlag stays: an end asked for before this session applies to it.
  previousCount = 0;
  for (int s : endingSignals) {
    // A signal the parent set to be ignored (nohup, a background job) stays ignored.
    struct sigaction current;
    if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    install(s, onEndingSignal, SA_RESETHAND);
  }
  for (int s : crashSignals) install(s, onEndingSignal, SA_RESETHAND);
  for (int s : noticedSignals) install(s, onNoticedSignal, SA_RESTART);
  return true;
}

void removeTerminalSignals() {
  for (int i = previousCount - 1; i >= 0; --i) sigaction(previousSignal[i], &previous[i], nullptr);
  previousCount = 0;
  resetLength = 0;
  ttyFd = -1;
}

void setEmergencyReset(std::string_view bytes) {
  resetLength = 0;
  size_t length = bytes.size() < sizeof resetBytes ? bytes.size() : sizeof resetBytes;
  std::memcpy(resetBytes, bytes.data(), length);
  resetLength = static_cast<sig_atomic_t>(length);
}

void setTerminalTaken(bool taken) { terminalTaken = taken ? 1 : 0; }

void setSignalHook(SignalHook hook) { signalHook = hook; }

void requestSessionEnd() {
  endedFlag = 1;
  wake();
}

int terminalEventFd() { return wakeRead; }

bool signalsPending() { return resizedFlag != 0 || suspendFlag != 0 || continuedFlag != 0 || endedFlag != 0; }

PendingSignals takePendingSignals() {
  char sink[64];
  while (wakeRead >= 0 && read(wakeRead, sink, sizeof sink) > 0) {
  }
  // Blocked while read and cleared, so that none arriving in between is lost.
  sigset_t noticed, before;
  sigemptyset(&noticed);
  for (int s : noticedSignals) sigaddset(&noticed, s);
  for (int s : endingSignals) sigaddset(&noticed, s);
  sigprocmask(SIG_BLOCK, &noticed, &before);
  PendingSignals pending;
  pending.resized = resizedFlag != 0;
  pending.suspend = suspendFlag != 0;
  pending.continued = continuedFlag != 0;
  pending.ended = endedFlag != 0;
  resizedFlag = 0;
  suspendFlag = 0;
  continuedFlag = 0;
  endedFlag = 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return pending;
}

void stopUntilContinued() {
  struct sigaction action;
  struct sigaction ours;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, &ours);
  // Stops here; execution goes on after SIGCONT.
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace selfdoc
