// TerminalSession: the full-screen session of the viewer on a text terminal.
//
// The banner and the start-up messages are plain lines on standard output;
// the session runs only while an activation shows its screens, so those
// lines stay readable in the shell. Before it starts, the bell and a key are
// the terminal's own: raw mode for the one read.
#pragma once

#include <cstdint>

#include "app/full_screen_session.h"
#include "console/terminal_ncurses.h"
#include "platforms/linux/session_display.h"
#include "resident/pop_up_bell_posix.h"

namespace selfdoc {

// What the terminal session will make of this terminal, known before it
// starts: the adapter class decides the document's text attribute at
// start-up, and a terminal type without a terminfo entry cannot be used.
struct TerminalForecast {
  bool known = false;
  int16_t adapterClass = 1;
};
TerminalForecast forecastTerminal();

class TerminalSession : public FullScreenSession {
 public:
  TerminalSession(Terminal& terminal, SessionDisplay& display, PopUpBell& popUpBell, bool terminfoKnown)
      : terminal_(terminal), display_(display), bell_(popUpBell), terminfoKnown_(terminfoKnown) {}

  int beginFullScreen() override;
  void endFullScreen() override;
  void lineBell(Console& console) override;
  void waitLineKey(Console& console) override;

  // A pop-up brings a terminal of its own, known or not.
  void setTerminfoKnown(bool known) { terminfoKnown_ = known; }

  static constexpr int notATerminalStatus = 1;

 private:
  Terminal& terminal_;
  SessionDisplay& display_;
  PopUpBell& bell_;
  bool terminfoKnown_;
};

}  // namespace selfdoc
