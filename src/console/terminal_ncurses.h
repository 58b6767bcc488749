// The text terminal of this host as the PC display and keyboard.
//
// Terminal runs one full-screen session on the terminal that standard output
// is connected to (keys from standard input, or from /dev/tty when that is
// not a terminal), through terminfo alone. Its Display is a CellDisplay: the
// 80 x 25 grid is the model, and flush() sends the cells that changed since
// the last flush, in the glyphs of code page 437 as the locale's character
// set can show them (terminal_glyphs_ncurses.h) and the colours of the PC
// attributes. Its KeySource reads the terminal's bytes and
// turns them into PC key codes with KeyDecoder. doc/terminal.md describes
// the mapping, the cursor, sizes and signals.
//
// The terminal is always given back as it was found: on end(), at exit, on
// SIGINT, SIGTERM, SIGHUP and SIGQUIT (which then end the program as they
// would have), on a crash signal, and while the program is stopped by
// Ctrl+Z. Only one Terminal runs at a time.
//
// The mapping helpers below are pure and tested without a terminal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/display.h"
#include "console/host_display.h"

namespace selfdoc {

class Terminal {
 public:
  Terminal();
  ~Terminal();  // ends a running session
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes over the terminal (alternate screen, no echo, keys one by one) and
  // draws the grid. False, with the message to print in `error`, when
  // standard output is not a terminal, no terminal can give the keys, the
  // terminal type is unknown, or a session already runs; the terminal is
  // then untouched. Reads the locale's character set each time.
  [[nodiscard]] bool start(std::string& error);
  // Gives the terminal back. Safe to call twice.
  void end();
  bool running() const;
  // A terminal that goes away (hung up, closed under the session) ends the
  // program as a hang-up would. A program that must outlive it (the resident
  // copy, whose pop-up can be closed from outside) asks for the session to
  // end instead: key waits then answer Esc and the screens end on their own.
  void outliveTerminal(bool outlive);
  // The name that start()'s messages begin with: the last component of
  // `invokedAs` (argv[0], the name the user ran); "selfdoc" until set, and
  // for an empty name.
  void setProgramName(std::string_view invokedAs);

  // Usable before start(): the grid is plain memory until the session runs.
  Display& display();
  KeySource& keys();

  struct Session;

 private:
  std::unique_ptr<Session> session_;
};

// The terminal that keys are read from: standard input when it is one;
// else, while standard output is a terminal, the process's own terminal
// (/dev/tty), as less reads its keys when its input is a file or a pipe.
// fd is -1 when there is none, with the errno in `error`; `opened` marks a
// descriptor of our own, which closeKeyboardTerminal closes.
struct KeyboardTerminal {
  int fd = -1;
  bool opened = false;
  int error = 0;
};
KeyboardTerminal openKeyboardTerminal();
void closeKeyboardTerminal(KeyboardTerminal& keyboard);
// Whether openKeyboardTerminal would find one.
bool keyboardTerminalAvailable();

// How attributes can be shown on the terminal in use.
enum class ColourMode : uint8_t {
  monochrome,    // no colours, or NO_COLOR, or a monochrome adapter class
  eightColours,  // bright foregrounds shown bold
  sixteenColours,
};

// One PC attribute as the terminal shows it. Colours are curses colour
// numbers (0 black, 1 red, 2 green, 4 blue ..., 8-15 the bright ones).
struct CellStyle {
  int16_t foreground = 7;
  int16_t background = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool invisible = false;  // the character is not shown (foreground = background on a PC)
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// PC colours put blue in bit 0 and red in bit 2; curses (ANSI) the other way.
constexpr int16_t cursesColour(int pcColour) {
  return static_cast<int16_t>((pcColour & 0x0A) | ((pcColour & 1) << 2) | ((pcColour & 4) >> 2));
}

CellStyle styleFor(uint8_t attribute, ColourMode mode);

// Loads the description of the terminal that TERM names, for standard
// output, to be looked at before a session (describedTerminalHasColours):
// the next start() takes it over instead of reading it again. False when
// TERM names no terminal this host has a description of.
bool loadTerminalDescription();

// Whether the terminal description set up last (setupterm) can set
// foreground and background colours, in at least 8 colours.
bool describedTerminalHasColours();

}  // namespace selfdoc
