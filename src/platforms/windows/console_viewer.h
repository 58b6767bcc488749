// The viewer in a Windows console: the composition root that the viewer's
// entry point (selfdoc-viewer.exe, and so every Windows document) and
// `selfdoc view` share. It puts together the Windows DOS services, the
// console as screen and keyboard, the refusing resident host and the
// program, for the document at `documentPath` (empty: the running
// program's own file, with the command line as the system gave it).
// Returns the process exit code.
#pragma once

#include <string>

namespace selfdoc {

int runConsoleViewer(const std::string& documentPath, int argc, char** argv);

}  // namespace selfdoc
