// The viewer on a Linux text terminal: the composition root that
// selfdoc-viewer's entry point and `selfdoc view` share. It puts together
// the POSIX DOS services, the terminal as screen and keyboard, the resident
// mode through tmux, and the program, for the document at `documentPath`
// (empty: the running program's own file). Returns the process exit code.
#pragma once

#include <string>

namespace selfdoc {

int runTerminalViewer(const std::string& documentPath, int argc, char** argv);

}  // namespace selfdoc
