// `selfdoc build`: a text file (or a document to re-pack) and the viewer
// binary become one document file.
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>

#include "tool/commands.h"
#include "tool/cp437_encoding.h"
#include "tool/document_check.h"
#include "tool/document_reader.h"
#include "tool/document_writer.h"
#include "tool/file_io.h"
#include "tool/html_container.h"
#include "tool/input_file.h"
#include "tool/input_limits.h"
#include "tool/output_target.h"
#include "tool/page_writer.h"
#include "tool/text_build.h"
#include "tool/text_import.h"
#include "tool/text_input.h"
#include "tool/viewer_stub.h"

namespace selfdoc {

namespace {

// Passed to parseArguments and put at the head of the messages that usage() and
// refuseDocumentStream() throw, so an error names the subcommand it came from.
constexpr const char* command = "build";
// A switched-on setting is a 16-bit word with all bits set, a switched-off one is 0.
// applySettings() writes just these two values into the trailer's flags.
constexpr int16_t optionOn = -1;
constexpr int defaultLinesPerPage = 60;
constexpr mode_t documentMode = 0755;  // where the host keeps modes
// A web page is no program.
constexpr mode_t pageMode = 0644;
// A re-packed document's pages are encoded again in batches of this many
// pages or bytes of lines, whichever comes first.
constexpr std::size_t repackBatchPages = 256;
// 4 MiB, or 4194304 bytes. The shift is done in std::size_t to match the running byte count in
// repack(). That count is tested after a page has been added, so a batch may go over by up to one
// page.
constexpr std::size_t repackBatchBytes = std::size_t{4} << 20;

// Ends at the "Viewer:" heading because runBuildCommand() puts the --target line, made from the
// target table, between this text and buildHelpEnd. The limits and defaults are typed out here as
// plain words, so a change to a constant such as defaultLinesPerPage has to be repeated in this
// text.
const char* const buildHelp =
    "Usage: selfdoc build INPUT -o OUTPUT [OPTIONS]\n"
    "\n"
    "Makes OUTPUT, a document: the viewer program with the text of INPUT\n"
    "appended. Run OUTPUT to read the text. INPUT is a text file, or - for\n"
    "standard input. When INPUT is a document already (for any target, a web\n"
    "page too), its pages are re-packed behind the viewer of --target (or\n"
    "--stub) and its settings kept unless an option below changes them.\n"
    "\n"
    "OUTPUT is written to a temporary file beside it and renamed into place,\n"
    "with mode 0755 (0644 for a web page); an existing OUTPUT stays untouched\n"
    "if anything fails.\n"
    "OUTPUT may not be INPUT or the viewer itself. Only a regular file is\n"
    "replaced: through a symbolic link the file it names gets the document and\n"
    "the link stays; a device, FIFO, socket or folder is refused.\n"
    "\n"
    "The text is read a part at a time and the document written as it goes.\n"
    "With --encoding auto a text that proves not to be UTF-8 is read again as\n"
    "code page 437: standard input or a pipe from a copy kept meanwhile (over\n"
    "4 MiB in a temporary file in $TMPDIR, else /tmp, which nothing leaves\n"
    "behind).\n"
    "\n"
    "A line wider than the 109 columns the viewer can show gets a note (see\n"
    "--wrap). An input that cannot fit in a document (more than 8190 pages, no\n"
    "line end in 16 MiB, over 2 GiB) stops early as too large.\n"
    "\n"
    "Text:\n"
    "  --encoding auto|utf-8|cp437\n"
    "                        how INPUT is read (default auto: UTF-8 when it is\n"
    "                        valid UTF-8, else code page 437). UTF-8 is converted\n"
    "                        to code page 437, the PC character set; what it\n"
    "                        lacks is transliterated: dashes to '-', curly\n"
    "                        quotes to straight ones, '…' to '...', accented\n"
    "                        letters to the base letter (a decomposed accent is\n"
    "                        composed first, so 'é' stays 'é')\n"
    "  --strict              no transliteration: only characters that code page\n"
    "                        437 has\n"
    "  --replace             write characters that have no form in code page 437\n"
    "                        as '?' (default: such a character is an error)\n"
    "  --keep-controls       keep terminal formatting as control glyphs (default:\n"
    "                        escape sequences such as colours are removed, and\n"
    "                        overstrikes, man's bold \"X\\bX\" and underline\n"
    "                        \"_\\bX\", become the plain character)\n"
    "  --lines-per-page N    lines on a page, 1 to 510 (default 60); a form feed\n"
    "                        in the text also ends a page\n"
    "  --wrap COLS           wrap lines longer than COLS (1 to 1000) at the last\n"
    "                        blank; a longer word is cut (default: no wrapping;\n"
    "                        a line that does not fit in 255 encoded bytes is\n"
    "                        an error)\n"
    "\n"
    "Settings (stored in the document):\n"
    "  --title TEXT          title, at most 35 characters (default: INPUT's\n"
    "                        file name, cut to 35; none for standard input)\n"
    "  --background TEXT     text of the menu's background pattern, at most 35\n"
    "                        characters (default: the title; \"\" for a plain\n"
    "                        background)\n"
    "  --margin N            initial print margin in columns, 1 to 255\n"
    "                        (default 1: no indent)\n"
    "  --colour-attr A, --color-attr A\n"
    "                        text colours on a colour display (default 0x1F,\n"
    "                        white on blue)\n"
    "  --mono-attr A         text attribute on a monochrome display (default\n"
    "                        0x07)\n"
    "  --pattern-attr A      colours of the background pattern (default 0x17)\n"
    "                        Attributes are 0 to 255, decimal or 0x hex: low\n"
    "                        nibble foreground, high nibble background.\n"
    "  --start-in-pager      start in the pager instead of the menu\n"
    "  --no-print            do not offer printing\n"
    "  --no-resident         do not offer the resident (TSR) mode\n"
    "  --separators          put a line of '=' between pages\n"
    "  --print, --resident, --no-start-in-pager, --no-separators\n"
    "                        the opposites (the defaults, or to change a\n"
    "                        re-packed document)\n"
    "\n"
    "Viewer:\n";

// After the line of --target, which names the targets of viewerTargets.
const char* const buildHelpEnd =
    "                        the system the document is for (default: the one\n"
    "                        selfdoc runs on): linux, dos and windows make a\n"
    "                        program; html makes a web page that shows the\n"
    "                        document in any browser, one file that loads\n"
    "                        nothing else (write it as NAME.html). The\n"
    "                        target's viewer is taken from beside selfdoc,\n"
    "                        else from ../libexec/selfdoc/ there\n"
    "  --stub PATH           the viewer to put in front instead; its kind sets\n"
    "                        the target, whatever --target says\n"
    "\n"
    "  -o, --output OUTPUT   the document to write (required)\n"
    "  -h, --help            show this help\n"
    "\n"
    "Examples:\n"
    "  selfdoc build notes.txt -o notes --title \"Release Notes\"\n"
    "  man ls | selfdoc build - -o ls-manual --lines-per-page 66\n"
    "  selfdoc build old-notes -o notes --stub build/selfdoc-viewer\n"
    "  selfdoc build notes.txt -o NOTES.EXE --target windows\n"
    "  selfdoc build notes.txt -o notes.html --target html\n"
    "\n";

// Each entry gives the long name, the short letter (0 for none) and whether a value follows. Every
// name needs its branch in parseRequest() too: the chain there has no final else, so an option
// listed here alone would be accepted and then do nothing.
const std::vector<OptionDefinition> buildOptions = {
    {"output", 'o', true},        {"encoding", 0, true},       {"replace", 0, false},
    {"strict", 0, false},         {"keep-controls", 0, false},
    {"lines-per-page", 0, true},  {"wrap", 0, true},           {"title", 0, true},
    {"background", 0, true},      {"margin", 0, true},         {"mono-attr", 0, true},
    {"colour-attr", 0, true},     {"color-attr", 0, true},     {"pattern-attr", 0, true},
    {"start-in-pager", 0, false}, {"no-start-in-pager", 0, false}, {"print", 0, false},
    {"no-print", 0, false},       {"resident", 0, false},      {"no-resident", 0, false},
    {"separators", 0, false},     {"no-separators", 0, false}, {"stub", 0, true},
    {"target", 0, true},          {"help", 'h', false},
};

// The command line as parsed. An empty optional means "not given", which is different from a given
// default: a re-packed document keeps its own setting for each empty one, while a new document
// gets the default.
struct BuildRequest {
  std::string input;
  std::string output;
  std::optional<InputEncoding> encoding;
  bool replace = false;
  bool strict = false;
  bool keepControls = false;
  // Left empty rather than set to 60, because repackedTrailer() refuses the option by its
  // presence: even --lines-per-page 60 is an error when INPUT is a document.
  std::optional<int> linesPerPage;
  std::optional<int> wrap;
  std::optional<std::string> title;       // in code page 437 once parsed
  std::optional<std::string> background;
  std::optional<int16_t> margin;
  std::optional<uint16_t> monoAttribute;
  std::optional<uint16_t> colourAttribute;
  std::optional<uint16_t> patternAttribute;
  std::optional<bool> startInPager;
  std::optional<bool> printAllowed;
  std::optional<bool> residentAllowed;
  std::optional<bool> pageSeparators;
  std::optional<std::string> stub;
  // Null stands for "no --target". takeTargetOfStub() compares this pointer with the one
  // targetOfStub() returns by address, so both have to point to the same table entry for one
  // system.
  const ViewerTarget* target = nullptr;  // --target, when given
  bool help = false;
};

// Throws instead of printing, so it can be called from any depth. Being [[noreturn]], it also lets
// parseEncoding() end on a call to it without a return value.
[[noreturn]] void usage(const std::string& what) {
  throw ToolError(exitUsage, std::string(command) + ": " + what + " (" + helpHint(command) + ")");
}

// The match is exact, with a few spellings listed for each encoding: "utf8" and "UTF-8" are taken,
// but "UTF8" is an error.
InputEncoding parseEncoding(const std::string& text) {
  if (text == "auto") return InputEncoding::automatic;
  if (text == "utf-8" || text == "utf8" || text == "UTF-8") return InputEncoding::utf8;
  if (text == "cp437" || text == "CP437" || text == "437") return InputEncoding::cp437;
  usage("--encoding: '" + text + "' is not auto, utf-8 or cp437");
}

// Does not return null: an unknown name ends in usage(). That keeps a null BuildRequest::target
// free to mean that the option was absent.
const ViewerTarget* parseTarget(const std::string& text) {
  const ViewerTarget* target = findViewerTarget(text);
  if (target == nullptr) usage("--target: '" + text + "' is not one of " + viewerTargetNames());
  return target;
}

// The range check comes before the cast, so the high byte of the 16-bit word is 0. For example
// 0x1F has background nibble 1 and foreground nibble 15.
uint16_t parseAttribute(const std::string& option, const std::string& text) {
  return static_cast<uint16_t>(parseNumberOption(option, text, 0, 255));
}

// A text option in code page 437, at most `width` characters.
std::string fieldText(const std::string& option, const std::string& text, const BuildRequest& r,
                      std::size_t width) {
  std::string out;
  char32_t bad = 0;
  // Both flags come from the whole request, so this may run only after all arguments are parsed.
  // On failure `bad` holds the character to be named in the message.
  if (!argumentToCp437(text, r.replace, !r.strict, out, bad)) {
    char code[16];
    // At least four hex digits, more when the code point needs them: U+4E2D, U+1F600. The longest
    // possible text, "U+" with eight digits, is 11 bytes with its terminator and fits the 16.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad));
    usage("--" + option + ": character " + code +
          " has no code page 437 equivalent (use --replace to write it as '?')");
  }
  // Measured after the conversion, where a character is one byte: 35 box-drawing characters fit
  // although they are 105 bytes of UTF-8. A transliteration that grows counts in full, so '…'
  // written as '...' takes three places.
  if (out.size() > width) {
    usage("--" + option + " is " + std::to_string(out.size()) + " characters long; at most " +
          std::to_string(width) + " fit");
  }
  return out;
}

// Works in two steps: the loop collects the options in any order, then the checks that need the
// complete command line run. Values with a range or a fixed set of names are already judged inside
// the loop, so they are reported first.
BuildRequest parseRequest(const std::vector<std::string>& args) {
  BuildRequest r;
  std::vector<std::string> operands;
  // A later argument overwrites an earlier one, so "--no-print --print" leaves printing on. Of
  // each pair of opposites, the comparison with the positive name yields the value.
  for (const ParsedArgument& a : parseArguments(command, args, buildOptions)) {
    const std::string& n = a.name;
    if (a.isOperand()) operands.push_back(a.value);
    else if (n == "help") r.help = true;
    else if (n == "output") r.output = a.value;
    else if (n == "encoding") r.encoding = parseEncoding(a.value);
    else if (n == "replace") r.replace = true;
    else if (n == "strict") r.strict = true;
    else if (n == "keep-controls") r.keepControls = true;
    else if (n == "lines-per-page") r.linesPerPage = static_cast<int>(parseNumberOption(n, a.value, 1, maxLinesPerPage));
    else if (n == "wrap") r.wrap = static_cast<int>(parseNumberOption(n, a.value, 1, 1000));
    else if (n == "title") r.title = a.value;
    else if (n == "background") r.background = a.value;
    else if (n == "margin") r.margin = static_cast<int16_t>(parseNumberOption(n, a.value, 1, 255));
    else if (n == "mono-attr") r.monoAttribute = parseAttribute(n, a.value);
    else if (n == "colour-attr" || n == "color-attr") r.colourAttribute = parseAttribute(n, a.value);
    else if (n == "pattern-attr") r.patternAttribute = parseAttribute(n, a.value);
    else if (n == "start-in-pager" || n == "no-start-in-pager") r.startInPager = n == "start-in-pager";
    else if (n == "print" || n == "no-print") r.printAllowed = n == "print";
    else if (n == "resident" || n == "no-resident") r.residentAllowed = n == "resident";
    else if (n == "separators" || n == "no-separators") r.pageSeparators = n == "separators";
    else if (n == "stub") r.stub = a.value;
    else if (n == "target") r.target = parseTarget(a.value);
  }
  // Leaves before the operand checks, so that --help works without INPUT and OUTPUT. A bad option
  // value on the same line has already thrown in the loop.
  if (r.help) return r;
  // Checked here, so that a bad title is reported before any file is read.
  if (r.title) r.title = fieldText("title", *r.title, r, sizeof DocumentTrailer::title);
  // Converted only when given. An empty optional later tells build() to repeat the title, whereas
  // --background "" is a given, empty text and suppresses that copy.
  if (r.background) {
    r.background = fieldText("background", *r.background, r, sizeof DocumentTrailer::backgroundText);
  }
  if (operands.empty()) usage("no INPUT given");
  if (operands.size() > 1) usage("one INPUT only, got '" + operands[0] + "' and '" + operands[1] + "'");
  r.input = operands[0];
  // Catches a missing -o as well as an empty value such as -o "", since both leave the string
  // empty.
  if (r.output.empty()) usage("no OUTPUT given (-o OUTPUT)");
  if (r.output == "-") usage("OUTPUT must be a file: a document is a program, not a stream");
  return r;
}

// "docs/notes.txt" gives "notes.txt", a path without a separator comes back whole, and one that
// ends in a separator gives an empty string.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of(pathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The viewer a document starts with: the --stub file or the target's stub
// found beside us, and the target it is for.
struct Stub {
  std::string path;
  // The complete viewer, held in memory. DocumentOutput puts it at the front of a program, or
  // splits it as a page template for the web target.
  std::string bytes;
  // readStub() sets this before anything else, and it has to be set before isPage() is called,
  // which follows it without a check.
  const ViewerTarget* target = nullptr;
  bool isPage() const { return target->name == "html"; }
};

// The target without --stub: --target's, else the system the tool runs on.
const ViewerTarget& requestedTarget(const BuildRequest& r, const CommandIo& io) {
  if (r.target != nullptr) return *r.target;
  const ViewerTarget* host = findViewerTarget(io.defaultTarget);
  // A default target that the table does not know falls back to the table's first entry, so the
  // caller gets a valid reference in either case.
  return host != nullptr ? *host : viewerTargets().front();
}

// Asks findViewerStub() for the path and has it record the places it tried. An empty path means
// that none had the viewer; the error then lists those places, how to get the viewer and the
// --stub way round it.
std::string findStub(const ViewerTarget& target, const CommandIo& io) {
  std::vector<std::string> looked;
  std::string path = findViewerStub(io.selfPath, target, looked);
  if (path.empty()) {
    std::string places;
    // Joins the places with ", " and puts no separator before the first, for which `places` is
    // still empty.
    for (const std::string& place : looked) places += (places.empty() ? "" : ", ") + place;
    throw ToolError(exitNoInput, "cannot find the " + std::string(target.platform) + " viewer " +
                                     std::string(target.stubFile) + " (looked for " + places + "); " +
                                     std::string(target.howToGet) + ", or name a viewer with --stub PATH");
  }
  return path;
}

// A viewer named with --stub is for what it is: its kind wins over
// --target, and a stub for another system than --target named is worth a
// word. One of no kind known is taken for the target asked for.
void takeTargetOfStub(const BuildRequest& r, Stub& stub, std::ostream& err) {
  // The head of the viewer is enough to tell its kind. A viewer shorter than stubHeadSize is no
  // problem: substr(0, n) then gives all of it.
  const ViewerTarget* kind = targetOfStub(std::string_view(stub.bytes).substr(0, stubHeadSize));
  if (kind == nullptr) return;
  // The note needs an explicit --target that differs. With --stub alone the viewer's kind is taken
  // without a word, since nobody asked for another system.
  if (r.target != nullptr && kind != r.target) {
    err << "selfdoc: note: --stub " << stub.path << " is a " << kind->platform << " viewer, not a "
        << r.target->platform << " one; the document is made for " << kind->platform << '\n';
  }
  stub.target = kind;
}

// The target is settled first because findStub() picks the file by it. For a viewer named with
// --stub the direction turns round afterwards, and the bytes read decide the target.
Stub readStub(const BuildRequest& r, const CommandIo& io) {
  Stub stub;
  stub.target = &requestedTarget(r, io);
  stub.path = r.stub ? *r.stub : findStub(*stub.target, io);
  const InputBytes input = readWholeInput(stub.path, io.in);
  // A copy that outlives this function: `input` is a local object and the view into it ends with
  // it.
  stub.bytes = std::string(input.view());
  // The viewer is copied to the front as it is, so one that already carries a document would drag
  // the old pages along in front of the new ones.
  if (endsInDocumentTrailer(stub.bytes)) {
    throw ToolError(exitDataError, stub.path + ": this viewer is a document already; give the plain "
                                               "viewer binary (--stub PATH)");
  }
  if (r.stub) takeTargetOfStub(r, stub, io.err);
  return stub;
}

// The web viewer's page, split where the document goes.
HtmlTemplate pageTemplate(const Stub& stub) {
  HtmlTemplate page;
  std::string error;
  if (!splitHtmlTemplate(stub.bytes, page, error)) {
    throw ToolError(exitDataError, stub.path + ": not the web viewer's page: " + error);
  }
  return page;
}

// A document comes through standard input or a pipe: it is re-packed from
// a regular file, which can be read as a document (its index first).
[[noreturn]] void refuseDocumentStream(const BuildRequest& r) {
  // Two cases: standard input, or a named INPUT that is not a regular file, such as a FIFO.
  // isDocumentFile() does not open the latter, so the document in it shows up only when build()
  // reads the stream as text.
  if (r.input == "-") {
    throw ToolError(exitUsage, std::string(command) +
                                   ": standard input holds a document; re-pack it from a file");
  }
  throw ToolError(exitUsage, std::string(command) + ": " + r.input +
                                 " holds a document; re-pack it from a regular file");
}

// INPUT is a document: its trailer, once the document is known to be sound.
DocumentTrailer repackedTrailer(const BuildRequest& r) {
  // --replace and --strict are missing from this list on purpose: they still govern the conversion
  // of --title and --background, which may be changed on a re-packed document.
  if (r.encoding || r.linesPerPage || r.wrap || r.keepControls) {
    usage("INPUT is a document: its pages are kept as they are, so --encoding, --lines-per-page, "
          "--wrap and --keep-controls do not apply");
  }
  const DocumentCheck checked = checkDocument(r.input);
  // Looked at before valid(), because a file that could not be read to the end says nothing about
  // the document: that is an I/O error, not a damaged document.
  if (checked.readFailed) throw ToolError(exitIoError, r.input + ": " + checked.readError);
  if (!checked.valid()) {
    // The list may be empty even though the document is not valid, and front() on an empty vector
    // is undefined, hence the substitute word.
    std::string first = checked.problems.empty() ? "unreadable" : checked.problems.front();
    throw ToolError(exitDataError, r.input + ": a damaged document (" +
                                       std::to_string(checked.problemCount) +
                                       (checked.problemCount == 1 ? " problem, the first: " : " problems, the first: ") +
                                       first + "); see 'selfdoc info " + r.input + "'");
  }
  return checked.trailer;
}

// The name shown in messages about the text, such as "<stdin>:2:4: ...", where a bare "-" would be
// hard to read.
std::string inputName(const BuildRequest& r) { return r.input == "-" ? "<stdin>" : r.input; }

// Whether the file INPUT names ends in a document trailer: then it is
// re-packed from the file itself, and its bytes need not be read here.
bool isDocumentFile(const std::string& path) {
  // Only a regular file is opened here: opening a FIFO would wait for its
  // writer, and closing it again would cost that writer its reader.
  if (!isRegularFile(path)) return false;
  InputFile file(path, false);
  char tail[trailerSize];
  // The order of the tests matters. The kind is asked again on the opened file, since the path may
  // have changed after the check above, and the size has to be known to reach trailerSize before
  // trailerSize is subtracted from it.
  return file.isOpen() && file.kind() == InputFile::Kind::regular && file.size() >= trailerSize &&
         file.readAt(file.size() - trailerSize, tail, sizeof tail) &&
         endsInDocumentTrailer(std::string_view(tail, sizeof tail));
}

// Whether INPUT is a web page that carries a document.
bool isDocumentPage(const std::string& path) {
  // Keeps a FIFO from being opened, for the reason given in isDocumentFile().
  if (!isRegularFile(path)) return false;
  HtmlDocument document;
  std::string error;
  // The error text is dropped: a page that does not load as a document is treated as text input,
  // so an ordinary HTML file can be built into a document too.
  return loadHtmlDocument(path, document, error);
}

// Lines the pager cannot show whole: named in a note, with the way out.
void noteWideLines(const TextBuild& text, std::ostream& err) {
  // The advice names the widest visible line and not the widest line found: wrapping a 300-column
  // line at 150 would still leave two lines too wide to show.
  const std::size_t wide = text.wideLines;
  if (wide == 0) return;
  err << "selfdoc: note: " << wide << (wide == 1 ? " line is" : " lines are") << " wider than the "
      << widestVisibleLine << " columns the viewer can show (the widest, " << text.widest << " columns, is line "
      << text.widestLine << " of page " << text.widestPage << "); to see all of "
      << (wide == 1 ? "it" : "them") << ", build with --wrap " << widestVisibleLine << '\n';
}

// Writes just the settings that were given over whatever `t` holds. That lets one function serve
// both callers: build() starts from defaultTrailer(), repack() from the old document's trailer.
void applySettings(const BuildRequest& r, DocumentTrailer& t) {
  if (r.title) setTrailerText(t.title, sizeof t.title, *r.title);
  if (r.background) setTrailerText(t.backgroundText, sizeof t.backgroundText, *r.background);
  if (r.margin) t.printMargin = *r.margin;
  if (r.monoAttribute) t.monoAttribute = *r.monoAttribute;
  if (r.colourAttribute) t.colourAttribute = *r.colourAttribute;
  if (r.patternAttribute) t.patternAttribute = *r.patternAttribute;
  // int16_t{0} keeps the result a 16-bit word; with a plain 0 both arms would be promoted to int
  // and narrowed again at each assignment.
  auto word = [](bool on) { return on ? optionOn : int16_t{0}; };
  if (r.startInPager) t.startInPager = word(*r.startInPager);
  if (r.printAllowed) t.printAllowed = word(*r.printAllowed);
  if (r.residentAllowed) t.residentAllowed = word(*r.residentAllowed);
  if (r.pageSeparators) t.pageSeparators = word(*r.pageSeparators);
  // Cleared without a condition, so a re-packed document does not carry over what its old trailer
  // had in these words.
  t.reserved1 = 0;
  t.reserved2 = 0;
}

// Singular for exactly one, plural for the rest, zero included: "1 overstrike", "0 control
// sequences".
std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the import changed in the text, as notes on standard error: the
// document reads differently from the input there.
void reportImport(const ImportCounts& text, std::ostream& err) {
  if (text.transliteratedCharacters > 0) {
    err << "selfdoc: note: " << counted(text.transliteratedCharacters, "character", "characters")
        << " that code page 437 lacks transliterated (such as dashes to '-'); --strict refuses them\n";
  }
  if (text.replacedCharacters > 0) {
    err << "selfdoc: note: " << counted(text.replacedCharacters, "character", "characters")
        << " without a code page 437 equivalent written as '?'\n";
  }
  // Either count brings the note, and the note then names both, so one of them may read 0.
  if (text.removedSequences > 0 || text.overstrikes > 0) {
    err << "selfdoc: note: terminal formatting taken out: "
        << counted(text.removedSequences, "control sequence", "control sequences") << ", "
        << counted(text.overstrikes, "overstrike", "overstrikes") << "; --keep-controls keeps it\n";
  }
}

// dosFileName() pads the name with blanks, as in "NOTES.EXE   ", and the field takes it without a
// terminator. The copy reads the full width of the field, so the name must be at least that long.
void setExeName(const BuildRequest& r, DocumentTrailer& t) {
  const std::string exeName = dosFileName(r.output);
  std::memcpy(t.exeFileName, exeName.data(), sizeof t.exeFileName);
}

// Where the document goes: OUTPUT as it is, or for the web viewer the page
// that carries it (html_container.h), whose text up to the payload stands
// for the stub.
class DocumentOutput {
 public:
  // Opens the output for both kinds. An OUTPUT that exists is left alone until commit(), and if an
  // exception destroys this object before that, nothing is put in place.
  DocumentOutput(const std::string& path, const Stub& stub) : file_(path) {
    if (stub.isPage()) {
      page_ = pageTemplate(stub);
      // page_ has to be filled before the sink is built from it, and the sink writes on into
      // file_. All three live in this object, so the references hold as long as it does.
      pageSink_.emplace(*page_, file_);
      front_ = htmlStub(*page_);
    } else {
      front_ = stub.bytes;
    }
  }
  // The cast gives both arms of the conditional one type, the common base. The reference is valid
  // while this object lives.
  ByteSink& sink() { return pageSink_ ? static_cast<ByteSink&>(*pageSink_) : file_; }
  // What the document starts with, in place of the stub.
  const std::string& front() const { return front_; }
  void commit() {
    // Has to come before the commit: once file_ is put in place, the page could no longer be
    // completed.
    if (pageSink_) pageSink_->finish();  // a failed write shows at the commit
    file_.commit(pageSink_ ? pageMode : documentMode);
  }

