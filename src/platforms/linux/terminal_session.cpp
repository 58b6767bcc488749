#include "platforms/linux/terminal_session.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/terminal_signals_ncurses.h"

namespace selfdoc {

namespace {

// One key from the terminal without a session: raw mode for the one read,
// the rest of a multi-byte key swallowed. Ctrl+C is a key like any other
// here, so the terminal is never left raw. The key comes from the terminal
// the session would read (standard input, or /dev/tty when that is a file
// or a pipe).
void waitRawKey() {
  unsigned char byte = 0;
  KeyboardTerminal keyboard = openKeyboardTerminal();
  if (keyboard.fd < 0) {
    // No terminal at all: take one byte if there is one; an empty input ends the wait.
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
    return;
  }
  const int fd = keyboard.fd;
  struct termios saved;
  if (tcgetattr(fd, &saved) != 0) {
    closeKeyboardTerminal(keyboard);
    return;
  }
  // A signal while the terminal is raw must still give it back: the
  // ending-signal handlers put the modes saved here back.
  setEmergencyReset("");
  const bool guarded = installTerminalSignals(fd);
  struct termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  ssize_t got;
  do {
    got = read(fd, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 1) {
    struct pollfd more = {fd, POLLIN, 0};
    unsigned char rest[64];
    while (poll(&more, 1, 30) > 0 && read(fd, rest, sizeof rest) > 0) {
    }
  }
  tcsetattr(fd, TCSANOW, &saved);
  if (guarded) removeTerminalSignals();
  closeKeyboardTerminal(keyboard);
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

}  // namespace

TerminalForecast forecastTerminal() {
  TerminalForecast forecast;
  bool colours = false;
  if (loadTerminalDescription()) {
    forecast.known = true;
    colours = describedTerminalHasColours();
  }
  forecast.adapterClass = adapterClassFor(colours, std::getenv("NO_COLOR"), std::getenv("SELFDOC_ADAPTER"));
  return forecast;
}

int TerminalSession::beginFullScreen() {
  const char* term = std::getenv("TERM");
  const bool usable = isatty(STDOUT_FILENO) != 0 && keyboardTerminalAvailable() && term != nullptr &&
                      term[0] != '\0' && terminfoKnown_;
  if (usable) {
    display_.startAtNextFlush();
    return 0;
  }
  // The binding tells why it cannot run, and leaves the terminal alone.
  std::string error;
  if (terminal_.start(error)) return 0;
  std::fprintf(stderr, "%s\n", error.c_str());
  return notATerminalStatus;
}

void TerminalSession::endFullScreen() {
  display_.cancelStart();
  terminal_.end();
}

void TerminalSession::lineBell(Console& console) {
  if (terminal_.running()) {
    beep(console);
    return;
  }
  // The bell goes to the terminal, never into redirected output.
  const int fd = isatty(STDOUT_FILENO) != 0 ? STDOUT_FILENO : isatty(STDERR_FILENO) != 0 ? STDERR_FILENO : -1;
  if (fd >= 0) (void)!write(fd, "\a", 1);
  bell_.ring();
}

void TerminalSession::waitLineKey(Console& console) {
  if (terminal_.running()) {
    waitKey(console);
    return;
  }
  waitRawKey();
}

}  // namespace selfdoc
