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
#include "tool/input_file.h"
#include "tool/input_limits.h"
#include "tool/output_target.h"
#include "tool/text_import.h"
#include "tool/viewer_stub.h"

namespace selfdoc {

namespace {

constexpr const char* command = "build";
constexpr int16_t optionOn = -1;
constexpr int defaultLinesPerPage = 60;
constexpr mode_t documentMode = 0755;  // where the host keeps modes
// The pager scrolls sideways up to offset 30 and then shows characters 31 to
// 109 of a line: the rest of a wider line is never on the screen.
constexpr std::size_t widestVisibleLine = 109;

const char* const buildHelp =
    "Usage: selfdoc build INPUT -o OUTPUT [OPTIONS]\n"
    "\n"
    "Makes OUTPUT, a document: the viewer program with the text of INPUT\n"
    "appended. Run OUTPUT to read the text. INPUT is a text file, or - for\n"
    "standard input. When INPUT is a document already, its pages are re-packed\n"
    "behind the current viewer (or --stub) and its settings kept unless an\n"
    "option below changes them.\n"
    "\n"
    "OUTPUT is written to a temporary file beside it and renamed into place,\n"
    "with mode 0755; an existing OUTPUT stays untouched if anything fails.\n"
    "OUTPUT may not be INPUT or the viewer itself. Only a regular file is\n"
    "replaced: through a symbolic link the file it names gets the document and\n"
    "the link stays; a device, FIFO, socket or folder is refused.\n"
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
    "                        selfdoc runs on); its viewer is taken from beside\n"
    "                        selfdoc, else from ../libexec/selfdoc/ there\n"
    "  --stub PATH           the viewer binary to put in front, whatever\n"
    "                        --target says\n"
    "\n"
    "  -o, --output OUTPUT   the document to write (required)\n"
    "  -h, --help            show this help\n"
    "\n"
    "Examples:\n"
    "  selfdoc build notes.txt -o notes --title \"Release Notes\"\n"
    "  man ls | selfdoc build - -o ls-manual --lines-per-page 66\n"
    "  selfdoc build old-notes -o notes --stub build/selfdoc-viewer\n"
    "  selfdoc build notes.txt -o NOTES.EXE --target windows\n"
    "\n";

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

struct BuildRequest {
  std::string input;
  std::string output;
  std::optional<InputEncoding> encoding;
  bool replace = false;
  bool strict = false;
  bool keepControls = false;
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
  const ViewerTarget* target = nullptr;  // --target, when given
  bool help = false;
};

[[noreturn]] void usage(const std::string& what) {
  throw ToolError(exitUsage, std::string(command) + ": " + what + " (" + helpHint(command) + ")");
}

InputEncoding parseEncoding(const std::string& text) {
  if (text == "auto") return InputEncoding::automatic;
  if (text == "utf-8" || text == "utf8" || text == "UTF-8") return InputEncoding::utf8;
  if (text == "cp437" || text == "CP437" || text == "437") return InputEncoding::cp437;
  usage("--encoding: '" + text + "' is not auto, utf-8 or cp437");
}

const ViewerTarget* parseTarget(const std::string& text) {
  const ViewerTarget* target = findViewerTarget(text);
  if (target == nullptr) usage("--target: '" + text + "' is not one of " + viewerTargetNames());
  return target;
}

uint16_t parseAttribute(const std::string& option, const std::string& text) {
  return static_cast<uint16_t>(parseNumberOption(option, text, 0, 255));
}

// A text option in code page 437, at most `width` characters.
std::string fieldText(const std::string& option, const std::string& text, const BuildRequest& r,
                      std::size_t width) {
  std::string out;
  char32_t bad = 0;
  if (!argumentToCp437(text, r.replace, !r.strict, out, bad)) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad));
    usage("--" + option + ": character " + code +
          " has no code page 437 equivalent (use --replace to write it as '?')");
  }
  if (out.size() > width) {
    usage("--" + option + " is " + std::to_string(out.size()) + " characters long; at most " +
          std::to_string(width) + " fit");
  }
  return out;
}

