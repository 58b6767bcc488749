// Runs the viewer on this host: the POSIX DOS services, the terminal binding
// and the program state, for the document at `documentPath` (empty: the
// running program's own file). Used by the selfdoc-viewer entry point and by
// `selfdoc view`. Returns the process exit code.
#pragma once

#include <string>

namespace selfdoc {

int runHostViewer(const std::string& documentPath, int argc, char** argv);

}  // namespace selfdoc
