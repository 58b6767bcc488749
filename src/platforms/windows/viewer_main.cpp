// selfdoc-viewer.exe: a Windows document is a copy of this program with the
// document behind it, so the viewer shows its own file.
#include "platforms/windows/console_viewer.h"
#include "platforms/windows/utf8_arguments.h"

int wmain(int argc, wchar_t** argv) {
  selfdoc::Utf8Arguments arguments(argc, argv);
  return selfdoc::runConsoleViewer(std::string(), arguments.argc(), arguments.argv());
}
