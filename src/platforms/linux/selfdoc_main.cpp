// The selfdoc command-line tool on Linux, with the terminal viewer for
// `selfdoc view`.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "platforms/linux/terminal_viewer.h"
#include "tool/commands.h"
#include "tool/descriptor_stream.h"
#include "tool/file_io.h"

int main(int argc, char** argv) {
  // Under a file size limit (ulimit -f) a write past it would kill the tool
  // and leave its temporary file; ignored, the write fails with EFBIG, which
  // is reported like any other write error.
  ::signal(SIGXFSZ, SIG_IGN);
  selfdoc::DescriptorInput inBuffer(STDIN_FILENO);
  selfdoc::DescriptorOutput outBuffer(STDOUT_FILENO);
  std::istream in(&inBuffer);
  std::ostream out(&outBuffer);
  std::vector<std::string> args(argv + 1, argv + argc);
  selfdoc::CommandIo io{in, out, std::cerr, selfdoc::selfExecutablePath(), selfdoc::runTerminalViewer};
  return selfdoc::runSelfdoc(args, io);
}
