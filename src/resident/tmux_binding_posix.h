// The hot key as a tmux key binding: the tmux name of each of the four hot
// keys, and the few tmux commands the resident copy runs (which server holds
// this session, bind the pop-up, read a binding back, unbind).
//
// tmux is always started with its arguments as a vector, never through a
// shell. The pop-up's command is handed to display-popup as separate
// arguments after "--", which tmux keeps as they are and executes without a
// shell; the only text tmux would still read into is an argument that ends
// in ";" (the end of a command), which passesThroughTmux refuses.
// doc/resident-linux.md lists which key combinations a terminal can send.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "resident/kernel_state.h"

namespace selfdoc {

// The pop-up is exactly the PC screen: -B leaves out the border, which
// would otherwise take a row and a column on each side.
constexpr int popUpColumns = 80;
constexpr int popUpRows = 25;

// "C-M-d" for Ctrl+Alt-D and "C-M-v" for Ctrl+Alt-V. Ctrl+Alt+Tab reaches
// tmux as Alt+Tab ("M-Tab") and Ctrl+Alt+BackSpace as Alt+BackSpace
// ("M-BSpace") on most terminals, so those are bound. Empty for any other
// HotKey.
std::string tmuxKeyName(HotKey hotKey);

struct TmuxRun {
  int status = -1;  // the exit status, -1 when tmux could not run or was killed
  std::string output;
};
// Runs tmux from PATH with standard input and error on /dev/null.
// `environment`, when given, replaces this process's environment for it.
TmuxRun runTmux(const std::vector<std::string>& arguments,
                const std::vector<std::string>* environment = nullptr);

// The process id of the tmux server this process runs under ($TMUX), or 0
// when $TMUX is unset or no server answers there.
pid_t tmuxServerPid();
// Which tmux server this process runs under, from $TMUX without asking
// tmux: "SOCKET,PID" (the first two of its fields), empty when unset.
std::string tmuxServerName();

// True when display-popup passes `argument` to the program unchanged.
bool passesThroughTmux(std::string_view argument);

// Binds `key` in the root table (no prefix) to an 80 x 25 borderless pop-up
// that runs `command` and closes when it ends. False when tmux refused or an
// argument would not pass through unchanged (nothing is bound then).
bool bindPopUp(const std::string& key, const std::vector<std::string>& command);
// The binding of `key` in the root table as list-keys prints it, trailing
// blanks and newline removed; empty when the key is not bound.
std::string tmuxBinding(const std::string& key);
bool unbindKey(const std::string& key);
// Closes the pop-up of this process's tmux client (run from inside the
// pop-up: the client that last had a key). tmux closes a pop-up by itself
// only once nobody holds its terminal open any more.
bool closePopUp();

}  // namespace selfdoc
