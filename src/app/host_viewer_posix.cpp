// The viewer on this host: the POSIX DOS services, the terminal as screen and
// keyboard, the resident mode through tmux, and the program. The banner and
// the start-up messages are plain lines on standard output; the full-screen
// session runs only while an activation shows its screens, so those lines
// stay readable in the shell. The resident copy carries on after the install
// in a background process that serves the hot key's pop-ups, each one an
// activation on the pop-up's terminal (doc/resident-linux.md).
#include "app/host_viewer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/program.h"
#include "app/resident_mode.h"
#include "app/start_up.h"
#include "console/terminal_ncurses.h"
#include "console/terminal_signals_ncurses.h"
#include "dos/services_posix.h"
#include "resident/pop_up_bell_posix.h"
#include "resident/pop_up_client_posix.h"
#include "resident/resident_channel_posix.h"
#include "resident/resident_flows.h"
#include "resident/resident_server_posix.h"
#include "resident/tmux_resident_host_posix.h"

namespace selfdoc {

namespace {

// The hot key's pop-up starts this program as `PROGRAM --selfdoc-pop-up
// SOCKET`. That must be seen before anything of the program runs, whichever
// program it is (a document, or the selfdoc tool showing one with `selfdoc
// view`), and without a word on the pop-up's screen, so an initialiser does
// it: glibc passes the program's arguments to initialisers.
__attribute__((constructor)) void startPopUpClient(int argc, char** argv, char**) {
  if (argc == 3 && argv != nullptr && std::strcmp(argv[1], popUpArgument) == 0) {
    std::_Exit(runPopUpClient(argv[2]));
  }
}

// The install flow has one line for a refused install, "TSR already
// installed."; an install this host refuses for its own reasons (no tmux)
// gets the host's line in its place.
class HostDosServices final : public PosixDosServices {
 public:
  using PosixDosServices::PosixDosServices;

  void writeStandardOutput(std::string_view text) override {
    if (resident_ != nullptr && !resident_->refusal().empty() && text.substr(0, alreadyResidentText.size()) == alreadyResidentText &&
        text.substr(alreadyResidentText.size()) == "\r\n") {
      PosixDosServices::writeStandardOutput(resident_->refusal() + "\r\n");
      return;
    }
    PosixDosServices::writeStandardOutput(text);
  }
  void setResidentHost(const TmuxResidentHost* resident) { resident_ = resident; }

 private:
  const TmuxResidentHost* resident_ = nullptr;
};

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
  static constexpr int clockEvery = 64;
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
  if (loadTerminalDescription()) {
    forecast.known = true;
    colours = describedTerminalHasColours();
  }
  forecast.adapterClass = adapterClassFor(colours, std::getenv("NO_COLOR"), std::getenv("SELFDOC_ADAPTER"));
  return forecast;
}

// The terminal's display, with the session started at the first flush: the
// activation has drawn its first screen by then, so the terminal gets one
// frame instead of the blank grid followed by the screen.
class SessionDisplay : public Display {
 public:
  SessionDisplay(Terminal& terminal, PopUpBell& popUpBell) : terminal_(terminal), inner_(terminal.display()), bell_(popUpBell) {}

  ScreenCell cell(int index) const override { return inner_.cell(index); }
  void setCell(int index, ScreenCell value) override { inner_.setCell(index, value); }
  uint16_t cursorShape() const override { return inner_.cursorShape(); }
  void setCursorShape(uint16_t shape) override { inner_.setCursorShape(shape); }
  uint16_t cursorPosition() const override { return inner_.cursorPosition(); }
  void setCursorPosition(uint16_t position) override { inner_.setCursorPosition(position); }
  void beep() override {
    inner_.beep();
    bell_.ring();
  }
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
  PopUpBell& bell_;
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
  // A signal while the terminal is raw must still give it back: the
  // ending-signal handlers put the modes saved here back.
  setEmergencyReset("");
  const bool guarded = installTerminalSignals(STDIN_FILENO);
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
  if (guarded) removeTerminalSignals();
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

class TerminalHost : public ViewerHost {
 public:
  TerminalHost(Terminal& terminal, SessionDisplay& display, PopUpBell& popUpBell, bool terminfoKnown)
      : terminal_(terminal), display_(display), bell_(popUpBell), terminfoKnown_(terminfoKnown) {}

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
    bell_.ring();
  }
  void waitLineKey(Console& console) override {
    if (terminal_.running()) {
      waitKey(console);
      return;
    }
    waitRawKey();
  }

