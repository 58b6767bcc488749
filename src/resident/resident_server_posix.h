// The resident copy at rest: it waits on its socket for the pop-up client
// and runs one pop-up at a time on the terminal the client hands over.
//
// The socket is answered by a door thread of its own, also while a pop-up
// runs: a ping is answered at once, and a second pop-up while one is open is
// told "busy" and goes away, so nothing happens on its screen. Only the main
// thread runs the viewer; the door hands it a pop-up through a pipe. The
// main thread tells the client "started" when it takes the pop-up (a client
// that hears nothing gives up: the copy is stopped or hung), and the door
// listens to the open pop-up's client, which reports every change of the
// pop-up's size, and passes that on as the SIGWINCH the terminal session
// redraws at.
//
// Hot-key presses that tmux queued while a pop-up was open reach the copy
// one after the other right after it closed; a request that comes within
// the settle time of the pop-down (or of a request refused that way) is
// told "busy", so a burst gives one pop-up.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace selfdoc {

constexpr int settleMs = 500;  // doc/resident-linux.md says why this long

struct PopUpRequest {
  int terminal = -1;                     // the pop-up's terminal, open for reading and writing
  std::vector<std::string> environment;  // NAME=value, as the client sent them
};

// Splits the body of a pop-up message (after its first byte) into its
// NAME=value entries; entries without '=' or with an empty name are dropped.
std::vector<std::string> popUpEnvironment(std::string_view body);

struct ResidentService {
  int listenSocket = -1;
  pid_t tmuxServer = 0;  // the copy ends when this process does; 0: never
  // Runs one pop-up on request.terminal and returns when it is over.
  std::function<void(const PopUpRequest&)> popUp;
  // Asked after each pop-up: true once the copy has been removed.
  std::function<bool()> removed;
  // Called inside the handler of a crash signal (SIGSEGV, SIGBUS, SIGFPE,
  // SIGILL, SIGABRT), also during a pop-up, with async-signal-safe work only;
  // the signal then ends the copy. Null: nothing to do.
  void (*crashed)() = nullptr;
  int settleMs = selfdoc::settleMs;
};

// Serves until the copy is removed (after the pop-up in which that
// happened has ended), its tmux server has gone, or SIGTERM, SIGINT, SIGHUP
// or SIGQUIT came (a pop-up open then ends at once and its client is told
// so). The listening socket stays open; the caller closes it.
void serveResident(const ResidentService& service);

}  // namespace selfdoc
