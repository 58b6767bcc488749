#include "console/terminal_ncurses.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/code_page_437.h"
#include "console/key_decoder.h"
#include "console/terminal_signals_ncurses.h"

namespace selfdoc {

namespace {

constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;

Terminal::Session* activeSession = nullptr;
bool exitHookInstalled = false;

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// tputs hands the bytes of a capability, padding worked out, to a function
// of one int; this one appends them to `collected`.
std::string* collected = nullptr;
int collectByte(int c) {
  collected->push_back(static_cast<char>(c));
  return c;
}

const char* capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

std::string expand(const char* value) {
  std::string bytes;
  if (value == nullptr) return bytes;
  collected = &bytes;
  tputs(value, 1, collectByte);
  collected = nullptr;
  return bytes;
}

void writeAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(outputFd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// The glyphs need a UTF-8 locale; a user whose locale is plain C most
// likely still has a UTF-8 terminal.
void chooseLocale() {
  const char* chosen = std::setlocale(LC_ALL, "");
  const char* codeset = chosen ? nl_langinfo(CODESET) : "";
  if (std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_ALL, "C.UTF-8");
}

void endAtExit();

}  // namespace

struct Terminal::Session final : CellDisplay, KeySource {
  ~Session() override { end(); }

  bool start(std::string& error);
  void end();

  bool colourBuffer() const override { return !monochromeBuffer(adapterClass_); }
  void beep() override {
    CellDisplay::beep();
    if (running) ::beep();
  }
  void flush() override {
    if (!running) return;
    if (signalsPending()) handleSignals();
    // With keys already typed ahead no one waits to see this frame: draw
    // once the keys are used up, so a burst of keys costs one frame.
    takeInput(nowMs());
    if (!running) return;
    if (decoder.queued() > 0) {
      presentDue = true;
      return;
    }
    present();
  }
  KeyCode readKey() override;
  KeyCode nextKey() override;

  void handleSignals();
  void fullRedraw();
  void present();
  void drawCell(int index);
  short pairFor(const CellStyle& style) const;
  void suspend();
  void takeInput(int64_t now);
  void inputLost();

  bool running = false;
  bool outlive = false;
  bool presentDue = false;  // a frame was skipped for typed-ahead keys
  SCREEN* screen = nullptr;
  ColourMode mode = ColourMode::monochrome;
  KeyDecoder decoder;
  // What the terminal shows now, so that only changed cells are sent.
  std::array<ScreenCell, screenCellCount> shown{};
  bool shownValid = false;
  int top = 0;
  int left = 0;
  bool tooSmall = false;
  CursorLook shownLook = CursorLook::hidden;
  bool lookKnown = false;
  const char* setShape = nullptr;    // Ss: DECSCUSR where the terminal has it
  const char* resetShape = nullptr;  // Se
  bool shapeSent = false;
};

namespace {

void endAtExit() {
  if (activeSession != nullptr) activeSession->end();
}

}  // namespace

bool Terminal::Session::start(std::string& error) {
  if (running) return true;
  if (activeSession != nullptr) {
    error = "selfdoc: the terminal is already in use";
    return false;
  }
  if (!isatty(outputFd)) {
    error = "selfdoc: standard output is not a terminal; the viewer needs an 80 x 25 terminal";
    return false;
  }
  if (!isatty(inputFd)) {
    error = "selfdoc: standard input is not a terminal; the viewer needs an 80 x 25 terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0') {
    error = "selfdoc: TERM is not set; the viewer needs an 80 x 25 terminal";
    return false;
  }
  // The terminal description is looked at on its own first: a failed
  // newterm leaks, and a terminal that cannot place the cursor (dumb, a
  // printing terminal) would show a blank or garbled screen.
  int lookup = 0;
  if (setupterm(term, outputFd, &lookup) != OK) {
    error = std::string("selfdoc: unknown terminal type \"") + term + "\"";
    return false;
  }
  const bool placesCursor = capability("cup") != nullptr;
  del_curterm(cur_term);
  if (!placesCursor) {
    error = std::string("selfdoc: the terminal type \"") + term +
            "\" cannot place the cursor; the viewer needs a full-screen terminal";
    return false;
  }
  chooseLocale();
  // Our handlers go in before ncurses starts, so that it leaves SIGINT,
  // SIGTSTP, SIGWINCH and the rest to us.
  if (!installTerminalSignals(outputFd)) {
    error = "selfdoc: cannot set up the terminal";
    return false;
  }
  screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    removeTerminalSignals();
    error = std::string("selfdoc: unknown terminal type \"") + term + "\"";
    return false;
  }
  set_term(screen);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // keys are read as bytes and decoded by KeyDecoder
  typeahead(-1);          // waiting input must not hold back drawing
  scrollok(stdscr, FALSE);
  // Every byte as typed: no flow control on Ctrl+S / Ctrl+Q, no CR to LF,
  // all eight bits. Ctrl+C, Ctrl+\ and Ctrl+Z keep their signals.
  struct termios modes;
  if (tcgetattr(inputFd, &modes) == 0) {
    modes.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP));
    modes.c_cflag |= CS8;
    tcsetattr(inputFd, TCSANOW, &modes);
  }
  def_prog_mode();

  // COLORS is known only after start_color, which must not run at all when
  // colour is refused; terminfo tells beforehand.
  const bool hasColours = has_colors() && tigetnum("colors") >= 8;
  adapterClass_ = adapterClassFor(hasColours, std::getenv("NO_COLOR"), std::getenv("SELFDOC_ADAPTER"));
  const char* noColor = std::getenv("NO_COLOR");
  const bool colourRefused = noColor != nullptr && noColor[0] != '\0';
  mode = ColourMode::monochrome;
  if (hasColours && !colourRefused && !monochromeBuffer(adapterClass_)) {
    start_color();
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
      mode = ColourMode::sixteenColours;
      for (short fg = 0; fg < 16; ++fg)
        for (short bg = 0; bg < 8; ++bg) init_pair(static_cast<short>(1 + fg * 8 + bg), fg, bg);
    } else if (COLOR_PAIRS >= 64) {
      // 64 pairs leave only 63 to set: light grey on black is pair 0, the
      // terminal's own colours, which we tell ncurses to take as that.
      mode = ColourMode::eightColours;
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      for (short fg = 0; fg < 8; ++fg)
        for (short bg = 0; bg < 8; ++bg) {
          short pair = static_cast<short>(((fg ^ 7) << 3) | bg);
          if (pair != 0) init_pair(pair, fg, bg);
        }
    }
  }

  setShape = capability("Ss");
  resetShape = capability("Se");
  std::string reset = expand(capability("sgr0"));
  if (mode != ColourMode::monochrome) reset += expand(capability("op"));
  if (setShape != nullptr) reset += expand(resetShape);
  reset += expand(capability("cnorm"));
  reset += expand(capability("rmcup"));
  setEmergencyReset(reset);

  running = true;
  activeSession = this;
  // Half a key left over from an earlier session on another terminal must
  // not become a key on this one.
  decoder = KeyDecoder();
  if (!exitHookInstalled) {
    std::atexit(endAtExit);
    exitHookInstalled = true;
  }
  fullRedraw();
  return true;
}