  // A pop-up brings a terminal of its own, known or not.
  void setTerminfoKnown(bool known) { terminfoKnown_ = known; }

  static constexpr int notATerminalStatus = 1;

 private:
  Terminal& terminal_;
  SessionDisplay& display_;
  PopUpBell& bell_;
  bool terminfoKnown_;
};

std::string ownExecutable() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return std::string();
  path.resize(static_cast<std::size_t>(n));
  return path;
}

bool handedVariable(std::string_view name) {
  for (const char* handed : handedVariables)
    if (name == handed) return true;
  return false;
}

void pointStandardStreamsAt(int fd) {
  dup2(fd, STDIN_FILENO);
  dup2(fd, STDOUT_FILENO);
}

// Everything a pop-up needs besides the program: the terminal binding
// works on standard input and output, so the pop-up's terminal takes their
// place for the time of the activation, with its TERM and locale.
struct PopUpRunner {
  Program& program;
  Terminal& terminal;
  TerminalHost& host;
  PopUpBell& popUpBell;

  void operator()(const PopUpRequest& request) const {
    pointStandardStreamsAt(request.terminal);
    for (const char* name : handedVariables)
      if (std::strcmp(name, "TMUX") != 0) unsetenv(name);
    for (const std::string& entry : request.environment) {
      const std::size_t equals = entry.find('=');
      const std::string name = entry.substr(0, equals);
      // TMUX stays the install's: removal talks to the server that holds
      // the binding. The pop-up's own TMUX only finds its pane for the bell.
      if (name != "TMUX" && handedVariable(name)) setenv(name.c_str(), entry.c_str() + equals + 1, 1);
    }
    host.setTerminfoKnown(forecastTerminal().known);
    popUpBell.begin(request.environment);
    runPopUpActivation(program);
    terminal.end();
    popUpBell.end();
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
      pointStandardStreamsAt(nothing);
      close(nothing);
    }
  }
};

}  // namespace

int runHostViewer(const std::string& documentPath, int argc, char** argv) {
  HostDosServices dos(argc, argv, documentPath);
  Terminal terminal;
  PopUpBell popUpBell;
  SessionDisplay display(terminal, popUpBell);
  PacedKeys keys(terminal.keys());
  Console console(display, keys);
  const TerminalForecast forecast = forecastTerminal();
  console.adapterClass = forecast.adapterClass;
  TerminalHost host(terminal, display, popUpBell, forecast.known);
  auto program = std::make_unique<Program>(console, dos, &host);
  // The hot key starts this program's executable, whatever document it
  // shows: /proc/self/exe, not the document's name.
  TmuxResidentHost resident({ownExecutable(), [&host] { host.endFullScreen(); }});
  program->residentHost = &resident;
  dos.setResidentHost(&resident);
  const int status = startUp(*program);
  terminal.end();
  if (resident.resident()) {
    // The resident copy: it outlives every pop-up's terminal.
    terminal.outliveTerminal(true);
    const PopUpRunner runner{*program, terminal, host, popUpBell};
    serveResident({resident.listenSocket(), resident.tmuxServer(), runner, [&resident] { return resident.removed(); }});
    return 0;
  }
  return display.failed() && status == 0 ? TerminalHost::notATerminalStatus : status;
}

}  // namespace selfdoc
