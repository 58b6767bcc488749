// The viewer on this host: the POSIX DOS services, the terminal as screen and
// keyboard, and the program. The banner and the start-up messages are plain
// lines on standard output; the full-screen session runs only while an
// activation shows its screens, so those lines stay readable in the shell.
#include "app/host_viewer.h"

#include <curses.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/program.h"
#include "app/start_up.h"
#include "console/terminal_ncurses.h"
#include "dos/services_posix.h"

namespace selfdoc {

namespace {

// The search and the print run ask for a key between every two lines, which
// would make a terminal poll per line the bulk of their work. Asked again
// within pollInterval of the last real look, there is no new key yet as far
// as a person can tell, so the answer is "none" without asking the terminal;
// even the clock is read only at every clockEvery-th question.
class PacedKeys : public KeySource {
 public:
  explicit PacedKeys(KeySource& inner) : inner_(inner) {}

  KeyCode readKey() override {
    if (looked_) {
      if (++unread_ < clockEvery) return 0;
      unread_ = 0;
      if (std::chrono::steady_clock::now() - lastLook_ < pollInterval) return 0;
    }
    looked_ = true;
    lastLook_ = std::chrono::steady_clock::now();
    return inner_.readKey();
  }
  KeyCode nextKey() override {
    looked_ = false;
    return inner_.nextKey();
  }

 private:
  static constexpr std::chrono::microseconds pollInterval{1000};
  static constexpr int clockEvery = 8;
  KeySource& inner_;
  bool looked_ = false;
  int unread_ = 0;
  std::chrono::steady_clock::time_point lastLook_{};
};

// What the terminal session will make of this terminal, known before it
// starts: the adapter class decides the document's text attribute at
// start-up, and a terminal type without a terminfo entry cannot be used.
struct TerminalForecast {
  bool known = false;
  int16_t adapterClass = 1;
};

TerminalForecast forecastTerminal() {
  TerminalForecast forecast;
  bool colours = false;
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) == OK) {
    forecast.known = true;
    const char* setForeground = tigetstr(const_cast<char*>("setaf"));
    const bool canSet = setForeground != nullptr && setForeground != reinterpret_cast<char*>(-1);
    colours = canSet && tigetnum(const_cast<char*>("colors")) >= 8;
    del_curterm(cur_term);
  }
  forecast.adapterClass = adapterClassFor(colours, std::getenv("NO_COLOR"), std::getenv("SELFDOC_ADAPTER"));
  return forecast;
}

// The terminal's display, with the session started at the first flush: the
// activation has drawn its first screen by then, so the terminal gets one
// frame instead of the blank grid followed by the screen.
class SessionDisplay : public Display {
 public:
  explicit SessionDisplay(Terminal& terminal) : terminal_(terminal), inner_(terminal.display()) {}

  ScreenCell cell(int index) const override { return inner_.cell(index); }
  void setCell(int index, ScreenCell value) override { inner_.setCell(index, value); }
  uint16_t cursorShape() const override { return inner_.cursorShape(); }
  void setCursorShape(uint16_t shape) override { inner_.setCursorShape(shape); }
  uint16_t cursorPosition() const override { return inner_.cursorPosition(); }
  void setCursorPosition(uint16_t position) override { inner_.setCursorPosition(position); }
  void beep() override { inner_.beep(); }
  int16_t classifyAdapter() override { return inner_.classifyAdapter(); }
  bool colourBuffer() const override { return inner_.colourBuffer(); }
  void flush() override {
    if (pending_) {
      pending_ = false;
      std::string error;
      if (!terminal_.start(error)) {
        // Checked beforehand, so this is a terminal that vanished in
        // between; without a session every key wait answers Esc and the
        // screens end on their own.
        std::fprintf(stderr, "%s\n", error.c_str());
        failed_ = true;
      }
    }
    inner_.flush();
  }

  void startAtNextFlush() { pending_ = true; }
  void cancelStart() { pending_ = false; }
  bool failed() const { return failed_; }

 private:
  Terminal& terminal_;
  Display& inner_;
  bool pending_ = false;
  bool failed_ = false;
};

// One key from the terminal without a session: raw mode for the one read,
// the rest of a multi-byte key swallowed. Ctrl+C is a key like any other
// here, so the terminal is never left raw.
void waitRawKey() {
  unsigned char byte = 0;
  if (isatty(STDIN_FILENO) == 0) {
    // Not a terminal: take one byte if there is one; an empty input ends the wait.
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
    return;
  }
  struct termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  struct termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  ssize_t got;
  do {
    got = read(STDIN_FILENO, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 1) {
    struct pollfd more = {STDIN_FILENO, POLLIN, 0};
    unsigned char rest[64];
    while (poll(&more, 1, 30) > 0 && read(STDIN_FILENO, rest, sizeof rest) > 0) {
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

class TerminalHost : public ViewerHost {
 public:
  TerminalHost(Terminal& terminal, SessionDisplay& display, bool terminfoKnown)
      : terminal_(terminal), display_(display), terminfoKnown_(terminfoKnown) {}

  int beginFullScreen() override {
    const char* term = std::getenv("TERM");
    const bool usable = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0 && term != nullptr &&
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
  void endFullScreen() override {
    display_.cancelStart();
    terminal_.end();
  }
  void lineBell(Console& console) override {
    if (terminal_.running()) {
      beep(console);
      return;
    }
    // The bell goes to the terminal, never into redirected output.
    const int fd = isatty(STDOUT_FILENO) != 0 ? STDOUT_FILENO : isatty(STDERR_FILENO) != 0 ? STDERR_FILENO : -1;
    if (fd >= 0) (void)!write(fd, "\a", 1);
  }
  void waitLineKey(Console& console) override {
    if (terminal_.running()) {
      waitKey(console);
      return;
    }
    waitRawKey();
  }

  static constexpr int notATerminalStatus = 1;

 private:
  Terminal& terminal_;
  SessionDisplay& display_;
  bool terminfoKnown_;
};

}  // namespace

int runHostViewer(const std::string& documentPath, int argc, char** argv) {
  PosixDosServices dos(argc, argv, documentPath);
  Terminal terminal;
  SessionDisplay display(terminal);
  PacedKeys keys(terminal.keys());
  Console console(display, keys);
  const TerminalForecast forecast = forecastTerminal();
  console.adapterClass = forecast.adapterClass;
  TerminalHost host(terminal, display, forecast.known);
  auto program = std::make_unique<Program>(console, dos, &host);
  const int status = startUp(*program);
  terminal.end();
  return display.failed() && status == 0 ? TerminalHost::notATerminalStatus : status;
}

}  // namespace selfdoc
