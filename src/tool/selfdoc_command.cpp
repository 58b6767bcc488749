// The top of the tool: picks the subcommand, answers --help and --version,
// and turns whatever a subcommand throws into a message and an exit code.
#include <exception>
#include <new>
#include <ostream>

#include "tool/commands.h"
#include "tool/descriptor_stream.h"

namespace selfdoc {

// Printed after toolHelp, both on request and when no command is given. The codes are plain text
// here, so a changed exit constant needs the same change in this table.
const char* const exitCodeHelp =
    "Exit status:\n"
    "  0   success\n"
    "  64  usage error (bad option or value, bad page range)\n"
    "  65  bad data (not a selfdoc document, a damaged one, text that cannot\n"
    "      become a document or is too large for one)\n"
    "  66  an input file (or the viewer) cannot be opened\n"
    "  73  the output cannot be created (or is not a regular file)\n"
    "  74  an I/O error while reading or writing\n";

namespace {

constexpr const char* version = SELFDOC_VERSION;

const char* const toolHelp =
    "Usage: selfdoc COMMAND [ARGS...]\n"
    "\n"
    "Makes and reads self-displaying documents: programs that carry a text\n"
    "and show it in a full-screen pager when run.\n"
    "\n"
    "Commands:\n"
    "  build INPUT -o OUTPUT   make a document from a text file (or re-pack a\n"
    "                          document behind the current viewer)\n"
    "  info FILE [--json]      show a document's settings, pages and problems\n"
    "  dump FILE               write a document's text to standard output\n"
    "  view FILE [ARGS...]     open a document in the viewer\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help (COMMAND --help: that command's help)\n"
    "  --version      show the version\n"
    "\n"
    "Example:\n"
    "  selfdoc build notes.txt -o notes --title \"Release Notes\"\n"
    "  ./notes\n"
    "\n";

}  // namespace

// Passes on the body's own code when nothing is thrown. std::bad_alloc derives from
// std::exception, so its handler has to stand before the general one to be reached. Something
// thrown that matches none of the handlers goes on to the caller.
int reportingErrors(CommandIo& io, const std::function<int()>& body) {
  try {
    return body();
  } catch (const ToolError& e) {
    io.err << "selfdoc: " << e.what() << '\n';
    return e.exitCode();
  } catch (const std::bad_alloc&) {
    io.err << "selfdoc: out of memory\n";
    return exitIoError;
  } catch (const std::exception& e) {
    io.err << "selfdoc: " << e.what() << '\n';
    return exitIoError;
  }
}

// Catches nothing itself: an exception from a subcommand leaves at once and skips the output check
// at the end.
int runSelfdoc(const std::vector<std::string>& args, CommandIo& io) {
  if (args.empty()) {
    io.err << toolHelp << exitCodeHelp;
    return exitUsage;
  }
  const std::string& command = args[0];
  // The empty case has returned above, so begin() + 1 is valid; a command alone gives an empty
  // list.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  int code = exitOk;
  if (command == "-h" || command == "--help" || command == "help") {
    // "help build" runs as "build --help", and words after the first are dropped. "help help"
    // becomes "help --help", then "--help --help", which prints the general help, so the recursion
    // ends.
    if (command == "help" && !rest.empty()) return runSelfdoc({rest[0], "--help"}, io);
    io.out << toolHelp << exitCodeHelp;
  } else if (command == "--version" || command == "-V") {
    io.out << "selfdoc " << version << '\n';
  } else if (command == "build") {
    code = runBuildCommand(rest, io);
  } else if (command == "info") {
    code = runInfoCommand(rest, io);
  } else if (command == "dump") {
    code = runDumpCommand(rest, io);
  } else if (command == "view") {
    code = runViewCommand(rest, io);
  } else {
    io.err << "selfdoc: unknown command '" << command << "' (see 'selfdoc --help')\n";
    return exitUsage;
  }
  // Buffered text may fail only when it is written out, so the flush must come before the state is
  // tested.
  io.out.flush();
  if (!io.out) {
    io.err << "selfdoc: error writing standard output" << streamErrorSuffix(io.out) << '\n';
    // An earlier failure keeps its code: 65 stays 65, while success becomes exitIoError.
    return code == exitOk ? exitIoError : code;
  }
  return code;
}

}  // namespace selfdoc
