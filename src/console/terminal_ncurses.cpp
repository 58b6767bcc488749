#include "console/terminal_ncurses.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/key_decoder.h"
#include "console/terminal_glyphs_ncurses.h"
#include "console/terminal_signals_ncurses.h"

namespace selfdoc {

namespace {

constexpr int outputFd = STDOUT_FILENO;
// The most unchanged cells that a frame sends again rather than move the
// cursor over them: a cursor move takes about as many bytes.
constexpr int resendLimit = 8;

Terminal::Session* activeSession = nullptr;
bool exitHookInstalled = false;

// The description loadTerminalDescription read, until a session takes it
// over, and the TERM it is for.
TERMINAL* loadedDescription = nullptr;
std::string loadedFor;

void dropLoadedDescription() {
  if (loadedDescription == nullptr) return;
  del_curterm(loadedDescription);
  loadedDescription = nullptr;
}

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

// Appends a capability's bytes to `out`; nothing for one the terminal lacks.
void append(std::string& out, const char* value) {
  if (value == nullptr) return;
  collected = &out;
  tputs(value, 1, collectByte);
  collected = nullptr;
}

std::string expand(const char* value) {
  std::string bytes;
  append(bytes, value);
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

void endAtExit();

}  // namespace

KeyboardTerminal openKeyboardTerminal() {
  KeyboardTerminal keyboard;
  if (isatty(STDIN_FILENO) != 0) {
    keyboard.fd = STDIN_FILENO;
    return keyboard;
  }
  if (isatty(STDOUT_FILENO) == 0) {
    keyboard.error = ENOTTY;
    return keyboard;
  }
  do {
    keyboard.fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
  } while (keyboard.fd < 0 && errno == EINTR);
  if (keyboard.fd < 0) {
    keyboard.error = errno;
  } else if (isatty(keyboard.fd) == 0) {
    close(keyboard.fd);
    keyboard.fd = -1;
    keyboard.error = ENOTTY;
  } else {
    keyboard.opened = true;
  }
  return keyboard;
}

void closeKeyboardTerminal(KeyboardTerminal& keyboard) {
  if (keyboard.opened) close(keyboard.fd);
  keyboard = KeyboardTerminal();
}

bool keyboardTerminalAvailable() {
  KeyboardTerminal keyboard = openKeyboardTerminal();
  const bool found = keyboard.fd >= 0;
  closeKeyboardTerminal(keyboard);
  return found;
}

struct Terminal::Session final : CellDisplay, KeySource {
  ~Session() override { end(); }

  bool start(std::string& error);
  void end();

