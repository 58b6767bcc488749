// The Windows console as the PC display and keyboard.
//
// ConsoleWindow runs one full-screen session in the console that standard
// input and output belong to, on the Console API. Its Display is a
// CellDisplay: the 80 x 25 grid is the model, and flush() writes the rows
// that changed since the last flush into a screen buffer of the session's
// own (WriteConsoleOutputW), UTF-16 glyphs of code page 437 with the PC
// attributes, which are the console's (console_keys_windows.h). That buffer
// becomes the active one at the first flush, so the console gets the first
// screen whole, and the buffer the program was started in comes back at the
// end. Its KeySource reads the console's key events (ReadConsoleInputW) and
// turns them into PC key codes.
//
// A window of 80 x 25 or more shows the grid centred; one of 80 x 24 shows
// rows 1-23 and, on its last row, the message bar or row 24, as the
// terminal binding does (host_display.h); a smaller one asks to be made
// larger. The console is always given back as it was found: on end(), at
// exit, on Ctrl+C and Ctrl+Break (which then end the program as they would
// have), when the console window is closed, and on a crash.
// doc/windows.md has the details. Only one ConsoleWindow runs at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/display.h"

namespace selfdoc {

class ConsoleWindow {
 public:
  ConsoleWindow();
  ~ConsoleWindow();  // ends a running session
  ConsoleWindow(const ConsoleWindow&) = delete;
  ConsoleWindow& operator=(const ConsoleWindow&) = delete;

  // Takes over the console (a screen buffer of its own, keys one by one
  // without echo). False, with the message to print in `error`, when
  // standard input or output is not a console or a session already runs;
  // the console is then untouched.
  [[nodiscard]] bool start(std::string& error);
  // Gives the console back. Safe to call twice.
  void end();
  bool running() const;
  // The name that start()'s messages begin with: the last component of
  // `invokedAs`, without ".exe"; "selfdoc" until set.
  void setProgramName(std::string_view invokedAs);

  // Usable before start(): the grid is plain memory until the session runs;
  // there are no keys then (readKey 0, nextKey Esc).
  Display& display();
  KeySource& keys();

  struct Session;

 private:
  std::unique_ptr<Session> session_;
};

// Without a session: waits for one key of the console (Ctrl+C too, as a
// key) and ends the line; on input that is no console it takes one byte.
void waitForConsoleKey();
// Without a session: the bell of the console the program runs in.
void ringConsoleBell();

}  // namespace selfdoc
