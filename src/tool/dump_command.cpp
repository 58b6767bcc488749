// `selfdoc dump`: a document's text, read the way the viewer reads it.
#include <charconv>
#include <optional>
#include <ostream>

#include "tool/commands.h"
#include "tool/document_check.h"
#include "tool/document_reader.h"

namespace selfdoc {

namespace {

constexpr const char* command = "dump";

const char* const dumpHelp =
    "Usage: selfdoc dump FILE [--pages A-B] [--encoding utf-8|cp437]\n"
    "\n"
    "Writes the text of a document to standard output: every stored line of\n"
    "every page, one output line each, trailing blanks removed, and a line\n"
    "holding only a form feed between pages. 'selfdoc build' of this output,\n"
    "with the document's --lines-per-page, makes the same pages again.\n"
    "\n"
    "Options:\n"
    "  --pages A-B         only pages A to B (also A, A- to the end, -B from\n"
    "                      the start); pages count from 1\n"
    "  --encoding utf-8    write UTF-8 (the default): every byte through the PC\n"
    "                      character set, so box drawing stays box drawing and\n"
    "                      no control code reaches the terminal\n"
    "  --encoding cp437    write the stored code page 437 bytes as they are\n"
    "  -h, --help          show this help\n"
    "\n"
    "A damaged document is written as far as the viewer would show it, its\n"
    "problems go to standard error and the exit status is 65.\n"
    "\n"
    "Example:\n"
    "  selfdoc dump notes --pages 2-3 | less\n"
    "\n";

const std::vector<OptionDefinition> dumpOptions = {
    {"pages", 0, true}, {"encoding", 0, true}, {"help", 'h', false}};

// Throws, so code after a call is not reached; runDumpCommand runs dump inside reportingErrors,
// which turns the error into the exit status.
[[noreturn]] void usage(const std::string& what) {
  throw ToolError(exitUsage, std::string(command) + ": " + what + " (" + helpHint(command) + ")");
}

// Held in 64 bits so that a number such as 3000000000 still parses and is then refused as beyond
// the last page, instead of overflowing.
struct PageRange {
  int64_t first = 1;
  int64_t last = -1;  // -1: the last page
};

// The whole text must be used up: from_chars skips no blanks and stops at the first character that
// does not fit, so " 1" and "2x" are refused, as is a number too large for 64 bits. The message
// quotes the whole option value, not just the half being read.
int64_t pageNumber(std::string_view text, const std::string& whole) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    usage("--pages: '" + whole + "' is not a page range like 3, 2-5, 4- or -6");
  }
  return value;
}

// Splits at the first dash, and a missing side keeps its default: "4-" gives 4 and -1, "-6" gives
// 1 and 6. In "1-2-3" the second half is "2-3", which pageNumber refuses.
PageRange parseRange(const std::string& text) {
  PageRange range;
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos) {
    range.first = range.last = pageNumber(text, text);
  } else {
    const std::string_view all(text);
    if (dash > 0) range.first = pageNumber(all.substr(0, dash), text);
    if (dash + 1 < text.size()) range.last = pageNumber(all.substr(dash + 1), text);
    // With both sides missing the defaults would otherwise select the whole document.
    if (dash == 0 && dash + 1 == text.size()) usage("--pages: '-' names no page");
  }
  return range;
}

// The open end is filled in first, so the comparisons see real numbers: "3-" in a document of 4
// pages becomes 3 to 4. Afterwards 1 <= first <= last <= pageCount holds, and the casts to 32 bits
// in dump lose nothing.
void checkRange(PageRange& range, int16_t pageCount) {
  if (range.last == -1) range.last = pageCount;
  if (range.first < 1) usage("--pages: pages count from 1");
  if (range.first > range.last) {
    usage("--pages: the range " + std::to_string(range.first) + "-" + std::to_string(range.last) +
          " runs backwards");
  }
  if (range.last > pageCount) {
    usage("--pages: page " + std::to_string(range.last) + " is beyond the last page, " +
          std::to_string(pageCount));
  }
}

// The text goes straight to the command's output stream.
class StreamSink : public TextSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  // False once the stream has failed, which makes readDocumentText stop early yet still return
  // true.
  bool write(std::string_view bytes) override {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out_);
  }

 private:
  std::ostream& out_;
};

// All refusals come before the first byte of text, so a command that fails on its arguments or on
// an unusable document leaves standard output empty.
int dump(const std::vector<std::string>& args, CommandIo& io) {
  std::vector<std::string> operands;
  std::optional<std::string> pages;
  bool utf8 = true;
  for (const ParsedArgument& a : parseArguments(command, args, dumpOptions)) {
    if (a.isOperand()) {
      operands.push_back(a.value);
    } else if (a.name == "help") {
      // Answers before the operands are counted, so help needs no FILE.
      io.out << dumpHelp << exitCodeHelp;
      return exitOk;
    } else if (a.name == "pages") {
      pages = a.value;
    } else if (a.name == "encoding") {
      if (a.value == "utf-8" || a.value == "utf8" || a.value == "UTF-8") {
        utf8 = true;
      } else if (a.value == "cp437" || a.value == "CP437" || a.value == "437") {
        utf8 = false;
      } else {
        usage("--encoding: '" + a.value + "' is not utf-8 or cp437");
      }
    }
  }
  if (operands.size() != 1) usage("give one FILE");
  PageRange range;
  // Only the form can be checked here; the page count is not known until the document has been
  // examined.
  if (pages) range = parseRange(*pages);

  const std::string& path = operands[0];
  // The tests below go from the file to its contents, each relying on the one before: opened,
  // read, has a trailer, trailer and index usable. Each of the first three has its own exit status
  // or message.
  const DocumentCheck d = checkDocument(path);
  if (!d.opened) throw ToolError(exitNoInput, path + ": cannot open: " + d.openError);
  if (d.readFailed) throw ToolError(exitIoError, path + ": " + d.readError);
  if (!d.hasTrailer) throw ToolError(exitDataError, path + ": " + whyNoDocument(d));
  if (!d.trailerUsable || !d.indexRead) {
    // front() needs a problem in the list, so an empty list gets a general word instead.
    const std::string why = d.problems.empty() ? "unreadable" : d.problems.front();
    throw ToolError(exitDataError, path + ": damaged document: " + why);
  }
  checkRange(range, d.trailer.pageCount);

  std::string error;
  StreamSink sink(io.out);
  const bool read = readDocumentText(path, static_cast<int32_t>(range.first), static_cast<int32_t>(range.last),
                                     utf8 ? TextEncoding::utf8 : TextEncoding::cp437, sink, error);
  if (!read) throw ToolError(exitDataError, path + ": " + error);

  // Damage that still lets the index be read does not prevent the dump: the text is already out,
  // and the problems and the exit status follow it.
  if (!d.valid()) {
    for (const std::string& problem : d.problems) io.err << "selfdoc: " << path << ": " << problem << '\n';
    // The list may hold fewer problems than were counted; 12 counted with 10 listed prints "...
    // and 2 more problems".
    if (d.problemCount > d.problems.size()) {
      io.err << "selfdoc: " << path << ": ... and " << d.problemCount - d.problems.size()
             << " more problems\n";
    }
    io.err << "selfdoc: " << path << ": damaged document; the text above is what the viewer shows\n";
    return exitDataError;
  }
  return exitOk;
}

}  // namespace

int runDumpCommand(const std::vector<std::string>& args, CommandIo& io) {
  return reportingErrors(io, [&]() { return dump(args, io); });
}

}  // namespace selfdoc
