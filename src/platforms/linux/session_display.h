// SessionDisplay: the terminal's display, with the full-screen session
// started at the first flush.
//
// The activation has drawn its first screen by then, so the terminal gets
// one frame instead of the blank grid followed by the screen. The bell also
// rings in the tmux pane the pop-up was opened from (PopUpBell).
#pragma once

#include <cstdint>

#include "console/display.h"
#include "console/terminal_ncurses.h"
#include "resident/pop_up_bell_posix.h"

namespace selfdoc {

class SessionDisplay : public Display {
 public:
  SessionDisplay(Terminal& terminal, PopUpBell& popUpBell) : terminal_(terminal), inner_(terminal.display()), bell_(popUpBell) {}

  ScreenCell cell(int index) const override { return inner_.cell(index); }
  void setCell(int index, ScreenCell value) override { inner_.setCell(index, value); }
  uint16_t cursorShape() const override { return inner_.cursorShape(); }
  void setCursorShape(uint16_t shape) override { inner_.setCursorShape(shape); }
  uint16_t cursorPosition() const override { return inner_.cursorPosition(); }
  void setCursorPosition(uint16_t position) override { inner_.setCursorPosition(position); }
  void beep() override;
  int16_t classifyAdapter() override { return inner_.classifyAdapter(); }
  bool colourBuffer() const override { return inner_.colourBuffer(); }
  void setMessageBarSpare(bool spare) override { inner_.setMessageBarSpare(spare); }
  void flush() override;

  void startAtNextFlush() { pending_ = true; }
  void cancelStart() { pending_ = false; }
  // True once a start at a flush failed.
  bool failed() const { return failed_; }

 private:
  Terminal& terminal_;
  Display& inner_;
  PopUpBell& bell_;
  bool pending_ = false;
  bool failed_ = false;
};

}  // namespace selfdoc