void Terminal::Session::end() {
  if (!running) return;
  running = false;
  activeSession = nullptr;
  if (shapeSent && resetShape != nullptr) {
    doupdate();
    writeAll(expand(resetShape));
  }
  endwin();
  std::fflush(stdout);
  delscreen(screen);
  screen = nullptr;
  removeTerminalSignals();
}

void Terminal::Session::handleSignals() {
  PendingSignals pending = takePendingSignals();
  if (pending.suspend) suspend();
  if (pending.resized || pending.continued) fullRedraw();
}

void Terminal::Session::suspend() {
  if (shapeSent && resetShape != nullptr) {
    doupdate();
    writeAll(expand(resetShape));
    shapeSent = false;
  }
  endwin();
  std::fflush(stdout);
  setTerminalTaken(false);
  stopUntilContinued();
  setTerminalTaken(true);
  // Back in the foreground: the next doupdate takes the terminal again
  // (program modes, alternate screen); fullRedraw repaints all of it.
  takePendingSignals();
  fullRedraw();
}

void Terminal::Session::fullRedraw() {
  // The size may have changed while we were not looking (stopped, or a
  // SIGWINCH that arrived before the handler).
  struct winsize size;
  if (ioctl(outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS))
    resize_term(size.ws_row, size.ws_col);
  tooSmall = LINES < screenRows || COLS < screenColumns;
  top = tooSmall ? 0 : (LINES - screenRows) / 2;
  left = tooSmall ? 0 : (COLS - screenColumns) / 2;
  shownValid = false;
  lookKnown = false;
  werase(stdscr);
  clearok(curscr, TRUE);
  if (tooSmall) {
    char notice[160];
    std::snprintf(notice, sizeof notice,
                  "Please make the terminal at least 80 x 25 (it is %d x %d now).", COLS, LINES);
    mvwaddnstr(stdscr, 0, 0, notice, COLS);
  }
  present();
}

short Terminal::Session::pairFor(const CellStyle& style) const {
  switch (mode) {
    case ColourMode::sixteenColours: return static_cast<short>(1 + style.foreground * 8 + style.background);
    case ColourMode::eightColours: return static_cast<short>(((style.foreground ^ 7) << 3) | style.background);
    case ColourMode::monochrome: break;
  }
  return 0;
}

