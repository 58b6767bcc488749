// The selfdoc command-line tool on Linux, with the terminal viewer for
// `selfdoc view`.
#include <iostream>
#include <string>
#include <vector>

#include "platforms/linux/terminal_viewer.h"
#include "tool/commands.h"
#include "tool/file_io.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  selfdoc::CommandIo io{std::cin, std::cout, std::cerr, selfdoc::selfExecutablePath(), selfdoc::runTerminalViewer};
  return selfdoc::runSelfdoc(args, io);
}
