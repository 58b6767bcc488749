// The resident copy at rest: it waits on its socket for the pop-up client
// and runs one pop-up at a time on the terminal the client hands over.
//
// The socket is answered by a door thread of its own, also while a pop-up
// runs: a ping is answered at once, and a second pop-up while one is open is
// told "busy" and goes away, so nothing happens on its screen. Only the main
// thread runs the viewer; the door hands it a pop-up through a pipe.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace selfdoc {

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
};

// Serves until the copy is removed (after the pop-up in which that
// happened has ended) or its tmux server has gone. The listening socket
// stays open; the caller closes it.
void serveResident(const ResidentService& service);

}  // namespace selfdoc
