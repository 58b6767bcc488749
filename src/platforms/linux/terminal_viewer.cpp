// runTerminalViewer, and what every program that shows a document on Linux
// needs before it runs. After an install the resident copy carries on in a
// background process that serves the hot key's pop-ups, each one an
// activation on the pop-up's terminal (doc/resident-linux.md).
#include "platforms/linux/terminal_viewer.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/program.h"
#include "app/start_up.h"
#include "console/terminal_ncurses.h"
#include "platforms/linux/document_command_line.h"
#include "platforms/linux/paced_keys.h"
#include "platforms/linux/pop_up_runner.h"
#include "platforms/linux/session_display.h"
#include "platforms/linux/terminal_session.h"
#include "resident/pop_up_bell_posix.h"
#include "resident/pop_up_client_posix.h"
#include "resident/resident_channel_posix.h"
#include "resident/resident_server_posix.h"
#include "resident/tmux_resident_host_posix.h"
#include "services/services_posix.h"

namespace selfdoc {

namespace {

// The hot key's pop-up starts this program as `PROGRAM --selfdoc-pop-up
// SOCKET`. That must be seen before anything of the program runs, whichever
// program it is (a document, or the selfdoc tool showing one with `selfdoc
// view`), and without a word on the pop-up's screen, so an initialiser does
// it: glibc passes the program's arguments to initialisers. It sits in this
// file because every program that can show a document links it.
__attribute__((constructor)) void startPopUpClient(int argc, char** argv, char**) {
  if (argc == 3 && argv != nullptr && std::strcmp(argv[1], popUpArgument) == 0) {
    std::_Exit(runPopUpClient(argv[2]));
  }
  if (const int status = runResidentTidyUp(argc, argv); status >= 0) std::_Exit(status);
}

std::string ownExecutable() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return std::string();
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace

int runTerminalViewer(const std::string& documentPath, int argc, char** argv) {
  PosixDosServices dos(argc, argv, documentPath);
  if (const int status = runDocumentCommandLine(dos, documentPath, argc, argv); status >= 0) return status;
  Terminal terminal;
  // `selfdoc view` reports as the tool, a document by its own name.
  terminal.setProgramName(!documentPath.empty()                          ? "selfdoc"
                          : argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0]
                                                                              : "");
  PopUpBell popUpBell;
  SessionDisplay display(terminal, popUpBell);
  PacedKeys keys(terminal.keys());
  Console console(display, keys);
  const TerminalForecast forecast = forecastTerminal();
  console.adapterClass = forecast.adapterClass;
  TerminalSession session(terminal, display, popUpBell, forecast.known);
  auto program = std::make_unique<Program>(console, dos, &session);
  // The hot key starts this program's executable, whatever document it
  // shows: /proc/self/exe, not the document's name.
  TmuxResidentHost resident({ownExecutable(), [&session] { session.endFullScreen(); }});
  program->residentHost = &resident;
  const int status = startUp(*program);
  terminal.end();
  if (resident.resident()) {
    // The resident copy: it outlives every pop-up's terminal.
    terminal.outliveTerminal(true);
    const PopUpRunner runner{*program, terminal, session, popUpBell};
    serveResident({resident.listenSocket(), resident.tmuxServer(), runner, [&resident] { return resident.removed(); },
                   TmuxResidentHost::tidyUpAfterCrash});
    return 0;
  }
  return display.failed() && status == 0 ? TerminalSession::notATerminalStatus : status;
}

}  // namespace selfdoc
