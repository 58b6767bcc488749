#include "resident/pop_up_client_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "resident/resident_channel_posix.h"
#include "resident/tmux_binding_posix.h"

namespace selfdoc {

namespace {

// How often a copy that has the pop-up is looked at for keys left unread.
constexpr int lookMs = answerWaitMs / 2;

int resizedWrite = -1;

void noteResize(int) {
  const int saved = errno;
  if (resizedWrite >= 0) (void)!write(resizedWrite, "w", 1);
  errno = saved;
}

void writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The capability's bytes, or nothing where the terminal lacks it.
std::string capabilityText(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::string();
  return value;
}

// In the pop-up, over whatever the copy left there: the line, then a wait
// for noticeMs or a key. Keys typed for the copy before are dropped, so
// that one of them does not close the notice at once. The copy holds the
// pop-up's terminal (it has it, or it is on its way to it), so the pop-up
// would stay when the client ends: tmux is asked to close it.
void sayNoAnswer() {
  std::string text;
  int lookup = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &lookup) == 0) {
    text = capabilityText("sgr0") + capabilityText("clear");
    del_curterm(cur_term);
  }
  text += std::string("\r\n  ") + noAnswerText + "\r\n";
  struct termios saved;
  const bool haveModes = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (haveModes) {
    struct termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
  writeAll(text);
  pollfd key{STDIN_FILENO, POLLIN, 0};
  while (poll(&key, 1, noticeMs) < 0 && errno == EINTR) {
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
  if (haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  closePopUp();
}

// Waits for the copy's first answer: true when it has taken the pop-up.
// A copy silent for answerWaitMs is said not to answer.
bool copyTakesPopUp(int copy) {
  pollfd answer{copy, POLLIN, 0};
  int n;
  while ((n = poll(&answer, 1, answerWaitMs)) < 0 && errno == EINTR) {
  }
  if (n == 0) {
    sayNoAnswer();
    return false;
  }
  std::string reply;
  return n > 0 && receiveMessage(copy, reply, nullptr, 0) && reply.size() == 1 && reply[0] == startedMessage;
}

// Until the copy says "ended" or goes away. Each change of the pop-up's size
// is passed on. A copy that leaves typed keys unread at two looks in a row
// and then does not answer a ping is stopped or hung: the client says so and
// ends, which closes the pop-up.
void waitForPopDown(int copy, const char* socketPath, int resized) {
  int unreadLooks = 0;
  for (;;) {
    pollfd watched[2] = {{copy, POLLIN, 0}, {resized, POLLIN, 0}};
    const int n = poll(watched, 2, lookMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) {
      char sink[64];
      while (read(resized, sink, sizeof sink) > 0) {
      }
      sendMessage(copy, std::string_view(&resizedMessage, 1));
    }
    // "ended", or the copy went away: either way the pop-up is over.
    if (watched[0].revents != 0) return;
    if (n > 0) continue;
    int unread = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &unread) != 0) unread = 0;
    unreadLooks = unread > 0 ? unreadLooks + 1 : 0;
    if (unreadLooks < 2) continue;
    unreadLooks = 0;
    if (!residentAnswers(socketPath, answerWaitMs)) {
      sayNoAnswer();
      return;
    }
  }
}

}  // namespace

int runPopUpClient(const char* socketPath) {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  std::signal(SIGTSTP, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  if (isatty(STDIN_FILENO) == 0) return 1;
  // No copy there (removed, or its tmux server restarted): the pop-up
  // closes again and nothing else happens. A copy whose queue stays full
  // takes no calls: stopped.
  const int copy = connectToResident(socketPath, answerWaitMs);
  if (copy < 0) {
    if (errno == EAGAIN) sayNoAnswer();
    return 0;
  }
  int resized[2] = {-1, -1};
  if (pipe2(resized, O_CLOEXEC | O_NONBLOCK) == 0) {
    resizedWrite = resized[1];
    struct sigaction action {};
    action.sa_handler = noteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
  }
  std::string request(1, popUpMessage);
  for (const char* name : handedVariables) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    request += name;
    request += '=';
    request += value;
    request += '\0';
  }
  if (sendMessage(copy, request, STDIN_FILENO) && copyTakesPopUp(copy)) waitForPopDown(copy, socketPath, resized[0]);
  close(copy);
  return 0;
}

}  // namespace selfdoc
