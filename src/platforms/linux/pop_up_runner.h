// PopUpRunner: one pop-up of the resident copy on the terminal it brings.
//
// The terminal binding works on standard input and output, so the pop-up's
// terminal takes their place for the time of the activation, with its TERM
// and locale; afterwards they point at /dev/null until the next pop-up.
#pragma once

#include "app/program.h"
#include "console/terminal_ncurses.h"
#include "platforms/linux/terminal_session.h"
#include "resident/pop_up_bell_posix.h"
#include "resident/resident_server_posix.h"

namespace selfdoc {

struct PopUpRunner {
  Program& program;
  Terminal& terminal;
  TerminalSession& session;
  PopUpBell& popUpBell;

  void operator()(const PopUpRequest& request) const;
};

}  // namespace selfdoc
