// `selfdoc view`: any document file in the viewer of the platform the tool
// runs on, also one made for another viewer (a DOS one) that cannot run here.
#include <ostream>

#include "tool/commands.h"
#include "tool/document_check.h"
#include "tool/view_arguments.h"

namespace selfdoc {

namespace {

constexpr const char* command = "view";

const char* const viewHelp =
    "Usage: selfdoc view FILE [ARGS...]\n"
    "\n"
    "Opens the document FILE in the viewer, as if FILE had been run: the\n"
    "pager or the menu, search, go to page, colours and printing, as its\n"
    "settings say. The program in front of the pages is not run, so a\n"
    "document made for DOS opens too (a web page opens in a browser).\n"
    "ARGS after FILE are passed to the viewer as its command line, for\n"
    "example TSR:1, or --help for the document's own help.\n"
    "\n"
    "The viewer needs a terminal of at least 80 x 25. With standard output a\n"
    "file or a pipe it writes the document's text there instead, as\n"
    "'selfdoc dump' does.\n"
    "\n"
    "Options (before FILE):\n"
    "  -h, --help   show this help\n"
    "\n"
    "Example:\n"
    "  selfdoc view old-manual.exe\n"
    "\n";

// Checks the arguments, then the document, then hands over. A refusal is thrown as a ToolError
// carrying the exit code, and reportingErrors in runViewCommand turns it into a message and a
// status.
int view(const std::vector<std::string>& args, CommandIo& io) {
  if (args.empty()) {
    throw ToolError(exitUsage, std::string(command) + ": give a FILE (" + helpHint(command) + ")");
  }
  std::size_t fileAt = 0;
  // After -- the next word is FILE even if it starts with a dash: the words --, -x, TSR:1 give
  // fileAt 1 and one extra word.
  if (args[0] == "--") fileAt = 1;
  else if (args[0] == "-h" || args[0] == "--help") {
    io.out << viewHelp << exitCodeHelp;
    return exitOk;
  } else if (args[0].size() > 1 && args[0][0] == '-') {
    // A lone - does not get here; it is taken as a file name.
    throw ToolError(exitUsage, std::string(command) + ": unknown option '" + args[0] + "' (" +
                                   helpHint(command) + ")");
  }
  // Reached when -- is the only word: fileAt is 1 and so is the size.
  if (fileAt >= args.size()) {
    throw ToolError(exitUsage, std::string(command) + ": give a FILE (" + helpHint(command) + ")");
  }
  const std::string& path = args[fileAt];
  // The results are tested from opening the file inwards, so the message names the first thing
  // that went wrong. problems.front() needs at least one problem behind an unusable trailer.
  const DocumentCheck d = checkDocument(path);
  if (!d.opened) throw ToolError(exitNoInput, path + ": cannot open: " + d.openError);
  if (d.readFailed) throw ToolError(exitIoError, path + ": " + d.readError);
  if (!d.hasTrailer) throw ToolError(exitDataError, path + ": " + whyNoDocument(d));
  if (!d.trailerUsable) {
    throw ToolError(exitDataError, path + ": damaged document: " + d.problems.front());
  }
  if (d.htmlPage) {
    throw ToolError(exitDataError, path + ": a document for the web: open it in a browser, or make one for "
                                          "this system from it with 'selfdoc build " + path + " -o NAME'");
  }

  // Asked after the document checks, so a bad document gets its own error even in a build without
  // a viewer.
  if (!io.runViewer) throw ToolError(exitNoInput, std::string(command) + ": this build of selfdoc has no viewer");
  // This object owns the strings that argv points to, so it has to outlive the call to runViewer.
  ViewArguments viewer(path, std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(fileAt) + 1, args.end()));
  // Text still buffered here could otherwise appear after the viewer's own output.
  io.out.flush();
  return io.runViewer(path, viewer.argc(), viewer.argv());
}

}  // namespace

int runViewCommand(const std::vector<std::string>& args, CommandIo& io) {
  return reportingErrors(io, [&]() { return view(args, io); });
}

}  // namespace selfdoc
