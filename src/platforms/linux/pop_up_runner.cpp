#include "platforms/linux/pop_up_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/resident_mode.h"
#include "resident/resident_channel_posix.h"

namespace selfdoc {

namespace {

bool handedVariable(std::string_view name) {
  for (const char* handed : handedVariables)
    if (name == handed) return true;
  return false;
}

void pointStandardStreamsAt(int fd) {
  dup2(fd, STDIN_FILENO);
  dup2(fd, STDOUT_FILENO);
}

}  // namespace

void PopUpRunner::operator()(const PopUpRequest& request) const {
  pointStandardStreamsAt(request.terminal);
  for (const char* name : handedVariables)
    if (std::strcmp(name, "TMUX") != 0) unsetenv(name);
  for (const std::string& entry : request.environment) {
    const std::size_t equals = entry.find('=');
    const std::string name = entry.substr(0, equals);
    // TMUX stays the install's: removal talks to the server that holds
    // the binding. The pop-up's own TMUX only finds its pane for the bell.
    if (name != "TMUX" && handedVariable(name)) setenv(name.c_str(), entry.c_str() + equals + 1, 1);
  }
  session.setTerminfoKnown(forecastTerminal().known);
  popUpBell.begin(request.environment);
  runPopUpActivation(program);
  terminal.end();
  popUpBell.end();
  const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nothing >= 0) {
    pointStandardStreamsAt(nothing);
    close(nothing);
  }
}

}  // namespace selfdoc
