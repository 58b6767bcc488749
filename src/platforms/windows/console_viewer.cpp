#include "platforms/windows/console_viewer.h"

#include <memory>

#include "app/program.h"
#include "app/start_up.h"
#include "console/console_window_windows.h"
#include "platforms/windows/console_session.h"
#include "platforms/windows/refused_resident_host.h"
#include "services/services_windows.h"

namespace selfdoc {

int runConsoleViewer(const std::string& documentPath, int argc, char** argv) {
  // A document shows its own file with the command tail as typed; `selfdoc
  // view` names the file and hands on the words after it.
  std::unique_ptr<WindowsDosServices> dos = documentPath.empty()
                                                ? std::make_unique<WindowsDosServices>()
                                                : std::make_unique<WindowsDosServices>(argc, argv, documentPath);
  ConsoleWindow window;
  window.setProgramName(argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "");
  Console console(window.display(), window.keys());
  ConsoleSession session(window);
  RefusedResidentHost resident;
  auto program = std::make_unique<Program>(console, *dos, &session);
  program->residentHost = &resident;
  const int status = startUp(*program);
  window.end();
  return status;
}

}  // namespace selfdoc
