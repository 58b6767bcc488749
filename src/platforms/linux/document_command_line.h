// What a document does as a Unix program before the viewer starts: `--help`
// and `--version`, its text on standard output when that is a file or a
// pipe (so `./notes | grep word` and `./notes > notes.txt` work, as with man
// and less), and a word on how documents are made when the viewer that
// carries no document is run. doc/viewer.md has the choices.
#pragma once

#include <string>

#include "services/dos_services.h"

namespace selfdoc {

// The exit code when the run ends here, or -1 when the viewer goes on with
// its start-up. `documentPath` is empty for a program that shows its own
// file, else the file `selfdoc view` opens; `dos` is the viewer's, whose
// file number 2 is closed again before this returns.
int runDocumentCommandLine(DosServices& dos, const std::string& documentPath, int argc, char** argv);

// The text of `--help` for the program as the user ran it ("notes", or
// "selfdoc view notes").
std::string documentHelpText(const std::string& invokedAs);

}  // namespace selfdoc
