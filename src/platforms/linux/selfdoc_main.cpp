// The selfdoc command-line tool.
#include <iostream>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "tool/file_io.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  selfdoc::CommandIo io{std::cin, std::cout, std::cerr, selfdoc::selfExecutablePath()};
  return selfdoc::runSelfdoc(args, io);
}