 private:
  // Declared before pageSink_ and so destroyed after it, since the sink refers to this file.
  AtomicFile file_;
  std::optional<HtmlTemplate> page_;
  std::optional<HtmlPageSink> pageSink_;
  std::string front_;
};

// INPUT is a document: its pages behind the viewer, with its settings but
// for those given. The pages are read and written again a batch at a time,
// so that a large document is not held whole.
int repack(const BuildRequest& r, const Stub& stub) {
  // The whole document is checked before DocumentOutput exists, so a damaged INPUT is refused
  // before any output is begun.
  DocumentTrailer t = repackedTrailer(r);
  applySettings(r, t);
  // The name follows the new OUTPUT, not the old document's name, so it is set anew on each
  // re-pack.
  setExeName(r, t);
  DocumentOutput output(r.output, stub);
  PageWriter writer(output.sink(), output.front(), t);
  writer.start();
  std::vector<std::vector<std::string>> batch;
  std::size_t batchBytes = 0;
  std::string error;
  const bool read = readDocumentPages(
      r.input, 1, t.pageCount,
      [&](int32_t, const std::vector<std::string>& lines) {
        batch.push_back(lines);
        // The size of the string object is counted along with the text, so that pages of empty
        // lines weigh something too: at 32 bytes a string, 510 empty lines add 16320.
        for (const std::string& line : lines) batchBytes += line.size() + sizeof(std::string);
        // Whichever limit is reached first empties the batch. With short pages, 1500 of them go
        // out as five batches of 256, and the last 220 remain for the call after the loop.
        if (batchBytes >= repackBatchBytes || batch.size() >= repackBatchPages) {
          writer.addPages(batch);
          batch.clear();
          batchBytes = 0;
        }
      },
      error);
  if (!read) throw ToolError(exitDataError, r.input + ": " + error);
  // The remainder that reached neither limit. It is empty when the last page read had just filled
  // a batch, for example after page 512.
  writer.addPages(batch);
  const PageWriter::Outcome written = writer.finish();
  if (!written.error.empty()) throw ToolError(exitDataError, r.input + ": " + written.error);
  // Reached only when reading and writing both succeeded; each failure above throws first and
  // leaves an existing OUTPUT in place.
  output.commit();
  return exitOk;
}

// Runs from the cheap refusals to the expensive work: clashes between the paths, the viewer, the
// kind of OUTPUT, then INPUT itself. A document goes to repack(); everything else is imported as
// text.
int build(const BuildRequest& r, CommandIo& io) {
  // Standard input can be the output file as well, as in "selfdoc build - -o notes.txt <
  // notes.txt", so it gets a test of its own.
  if (r.input == "-" ? isStandardInput(r.output) : sameFile(r.input, r.output)) {
    usage("OUTPUT '" + r.output + "' is the INPUT file; write the document somewhere else");
  }
  const Stub stub = readStub(r, io);
  if (sameFile(stub.path, r.output)) {
    usage("OUTPUT '" + r.output + "' is the viewer binary itself; write the document somewhere else");
  }

  // Refused before anything is read, and checked again when the document is
  // put in place.
  replaceableFile(r.output);

  // Standard input is left out because these tests need a path they can open again. The trailer
  // test reads only the end of the file and so comes before the one that loads a whole web page.
  if (r.input != "-" && (isDocumentFile(r.input) || isDocumentPage(r.input))) return repack(r, stub);

  ImportOptions options;
  options.encoding = r.encoding.value_or(InputEncoding::automatic);
  options.replaceUnmappable = r.replace;
  options.transliterate = !r.strict;
  options.removeControls = !r.keepControls;
  options.linesPerPage = r.linesPerPage.value_or(defaultLinesPerPage);
  // 0 means no wrapping. It cannot clash with a given value, since --wrap starts at 1.
  options.wrapColumns = r.wrap.value_or(0);
  options.sourceName = inputName(r);

  DocumentTrailer t = defaultTrailer();
  // The cast loses nothing: parseRequest() has capped the number at maxLinesPerPage.
  t.linesPerPage = static_cast<int16_t>(options.linesPerPage);
  if (r.input != "-") {
    std::string title;
    char32_t ignored = 0;
    // Replacement is forced on and the result ignored: a file name with characters outside code
    // page 437 gets '?' in the title and does not fail the build, unlike a --title given by the
    // user.
    argumentToCp437(baseName(r.input), true, !r.strict, title, ignored);
    setTrailerText(t.title, sizeof t.title, title);
  }
  // Must follow the title taken from the file name, which --title overrides, and precede the copy
  // into the background, which has to repeat the final title.
  applySettings(r, t);
  // The background pattern repeats the title unless it was given.
  if (!r.background) std::memcpy(t.backgroundText, t.title, sizeof t.title);
  setExeName(r, t);

  TextInputOptions inputOptions;
  // The automatic encoding may read the text a second time.
  inputOptions.twice = options.encoding == InputEncoding::automatic;
  inputOptions.sourceName = options.sourceName;
  // Opened before the output, so a missing INPUT is reported before any output file is begun.
  const std::unique_ptr<TextInput> input = openTextInput(r.input, io.in, inputOptions);
  DocumentOutput output(r.output, stub);
  TextBuildOptions streaming;
  streaming.import = options;
  const TextBuild built = buildTextDocument(*input, output.front(), t, streaming, output.sink());
  // Asked first, because a document read as text may produce text errors as well, and those would
  // hide the real reason.
  if (built.holdsDocument) refuseDocumentStream(r);
  if (!built.importError.empty()) throw ToolError(exitDataError, built.importError);
  if (!built.documentError.empty()) throw ToolError(exitDataError, r.input + ": " + built.documentError);
  output.commit();
  // The notes come after the commit, so they speak of a document that is in place; a failed build
  // shows its error without them.
  reportImport(built, io.err);
  noteWideLines(built, io.err);
  return exitOk;
}

}  // namespace

// The body throws ToolError for whatever goes wrong, and reportingErrors() turns that into the
// message and the exit code.
int runBuildCommand(const std::vector<std::string>& args, CommandIo& io) {
  return reportingErrors(io, [&]() {
    const BuildRequest request = parseRequest(args);
    if (request.help) {
      io.out << buildHelp << "  --target " << viewerTargetNames("|") << '\n' << buildHelpEnd << exitCodeHelp;
      // A lambda without a declared return type needs the same type in all its returns, and
      // build() returns int.
      return static_cast<int>(exitOk);
    }
    return build(request, io);
  });
}

}  // namespace selfdoc