void Terminal::Session::drawCell(int index) {
  const ScreenCell cell = cells_[static_cast<unsigned>(index)];
  const CellStyle style = styleFor(cell.attribute, mode);
  wchar_t text[2] = {static_cast<wchar_t>(style.invisible ? U' ' : cp437ToUnicode(cell.character)), 0};
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.blink) attributes |= A_BLINK;
  if (style.reverse) attributes |= A_REVERSE;
  if (style.underline) attributes |= A_UNDERLINE;
  cchar_t glyph;
  setcchar(&glyph, text, attributes, pairFor(style), nullptr);
  mvwadd_wch(stdscr, top + index / screenColumns, left + index % screenColumns, &glyph);
}

void Terminal::Session::present() {
  if (!running) return;
  CursorLook look = CursorLook::hidden;
  if (!tooSmall) {
    for (int i = 0; i < screenCellCount; ++i) {
      if (shownValid && shown[static_cast<unsigned>(i)] == cells_[static_cast<unsigned>(i)]) continue;
      drawCell(i);
      shown[static_cast<unsigned>(i)] = cells_[static_cast<unsigned>(i)];
    }
    shownValid = true;
    look = cursorLookFor(shape_, position_);
    if (look != CursorLook::hidden) wmove(stdscr, top + (position_ >> 8), left + (position_ & 0xFF));
  }
  wnoutrefresh(stdscr);
  doupdate();
  if (lookKnown && look == shownLook) return;
  lookKnown = true;
  shownLook = look;
  if (look == CursorLook::hidden) {
    curs_set(0);
    return;
  }
  if (setShape != nullptr) {
    curs_set(1);
    // DECSCUSR: 4 a steady underline, 2 a steady block.
    writeAll(expand(tiparm(setShape, look == CursorLook::underline ? 4 : 2)));
    shapeSent = true;
  } else if (look == CursorLook::block) {
    // No shapes: "very visible" is the nearest to the insert cursor.
    if (curs_set(2) == ERR) curs_set(1);
  } else {
    curs_set(1);
  }
}

void Terminal::Session::takeInput(int64_t now) {
  unsigned char bytes[256];
  for (;;) {
    // Read no more than the key queue can take: the rest of a burst waits in
    // the terminal instead of being dropped.
    const int room = KeyDecoder::queueCapacity - decoder.queued();
    if (room <= 0) return;
    const size_t wanted = std::min(sizeof bytes, static_cast<size_t>(room));
    struct pollfd ready = {inputFd, POLLIN, 0};
    int n = poll(&ready, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    ssize_t got = read(inputFd, bytes, wanted);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      inputLost();
      return;
    }
    for (ssize_t i = 0; i < got; ++i) decoder.feed(bytes[i], now);
    if (static_cast<size_t>(got) < wanted) return;
  }
}

KeyCode Terminal::Session::readKey() {
  if (!running) return 0;
  // Searches and print runs ask between every two lines: keep it cheap.
  if (signalsPending()) handleSignals();
  int64_t now = nowMs();
  takeInput(now);
  if (!running) return 0;
  if (auto key = decoder.next(now)) return *key;
  if (presentDue) present();
  return 0;
}

KeyCode Terminal::Session::nextKey() {
  // Without a terminal there will never be a key; Esc lets a waiting loop end.
  if (!running) return 27;
  for (;;) {
    handleSignals();
    int64_t now = nowMs();
    if (auto key = decoder.next(now)) return *key;
    if (presentDue) present();
    struct pollfd watched[2] = {{inputFd, POLLIN, 0}, {terminalEventFd(), POLLIN, 0}};
    int64_t wait = decoder.waitMs(now);
    int n = poll(watched, 2, wait < 0 ? -1 : static_cast<int>(wait));
    if (n < 0) {
      if (errno == EINTR) continue;
      inputLost();
      return 27;
    }
    if (watched[0].revents != 0) takeInput(nowMs());
    if (!running) return 27;
  }
}

void Terminal::Session::inputLost() {
  // The terminal has gone (hung up, closed): end as a hang-up would.
  end();
  if (outlive) return;
  std::signal(SIGHUP, SIG_DFL);
  std::raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

Terminal::Terminal() : session_(std::make_unique<Session>()) {}
Terminal::~Terminal() = default;

bool Terminal::start(std::string& error) { return session_->start(error); }
void Terminal::end() { session_->end(); }
bool Terminal::running() const { return session_->running; }
void Terminal::outliveTerminal(bool outlive) { session_->outlive = outlive; }
Display& Terminal::display() { return *session_; }
KeySource& Terminal::keys() { return *session_; }

}  // namespace selfdoc