  bool colourBuffer() const override { return !monochromeBuffer(adapterClass_); }
  void beep() override {
    CellDisplay::beep();
    if (running) writeAll(expand(bellText != nullptr ? bellText : flashScreen));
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
  void takeScreen();
  void giveScreenBack();
  void fullRedraw();
  void present();
  void placeBottomRow();
  void drawCell(int index, int row);
  void moveTo(int row, int column);
  void setStyle(const CellStyle& style);
  void appendPlain();
  void lineDrawing(bool on);
  void suspend();
  std::string farewell(bool shapeChanged) const;
  void takeInput(int64_t now);
  void inputLost();

  std::string programName = "selfdoc";
  bool running = false;
  // Standard input, or the terminal opened for the keys when standard
  // input is not one.
  KeyboardTerminal keyboard;
  int inputFd = -1;
  // The glyphs for the locale's character set, and whether the frame being
  // built has left the terminal in its alternate (line-drawing) set.
  TerminalGlyphs glyphs;
  bool lineDrawingShown = false;
  bool outlive = false;
  bool presentDue = false;  // a frame was skipped for typed-ahead keys
  TERMINAL* description = nullptr;
  struct termios shellModes {};
  struct termios programModes {};
  bool haveModes = false;
  ColourMode mode = ColourMode::monochrome;
  // The style of every attribute in this mode, worked out once a session
  // instead of once a cell.
  std::array<CellStyle, 256> styles{};
  KeyDecoder decoder;
  // What the terminal shows now, so that only changed cells are sent.
  std::array<ScreenCell, screenCellCount> shown{};
  bool shownValid = false;
  int rowCount = 0;
  int columnCount = 0;
  int left = 0;
  bool tooSmall = false;
  // On a terminal of 24 rows: whether its last row shows the message bar
  // (else row 24), and a grid row to send in full at the next frame because
  // it has just come back into view (-1 none).
  bool barShown = true;
  int staleRow = -1;
  CursorLook shownLook = CursorLook::hidden;
  bool lookKnown = false;
  // Where the terminal's cursor is and what it draws with, while a frame is
  // built; -1 and false when not known.
  std::string frame;
  int cursorRow = -1;
  int cursorColumn = -1;
  bool styleKnown = false;
  CellStyle current;
  uint8_t styledAttribute = 0;  // the attribute `current` was set for
  // The bytes of the last cursor move to each row (column -1: none yet).
  struct RowMove {
    int column = -1;
    std::string bytes;
  };
  std::array<RowMove, 64> rowMoves{};
  // The capabilities, looked up once per session.
  const char* moveCursor = nullptr;  // cup
  const char* clearScreen = nullptr;
  const char* plain = nullptr;       // sgr0
  const char* boldOn = nullptr;
  const char* blinkOn = nullptr;
  const char* reverseOn = nullptr;
  const char* underlineOn = nullptr;
  const char* setForeground = nullptr;  // setaf (ANSI order), else setf (PC order)
  const char* setBackground = nullptr;
  bool ansiColours = true;
  const char* defaultColours = nullptr;  // op
  const char* hideCursor = nullptr;
  const char* normalCursor = nullptr;
  const char* visibleCursor = nullptr;
  const char* enterScreen = nullptr;  // smcup
  const char* leaveScreen = nullptr;  // rmcup
  const char* marginsOff = nullptr;   // rmam
  const char* marginsOn = nullptr;    // smam
  const char* bellText = nullptr;
  const char* flashScreen = nullptr;
  bool autoMargins = false;      // am: the last column wraps
  bool lateWrap = false;         // xenl: ... only at the next character
  bool moveInStyle = true;       // msgr: moving keeps the attributes safe
  const char* setShape = nullptr;    // Ss: DECSCUSR where the terminal has it
  std::string shapeReset;            // Ss with 0: the terminal's own cursor look
  bool shapeSent = false;
  const char* lineDrawingOn = nullptr;   // smacs
  const char* lineDrawingOff = nullptr;  // rmacs
  const char* lineDrawingReady = nullptr;  // enacs
};

namespace {

void endAtExit() {
  if (activeSession != nullptr) activeSession->end();
}

bool terminalFlag(const char* name) { return tigetflag(name) > 0; }

}  // namespace

bool loadTerminalDescription() {
  dropLoadedDescription();
  const char* term = std::getenv("TERM");
  int lookup = 0;
  if (term == nullptr || term[0] == '\0' || setupterm(term, outputFd, &lookup) != 0) return false;
  loadedDescription = cur_term;
  loadedFor = term;
  return true;
}

bool describedTerminalHasColours() {
  const bool ansi = capability("setaf") != nullptr && capability("setab") != nullptr;
  const bool pc = capability("setf") != nullptr && capability("setb") != nullptr;
  return (ansi || pc) && tigetnum("colors") >= 8;
}

bool Terminal::Session::start(std::string& error) {
  if (running) return true;
  if (activeSession != nullptr) {
    error = programName + ": the terminal is already in use";
    return false;
  }
  if (!isatty(outputFd)) {
    error = programName + ": standard output is not a terminal; the viewer needs an 80 x 25 terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0') {
    error = programName + ": TERM is not set; the viewer needs an 80 x 25 terminal";
    return false;
  }
  // A terminal that cannot place the cursor (dumb, a printing terminal)
  // would show a blank or garbled screen.
  if (loadedDescription != nullptr && loadedFor == term) {
    // Read already, for a look before the session.
    set_curterm(loadedDescription);
    loadedDescription = nullptr;
  } else {
    dropLoadedDescription();
    int lookup = 0;
    if (setupterm(term, outputFd, &lookup) != 0) {
      error = programName + ": unknown terminal type \"" + term + "\"";
      return false;
    }
  }
  description = cur_term;
  moveCursor = capability("cup");
  if (moveCursor == nullptr) {
    del_curterm(description);
    description = nullptr;
    error = programName + ": the terminal type \"" + term +
            "\" cannot place the cursor; the viewer needs a full-screen terminal";
    return false;
  }
  // Keys come from standard input, or, when that is a file or a pipe, from
  // the terminal itself, as less reads them.
  keyboard = openKeyboardTerminal();
  if (keyboard.fd < 0) {
    del_curterm(description);
    description = nullptr;
    error = programName + ": standard input is not a terminal, and there is no terminal to read keys from (/dev/tty: " +
            std::strerror(keyboard.error) + ")";
    return false;
  }
  inputFd = keyboard.fd;
  // Our handlers go in before the terminal is taken, so that a signal at
  // any point after gives it back.
  if (!installTerminalSignals(outputFd)) {
    closeKeyboardTerminal(keyboard);
    del_curterm(description);
    description = nullptr;
    error = programName + ": cannot set up the terminal";
    return false;
  }
  clearScreen = capability("clear");
  plain = capability("sgr0");
  boldOn = capability("bold");
  blinkOn = capability("blink");
  reverseOn = capability("rev");
  underlineOn = capability("smul");
  defaultColours = capability("op");
  hideCursor = capability("civis");
  normalCursor = capability("cnorm");
  visibleCursor = capability("cvvis");
  enterScreen = capability("smcup");
  leaveScreen = capability("rmcup");
  marginsOff = capability("rmam");
  marginsOn = capability("smam");
  bellText = capability("bel");
  flashScreen = capability("flash");
  autoMargins = terminalFlag("am");
  lateWrap = terminalFlag("xenl");
  moveInStyle = terminalFlag("msgr");
  setShape = capability("Ss");
  // Not Se: the entries of xterm and tmux give it as ESC [ 2 SP q, a steady
  // block, which is not what the user had. DECSCUSR 0 is the terminal's
  // default look (tmux, VTE, kitty; tmux itself resets this way).
  shapeReset = setShape != nullptr ? expand(tiparm(setShape, 0)) : std::string();
  setForeground = capability("setaf");
  setBackground = capability("setab");
  // Outside a UTF-8 locale the frames are the terminal's line graphics.
  lineDrawingOn = capability("smacs");
  lineDrawingOff = capability("rmacs");
  lineDrawingReady = capability("enacs");
  const LocaleCharset charset = readLocaleCharset();
  if (charset.utf8) {
    glyphs = TerminalGlyphs();
  } else {
    const bool alternateSet = lineDrawingOn != nullptr && lineDrawingOff != nullptr;
    glyphs = TerminalGlyphs(charset.loaded ? encodeInLocale : nullptr, alternateSet ? capability("acsc") : nullptr);
  }
  lineDrawingShown = false;
  ansiColours = setForeground != nullptr && setBackground != nullptr;
  if (!ansiColours) {
    setForeground = capability("setf");
    setBackground = capability("setb");
  }

  // Keys one by one without echo, every byte as typed: no CR to LF, no flow
  // control on Ctrl+S / Ctrl+Q, all eight bits. Ctrl+C, Ctrl+\ and Ctrl+Z
  // keep their signals.
  haveModes = tcgetattr(inputFd, &shellModes) == 0;
  if (haveModes) {
    programModes = shellModes;
    programModes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    programModes.c_lflag |= ISIG;
    programModes.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP));
    programModes.c_cflag |= CS8;
    programModes.c_cc[VMIN] = 1;
    programModes.c_cc[VTIME] = 0;
  }

