// selfdoc.exe: the selfdoc command-line tool in a Windows console, with the
// console viewer for `selfdoc view`. Its arguments arrive as UTF-16 and go
// on as UTF-8; standard input and output carry bytes untranslated, and a
// console shows the UTF-8 the tool writes (its output code page is UTF-8
// while the tool runs).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platforms/windows/console_viewer.h"
#include "platforms/windows/utf8_arguments.h"
#include "tool/commands.h"
#include "tool/descriptor_stream.h"
#include "tool/file_io.h"

namespace {

// The console's output code page, UTF-8 for the life of the tool and then
// as it was.
class Utf8Console {
 public:
  Utf8Console() : saved_(GetConsoleOutputCP()) {
    if (saved_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8Console() {
    if (saved_ != 0) SetConsoleOutputCP(saved_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT saved_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const Utf8Console console;
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  selfdoc::Utf8Arguments arguments(argc, argv);
  selfdoc::DescriptorInput inBuffer(_fileno(stdin));
  selfdoc::DescriptorOutput outBuffer(_fileno(stdout));
  std::istream in(&inBuffer);
  std::ostream out(&outBuffer);
  std::vector<std::string> args(arguments.words().begin() + (argc > 0 ? 1 : 0), arguments.words().end());
  selfdoc::CommandIo io{in, out, std::cerr, selfdoc::selfExecutablePath(), selfdoc::runConsoleViewer, "windows"};
  const int code = selfdoc::runSelfdoc(args, io);
  out.flush();
  return code;
}