BuildRequest parseRequest(const std::vector<std::string>& args) {
  BuildRequest r;
  std::vector<std::string> operands;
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
  if (r.help) return r;
  // Checked here, so that a bad title is reported before any file is read.
  if (r.title) r.title = fieldText("title", *r.title, r, sizeof DocumentTrailer::title);
  if (r.background) {
    r.background = fieldText("background", *r.background, r, sizeof DocumentTrailer::backgroundText);
  }
  if (operands.empty()) usage("no INPUT given");
  if (operands.size() > 1) usage("one INPUT only, got '" + operands[0] + "' and '" + operands[1] + "'");
  r.input = operands[0];
  if (r.output.empty()) usage("no OUTPUT given (-o OUTPUT)");
  if (r.output == "-") usage("OUTPUT must be a file: a document is a program, not a stream");
  return r;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of(pathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The stub of the target: --target's, else the platform the tool runs on.
const ViewerTarget& requestedTarget(const BuildRequest& r, const CommandIo& io) {
  if (r.target != nullptr) return *r.target;
  const ViewerTarget* host = findViewerTarget(io.defaultTarget);
  return host != nullptr ? *host : viewerTargets().front();
}

std::string findStub(const ViewerTarget& target, const CommandIo& io) {
  std::vector<std::string> looked;
  std::string path = findViewerStub(io.selfPath, target, looked);
  if (path.empty()) {
    std::string places;
    for (const std::string& place : looked) places += (places.empty() ? "" : ", ") + place;
    throw ToolError(exitNoInput, "cannot find the " + std::string(target.platform) + " viewer " +
                                     std::string(target.stubFile) + " (looked for " + places + "); " +
                                     std::string(target.howToGet) + ", or name a viewer with --stub PATH");
  }
  return path;
}

// --stub wins over --target; a stub for another system than --target named
// is worth a word.
void noteOtherPlatform(const BuildRequest& r, std::string_view stub, std::ostream& err) {
  if (r.target == nullptr) return;
  const ViewerTarget* found = recogniseStub(stub.substr(0, stubHeadSize));
  if (found == nullptr || found == r.target) return;
  err << "selfdoc: note: --stub " << *r.stub << " is a " << found->platform << " viewer, not a "
      << r.target->platform << " one; the document is made for " << found->platform << '\n';
}

// The viewer binary's bytes: the --stub file or the target's.
std::string readStub(const BuildRequest& r, const CommandIo& io, std::string& path) {
  path = r.stub ? *r.stub : findStub(requestedTarget(r, io), io);
  const InputBytes input = readWholeInput(path, io.in);
  std::string bytes(input.view());
  if (endsInDocumentTrailer(bytes)) {
    throw ToolError(exitDataError, path + ": this viewer is a document already; give the plain "
                                          "viewer binary (--stub PATH)");
  }
  if (r.stub) noteOtherPlatform(r, bytes, io.err);
  return bytes;
}

std::vector<std::vector<std::string>> repackedPages(const BuildRequest& r, DocumentTrailer& trailer) {
  if (r.input == "-") {
    throw ToolError(exitUsage, std::string(command) +
                                   ": standard input holds a document; re-pack it from a file");
  }
  if (r.encoding || r.linesPerPage || r.wrap || r.keepControls) {
    usage("INPUT is a document: its pages are kept as they are, so --encoding, --lines-per-page, "
          "--wrap and --keep-controls do not apply");
  }
  const DocumentCheck checked = checkDocument(r.input);
  if (checked.readFailed) throw ToolError(exitIoError, r.input + ": " + checked.readError);
  if (!checked.valid()) {
    std::string first = checked.problems.empty() ? "unreadable" : checked.problems.front();
    throw ToolError(exitDataError, r.input + ": a damaged document (" +
                                       std::to_string(checked.problemCount) +
                                       (checked.problemCount == 1 ? " problem, the first: " : " problems, the first: ") +
                                       first + "); see 'selfdoc info " + r.input + "'");
  }
  trailer = checked.trailer;
  std::vector<std::vector<std::string>> pages;
  std::string error;
  const bool read = readDocumentPages(
      r.input, 1, trailer.pageCount,
      [&pages](int32_t, const std::vector<std::string>& lines) { pages.push_back(lines); }, error);
  if (!read) throw ToolError(exitDataError, r.input + ": " + error);
  return pages;
}

std::string inputName(const BuildRequest& r) { return r.input == "-" ? "<stdin>" : r.input; }

// Whether the file INPUT names ends in a document trailer: then it is
// re-packed from the file itself, and its bytes need not be read here.
bool isDocumentFile(const std::string& path) {
  // Only a regular file is opened here: opening a FIFO would wait for its
  // writer, and closing it again would cost that writer its reader.
  if (!isRegularFile(path)) return false;
  InputFile file(path, false);
  char tail[trailerSize];
  return file.isOpen() && file.kind() == InputFile::Kind::regular && file.size() >= trailerSize &&
         file.readAt(file.size() - trailerSize, tail, sizeof tail) &&
         endsInDocumentTrailer(std::string_view(tail, sizeof tail));
}

// A text is read with the limits of what a document can hold, so that an
// endless or huge input stops early.
InputBytes readTextInput(const BuildRequest& r, CommandIo& io) {
  TextInputLimits limits(inputName(r), r.linesPerPage.value_or(defaultLinesPerPage));
  return readWholeInput(r.input, io.in, &limits);
}

// Lines the pager cannot show whole: named in a note, with the way out.
void noteWideLines(const ImportedText& text, std::ostream& err) {
  std::size_t wide = 0;
  std::size_t widest = 0;
  std::size_t widestPage = 0;
  std::size_t widestLine = 0;
  for (std::size_t p = 0; p < text.pageCount(); ++p) {
    for (std::size_t k = 0; k < text.lineCount(p); ++k) {
      const std::size_t width = text.line(p, k).size();
      if (width <= widestVisibleLine) continue;
      ++wide;
      if (width > widest) {
        widest = width;
        widestPage = p + 1;
        widestLine = k + 1;
      }
    }
  }
  if (wide == 0) return;
  err << "selfdoc: note: " << wide << (wide == 1 ? " line is" : " lines are") << " wider than the "
      << widestVisibleLine << " columns the viewer can show (the widest, " << widest << " columns, is line "
      << widestLine << " of page " << widestPage << "); to see all of "
      << (wide == 1 ? "it" : "them") << ", build with --wrap " << widestVisibleLine << '\n';
}

void applySettings(const BuildRequest& r, DocumentTrailer& t) {
  if (r.title) setTrailerText(t.title, sizeof t.title, *r.title);
  if (r.background) setTrailerText(t.backgroundText, sizeof t.backgroundText, *r.background);
  if (r.margin) t.printMargin = *r.margin;
  if (r.monoAttribute) t.monoAttribute = *r.monoAttribute;
  if (r.colourAttribute) t.colourAttribute = *r.colourAttribute;
  if (r.patternAttribute) t.patternAttribute = *r.patternAttribute;
  auto word = [](bool on) { return on ? optionOn : int16_t{0}; };
  if (r.startInPager) t.startInPager = word(*r.startInPager);
  if (r.printAllowed) t.printAllowed = word(*r.printAllowed);
  if (r.residentAllowed) t.residentAllowed = word(*r.residentAllowed);
  if (r.pageSeparators) t.pageSeparators = word(*r.pageSeparators);
  t.reserved1 = 0;
  t.reserved2 = 0;
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the import changed in the text, as notes on standard error: the
// document reads differently from the input there.
void reportImport(const ImportedText& text, std::ostream& err) {
  if (text.transliteratedCharacters > 0) {
    err << "selfdoc: note: " << counted(text.transliteratedCharacters, "character", "characters")
        << " that code page 437 lacks transliterated (such as dashes to '-'); --strict refuses them\n";
  }
  if (text.replacedCharacters > 0) {
    err << "selfdoc: note: " << counted(text.replacedCharacters, "character", "characters")
        << " without a code page 437 equivalent written as '?'\n";
  }
  if (text.removedSequences > 0 || text.overstrikes > 0) {
    err << "selfdoc: note: terminal formatting taken out: "
        << counted(text.removedSequences, "control sequence", "control sequences") << ", "
        << counted(text.overstrikes, "overstrike", "overstrikes") << "; --keep-controls keeps it\n";
  }
}

int build(const BuildRequest& r, CommandIo& io) {
  if (r.input == "-" ? isStandardInput(r.output) : sameFile(r.input, r.output)) {
    usage("OUTPUT '" + r.output + "' is the INPUT file; write the document somewhere else");
  }
  std::string stubPath;
  const std::string stub = readStub(r, io, stubPath);
  if (sameFile(stubPath, r.output)) {
    usage("OUTPUT '" + r.output + "' is the viewer binary itself; write the document somewhere else");
  }

  // Refused before anything is read, and checked again when the document is
  // put in place.
  replaceableFile(r.output);

  const bool documentFile = r.input != "-" && isDocumentFile(r.input);
  const InputBytes inputBytes = documentFile ? InputBytes() : readTextInput(r, io);
  const std::string_view input = inputBytes.view();
  DocumentContent repacked;
  std::optional<ImportedText> text;
  DocumentTrailer t;
  if (documentFile || endsInDocumentTrailer(input)) {
    repacked.pages = repackedPages(r, t);
    applySettings(r, t);
  } else {
    ImportOptions options;
    options.encoding = r.encoding.value_or(InputEncoding::automatic);
    options.replaceUnmappable = r.replace;
    options.transliterate = !r.strict;
    options.removeControls = !r.keepControls;
    options.linesPerPage = r.linesPerPage.value_or(defaultLinesPerPage);
    options.wrapColumns = r.wrap.value_or(0);
    options.sourceName = inputName(r);
    text = importText(input, options);

    t = defaultTrailer();
    t.linesPerPage = static_cast<int16_t>(options.linesPerPage);
    if (r.input != "-") {
      std::string title;
      char32_t ignored = 0;
      argumentToCp437(baseName(r.input), true, !r.strict, title, ignored);
      setTrailerText(t.title, sizeof t.title, title);
    }
    applySettings(r, t);
    // The background pattern repeats the title unless it was given.
    if (!r.background) std::memcpy(t.backgroundText, t.title, sizeof t.title);
  }
  const std::string exeName = dosFileName(r.output);
  std::memcpy(t.exeFileName, exeName.data(), sizeof t.exeFileName);

  WrittenDocument written;
  if (text) {
    written = writeDocument(stub, t, *text);
  } else {
    repacked.trailer = t;
    written = writeDocument(stub, repacked);
  }
  if (!written.ok()) throw ToolError(exitDataError, r.input + ": " + written.error);
  writeFileAtomically(r.output, std::vector<std::string_view>(written.parts.begin(), written.parts.end()),
                      documentMode);
  if (text) {
    reportImport(*text, io.err);
    noteWideLines(*text, io.err);
  }
  return exitOk;
}

}  // namespace

int runBuildCommand(const std::vector<std::string>& args, CommandIo& io) {
  return reportingErrors(io, [&]() {
    const BuildRequest request = parseRequest(args);
    if (request.help) {
      io.out << buildHelp << "  --target " << viewerTargetNames("|") << '\n' << buildHelpEnd << exitCodeHelp;
      return static_cast<int>(exitOk);
    }
    return build(request, io);
  });
}

}  // namespace selfdoc