  const bool hasColours = describedTerminalHasColours();
  adapterClass_ = adapterClassFor(hasColours, std::getenv("NO_COLOR"), std::getenv("SELFDOC_ADAPTER"));
  const char* noColor = std::getenv("NO_COLOR");
  const bool colourRefused = noColor != nullptr && noColor[0] != '\0';
  mode = ColourMode::monochrome;
  if (hasColours && !colourRefused && !monochromeBuffer(adapterClass_))
    mode = tigetnum("colors") >= 16 ? ColourMode::sixteenColours : ColourMode::eightColours;
  for (int attribute = 0; attribute < 256; ++attribute)
    styles[static_cast<unsigned>(attribute)] = styleFor(static_cast<uint8_t>(attribute), mode);
  for (RowMove& kept : rowMoves) kept.column = -1;

  setEmergencyReset(farewell(setShape != nullptr));

  running = true;
  activeSession = this;
  // Half a key left over from an earlier session on another terminal must
  // not become a key on this one.
  decoder = KeyDecoder();
  if (!exitHookInstalled) {
    std::atexit(endAtExit);
    exitHookInstalled = true;
  }
  takeScreen();
  fullRedraw();
  return true;
}

void Terminal::Session::takeScreen() {
  if (haveModes) tcsetattr(inputFd, TCSADRAIN, &programModes);
  std::string bytes = expand(enterScreen);
  if (!glyphs.utf8()) append(bytes, lineDrawingReady);
  writeAll(bytes);
  shapeSent = false;
}

// The cursor in the terminal's own look, then out of the alternate screen
// with the cursor on the bottom row. A terminal without an alternate screen
// (linux, vt100) has no screen of the shell's to go back to: it is cleared,
// so that the prompt starts on a fresh line at the top and not over the
// menu; one that cannot clear gets a fresh line at the bottom.
std::string Terminal::Session::farewell(bool shapeChanged) const {
  std::string bytes;
  // Never leave the shell in the line-drawing set, whatever a frame cut off
  // by a signal had switched on.
  if (!glyphs.utf8()) append(bytes, lineDrawingOff);
  if (shapeChanged) bytes += shapeReset;
  append(bytes, plain);
  if (mode != ColourMode::monochrome) append(bytes, defaultColours);
  append(bytes, normalCursor);
  if (enterScreen != nullptr && leaveScreen != nullptr) {
    if (rowCount > 0) append(bytes, tiparm(moveCursor, rowCount - 1, 0));
    append(bytes, leaveScreen);
  } else if (clearScreen != nullptr) {
    append(bytes, clearScreen);
  } else if (rowCount > 0) {
    append(bytes, tiparm(moveCursor, rowCount - 1, 0));
    append(bytes, capability("ind"));
  }
  return bytes;
}

// The terminal as the session found it: looks, screen and modes.
void Terminal::Session::giveScreenBack() {
  writeAll(farewell(shapeSent));
  shapeSent = false;
  if (haveModes) tcsetattr(inputFd, TCSADRAIN, &shellModes);
}

void Terminal::Session::end() {
  if (!running) return;
  running = false;
  activeSession = nullptr;
  giveScreenBack();
  del_curterm(description);
  description = nullptr;
  removeTerminalSignals();
  closeKeyboardTerminal(keyboard);
  inputFd = -1;
}

void Terminal::Session::handleSignals() {
  PendingSignals pending = takePendingSignals();
  if (pending.ended) {
    // The program goes on without this terminal (doc/terminal.md).
    end();
    return;
  }
  if (pending.suspend) suspend();
  if (pending.resized || pending.continued) fullRedraw();
}

void Terminal::Session::suspend() {
  giveScreenBack();
  setTerminalTaken(false);
  stopUntilContinued();
  setTerminalTaken(true);
  // Back in the foreground: the terminal is ours again, and whatever ran
  // in between may have drawn on it.
  takePendingSignals();
  takeScreen();
  fullRedraw();
}

void Terminal::Session::fullRedraw() {
  // The size may have changed while we were not looking (stopped, or a
  // SIGWINCH that arrived before the handler).
  struct winsize size;
  if (ioctl(outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rowCount = size.ws_row;
    columnCount = size.ws_col;
  } else if (rowCount == 0) {
    rowCount = tigetnum("lines");
    columnCount = tigetnum("cols");
    if (rowCount <= 0 || columnCount <= 0) {
      rowCount = screenRows;
      columnCount = screenColumns;
    }
  }
  // 24 rows, the usual size of a new terminal window, are enough: see
  // placeBottomRow.
  tooSmall = rowCount < screenRows - 1 || columnCount < screenColumns;
  left = tooSmall ? 0 : (columnCount - screenColumns) / 2;
  shownValid = false;
  lookKnown = false;
  // Cleared in the terminal's own colours: the margins round a centred
  // grid stay that way.
  frame.clear();
  lineDrawingShown = false;
  append(frame, plain);
  if (mode != ColourMode::monochrome) append(frame, defaultColours);
  styleKnown = false;
  cursorRow = cursorColumn = -1;
  if (clearScreen != nullptr) {
    append(frame, clearScreen);
    cursorRow = cursorColumn = 0;
  } else {
    for (int row = 0; row < rowCount; ++row) {
      moveTo(row, 0);
      frame.append(static_cast<std::size_t>(columnCount - (row == rowCount - 1 ? 1 : 0)), ' ');
      cursorRow = cursorColumn = -1;
    }
  }
  if (tooSmall) {
    char notice[160];
    std::snprintf(notice, sizeof notice,
                  "Please make the terminal at least 80 x 25 (it is %d x %d now).", columnCount, rowCount);
    moveTo(0, 0);
    frame.append(notice, std::min(std::strlen(notice), static_cast<std::size_t>(columnCount > 1 ? columnCount - 1 : 0)));
    cursorRow = cursorColumn = -1;
  }
  present();
}

void Terminal::Session::moveTo(int row, int column) {
  if (row == cursorRow && column == cursorColumn) return;
  if (!moveInStyle && styleKnown && !(current == CellStyle{})) {
    appendPlain();
    styleKnown = false;
  }
  // Working out a move takes tiparm thousands of instructions; the frames
  // of a pager go to the same places of the rows again and again, so the
  // last move of every row is kept.
  if (row >= 0 && row < static_cast<int>(rowMoves.size())) {
    RowMove& kept = rowMoves[static_cast<unsigned>(row)];
    if (kept.column != column) {
      kept.bytes.clear();
      append(kept.bytes, tiparm(moveCursor, row, column));
      kept.column = column;
    }
    frame += kept.bytes;
  } else {
    append(frame, tiparm(moveCursor, row, column));
  }
  cursorRow = row;
  cursorColumn = column;
}

// Every change starts from sgr0, which on most terminals also resets the
// colours, so the colours follow it each time.
void Terminal::Session::setStyle(const CellStyle& style) {
  if (styleKnown && style == current) return;
  appendPlain();
  if (style.bold) append(frame, boldOn);
  if (style.blink) append(frame, blinkOn);
  if (style.reverse) append(frame, reverseOn);
  if (style.underline) append(frame, underlineOn);
  if (mode == ColourMode::eightColours && style.foreground == 7 && style.background == 0) {
    // Light grey on black is the terminal's own colours here: these
    // terminals have one colour pair short of 8 x 8.
    append(frame, defaultColours);
  } else if (mode != ColourMode::monochrome) {
    const auto number = [this](int16_t colour) { return ansiColours ? colour : cursesColour(colour); };
    append(frame, tiparm(setForeground, number(style.foreground)));
    append(frame, tiparm(setBackground, number(style.background)));
  }
  current = style;
  styleKnown = true;
}

// sgr0, with the line-drawing set left first, as curses does: not every
// terminal's sgr0 leaves it.
void Terminal::Session::appendPlain() {
  lineDrawing(false);
  append(frame, plain);
}

void Terminal::Session::lineDrawing(bool on) {
  if (on == lineDrawingShown) return;
  append(frame, on ? lineDrawingOn : lineDrawingOff);
  lineDrawingShown = on;
}

void Terminal::Session::drawCell(int index, int row) {
  const ScreenCell cell = cells_[static_cast<unsigned>(index)];
  const CellStyle& style = styles[cell.attribute];
  const int column = left + index % screenColumns;
  // The bottom right corner of a terminal that wraps at once would scroll
  // the screen: drawn with the margins off, or left alone.
  const bool scrolls = row == rowCount - 1 && column == columnCount - 1 && autoMargins && !lateWrap;
  if (scrolls && marginsOff == nullptr) return;
  // Most cells follow the one sent before them.
  if (row != cursorRow || column != cursorColumn) moveTo(row, column);
  // Cells of one attribute share a style: only a new attribute needs the
  // styles compared.
  if (!styleKnown || cell.attribute != styledAttribute) {
    setStyle(style);
    styledAttribute = cell.attribute;
  }
  if (scrolls) append(frame, marginsOff);
  const uint8_t character = style.invisible ? uint8_t{' '} : cell.character;
  lineDrawing(glyphs.lineDrawing(character));
  frame += glyphs.text(character);
  if (scrolls) append(frame, marginsOn);
  // At the last column the cursor's place depends on the terminal's margins.
  if (++cursorColumn >= columnCount) cursorRow = cursorColumn = -1;
}

void Terminal::Session::present() {
  if (!running) return;
  presentDue = false;
  CursorLook look = CursorLook::hidden;
  if (!tooSmall) {
    placeBottomRow();
    int lastDrawn = -1;
    for (int i = 0; i < screenCellCount; ++i) {
      const int gridRow = i / screenColumns;
      const int row = terminalRowFor(gridRow, rowCount, barShown);
      if (row < 0) continue;
      if (shownValid && gridRow != staleRow && shown[static_cast<unsigned>(i)] == cells_[static_cast<unsigned>(i)])
        continue;
      // A few unchanged cells between two changed ones of a row, in the
      // style the last one left, go out again: that costs fewer bytes, and
      // far less work, than a cursor move over them.
      const int gap = i - lastDrawn - 1;
      if (lastDrawn >= 0 && gap > 0 && gap <= resendLimit && gridRow == lastDrawn / screenColumns) {
        const uint8_t attribute = cells_[static_cast<unsigned>(lastDrawn)].attribute;
        bool sameStyle = true;
        for (int j = lastDrawn + 1; j < i && sameStyle; ++j) sameStyle = cells_[static_cast<unsigned>(j)].attribute == attribute;
        if (sameStyle)
          for (int j = lastDrawn + 1; j < i; ++j) drawCell(j, row);
      }
      drawCell(i, row);
      shown[static_cast<unsigned>(i)] = cells_[static_cast<unsigned>(i)];
      lastDrawn = i;
    }
    shownValid = true;
    staleRow = -1;
    look = cursorLookFor(shape_, position_);
    const int row = terminalRowFor(position_ >> 8, rowCount, barShown);
    if (row < 0) look = CursorLook::hidden;
    if (look != CursorLook::hidden) moveTo(row, left + (position_ & 0xFF));
  }
  if (!lookKnown || look != shownLook) {
    lookKnown = true;
    shownLook = look;
    if (look == CursorLook::hidden) {
      append(frame, hideCursor);
    } else if (setShape != nullptr) {
      append(frame, normalCursor);
      // DECSCUSR: 4 a steady underline, 2 a steady block.
      append(frame, tiparm(setShape, look == CursorLook::underline ? 4 : 2));
      shapeSent = true;
    } else if (look == CursorLook::block && visibleCursor != nullptr) {
      // No shapes: "very visible" is the nearest to the insert cursor.
      append(frame, normalCursor);
      append(frame, visibleCursor);
    } else {
      append(frame, normalCursor);
    }
  }
  // Between frames the terminal is in its usual set.
  lineDrawing(false);
  writeAll(frame);
  frame.clear();
}

// A terminal one row short shows rows 1-23 in their places and, on its last
// row, the message bar while it holds a message or a prompt (or the cursor),
// else row 24: the key help gives way to the last text row, never a prompt
// to the text. Each time that changes, the row that comes back into view
// is sent in full.
void Terminal::Session::placeBottomRow() {
  const bool cursorOnBar =
      cursorLookFor(shape_, position_) != CursorLook::hidden && (position_ >> 8) == screenRows - 1;
  const bool wanted = !messageBarSpare_ || cursorOnBar;
  if (wanted == barShown) return;
  barShown = wanted;
  if (rowCount == screenRows - 1) staleRow = barShown ? screenRows - 1 : screenRows - 2;
}

void Terminal::Session::takeInput(int64_t now) {
  unsigned char bytes[256];
  for (;;) {
    // Read no more than the key queue can take: the rest of a burst waits in
    // the terminal instead of being dropped.
    const int room = decoder.room();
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
    if (!running) return 27;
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
Terminal::~Terminal() { dropLoadedDescription(); }

bool Terminal::start(std::string& error) { return session_->start(error); }
void Terminal::end() { session_->end(); }
bool Terminal::running() const { return session_->running; }
void Terminal::outliveTerminal(bool outlive) { session_->outlive = outlive; }
void Terminal::setProgramName(std::string_view invokedAs) {
  const std::size_t slash = invokedAs.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? invokedAs : invokedAs.substr(slash + 1);
  session_->programName = name.empty() ? std::string("selfdoc") : std::string(name);
}
Display& Terminal::display() { return *session_; }
KeySource& Terminal::keys() { return *session_; }

}  // namespace selfdoc
