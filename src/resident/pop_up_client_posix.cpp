#include "resident/pop_up_client_posix.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "resident/resident_channel_posix.h"

namespace selfdoc {

int runPopUpClient(const char* socketPath) {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  std::signal(SIGTSTP, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  if (isatty(STDIN_FILENO) == 0) return 1;
  // No copy there (removed, or its tmux server restarted): the pop-up
  // closes again and nothing else happens.
  const int copy = connectToResident(socketPath);
  if (copy < 0) return 0;
  std::string request(1, popUpMessage);
  for (const char* name : handedVariables) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    request += name;
    request += '=';
    request += value;
    request += '\0';
  }
  if (sendMessage(copy, request, STDIN_FILENO)) {
    std::string reply;
    receiveMessage(copy, reply, nullptr, -1);
  }
  close(copy);
  return 0;
}

}  // namespace selfdoc
