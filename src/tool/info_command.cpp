// `selfdoc info`: a document's platform, its trailer (every field by its
// name), the page and line counts, the size of the viewer in front, and
// whether the file is sound.
#include <cstdio>
#include <ostream>

#include "services/code_page_437.h"
#include "tool/commands.h"
#include "tool/cp437_encoding.h"
#include "tool/document_check.h"
#include "tool/json_text.h"
#include "tool/viewer_stub.h"

namespace selfdoc {

namespace {

constexpr const char* command = "info";

// The field names here repeat the row names of writeText and the keys of writeJson, so a field
// added or renamed there needs the same change here.
const char* const infoHelp =
    "Usage: selfdoc info FILE [--json]\n"
    "\n"
    "Shows what a document holds: the platform its viewer is for (platform:\n"
    "Linux (ELF), DOS (MZ, real mode), Windows (PE), web page (HTML) or\n"
    "unknown; of a web page, the document the page carries), every field of\n"
    "its trailer (magic, exeFileName, title, backgroundText, indexPosition,\n"
    "pageCount, linesPerPage, printMargin, monoAttribute, colourAttribute,\n"
    "patternAttribute, startInPager, printAllowed, residentAllowed,\n"
    "pageSeparators), the number of pages and of stored lines, the size of the\n"
    "viewer in front of the pages (stubSize), and whether the file is valid. A\n"
    "damaged document is shown as far as it can be read, followed by its\n"
    "problems, and the exit status is 65.\n"
    "\n"
    "Texts are shown in UTF-8 through the PC character set, so no byte of a\n"
    "document reaches the terminal as a control code.\n"
    "\n"
    "Options:\n"
    "  --json       one JSON object instead: the fields with their stored\n"
    "               numbers (option words -1 on, 0 off), \"platform\" by\n"
    "               the name build's target has for it (linux, dos,\n"
    "               windows, html) or null, \"valid\" and \"problems\" (a\n"
    "               list of texts)\n"
    "  -h, --help   show this help\n"
    "\n"
    "Example:\n"
    "  selfdoc info notes\n"
    "  selfdoc info notes --json | jq .pageCount\n"
    "\n";

const std::vector<OptionDefinition> infoOptions = {{"json", 0, false}, {"help", 'h', false}};

// Takes a fixed-width text field of the trailer. The callers pass sizeof of the member itself,
// which gives the width only as long as the member is an array and not a pointer.
std::string fieldUtf8(const char* field, std::size_t width) {
  return cp437ToUtf8(trimmedField(field, width));
}

std::string hex(unsigned value) {
  char text[16];
  // The width follows the value and not the field's type: 7 prints as 0x07, 0x1234 as 0x1234, and
  // a 16-bit field with a small value gets two digits as well.
  std::snprintf(text, sizeof text, value > 0xFF ? "0x%04X" : "0x%02X", value);
  return text;
}

// Any word but 0 counts as on. One other than -1 is shown with its number, such as "on (1)", so
// that an unusual stored value is not hidden.
std::string optionWord(int16_t word) {
  if (word == 0) return "off";
  if (word == -1) return "on";
  return "on (" + std::to_string(word) + ")";
}

// A file name as the terminal may show it: valid UTF-8 as it is, anything
// else through the PC character set.
std::string printableName(const std::string& name) {
  std::string out;
  bool plain = firstInvalidUtf8(name) == std::string::npos;
  for (char c : name) {
    // The cast is needed where char is signed: the byte 0xE2 of a UTF-8 sequence would be negative
    // there, compare below 0x20 and make a good name look like one with control codes.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) plain = false;
  }
  return plain ? name : cp437ToUtf8(name);
}

void writeText(std::ostream& out, const std::string& path, const DocumentCheck& d) {
  const DocumentTrailer& t = d.trailer;
  auto row = [&out](const char* name, const std::string& value) {
    // Values line up because name, colon and blanks always make 19 characters: "platform" has 8,
    // so 10 blanks follow. A name may have 18 characters at most, since the unsigned difference
    // would wrap for a longer one.
    out << name << ':' << std::string(18 - std::string(name).size(), ' ') << value << '\n';
  };
  auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
  row("file", printableName(path));
  row("valid", d.valid() ? "yes" : "no");
  // The long name goes here and the short one, as build's --target takes it, into the JSON. The
  // pointer is null when the platform is not known.
  row("platform", d.platform != nullptr ? std::string(d.platform->platform) : "unknown");
  row("magic", hex(t.magic));
  row("exeFileName", quoted(fieldUtf8(t.exeFileName, sizeof t.exeFileName)));
  row("title", quoted(fieldUtf8(t.title, sizeof t.title)));
  row("backgroundText", quoted(fieldUtf8(t.backgroundText, sizeof t.backgroundText)));
  row("indexPosition", std::to_string(t.indexPosition));
  row("pageCount", std::to_string(t.pageCount));
  row("linesPerPage", std::to_string(t.linesPerPage));
  row("printMargin", std::to_string(t.printMargin));
  row("monoAttribute", hex(t.monoAttribute));
  row("colourAttribute", hex(t.colourAttribute));
  row("patternAttribute", hex(t.patternAttribute));
  row("startInPager", optionWord(t.startInPager));
  row("printAllowed", optionWord(t.printAllowed));
  row("residentAllowed", optionWord(t.residentAllowed));
  row("pageSeparators", optionWord(t.pageSeparators));
  // pageCount above is what the trailer claims; this is the number of entries found in the index,
  // so the two can differ in a damaged file. Without a readable index there is nothing to count,
  // hence "unknown".
  row("pages", d.indexRead ? std::to_string(d.entries.size()) : "unknown");
  row("storedLines", d.indexRead ? std::to_string(d.storedLines) : "unknown");
  row("stubSize", d.indexRead ? std::to_string(d.stubSize) : "unknown");
  row("fileSize", std::to_string(d.fileSize));
  for (const std::string& problem : d.problems) out << "problem: " << problem << '\n';
  // The list may hold fewer texts than were counted. With 25 problems and 20 of them listed, the
  // last line says "... and 5 more".
  if (d.problemCount > d.problems.size()) {
    out << "problem: ... and " << d.problemCount - d.problems.size() << " more\n";
  }
}

// Gives the same fields in the same order as writeText, but as stored numbers. Unlike there, what
// is unknown becomes null, so a script finds every key whatever state the document is in.
void writeJson(std::ostream& out, const std::string& path, const DocumentCheck& d) {
  const DocumentTrailer& t = d.trailer;
  JsonObject json(out);
  // The name as it is: the JSON escaping keeps control codes out of the
  // output and makes bytes that are not UTF-8 U+FFFD.
  json.string("file", path);
  json.boolean("valid", d.valid());
  if (d.platform != nullptr) {
    json.string("platform", std::string(d.platform->name));
  } else {
    json.null("platform");
  }
  json.number("magic", t.magic);
  json.string("exeFileName", fieldUtf8(t.exeFileName, sizeof t.exeFileName));
  json.string("title", fieldUtf8(t.title, sizeof t.title));
  json.string("backgroundText", fieldUtf8(t.backgroundText, sizeof t.backgroundText));
  json.number("indexPosition", t.indexPosition);
  json.number("pageCount", t.pageCount);
  json.number("linesPerPage", t.linesPerPage);
  json.number("printMargin", t.printMargin);
  json.number("monoAttribute", t.monoAttribute);
  json.number("colourAttribute", t.colourAttribute);
  json.number("patternAttribute", t.patternAttribute);
  json.number("startInPager", t.startInPager);
  json.number("printAllowed", t.printAllowed);
  json.number("residentAllowed", t.residentAllowed);
  json.number("pageSeparators", t.pageSeparators);
  if (d.indexRead) {
    json.number("pages", static_cast<int64_t>(d.entries.size()));
    json.number("storedLines", static_cast<int64_t>(d.storedLines));
    json.number("stubSize", static_cast<int64_t>(d.stubSize));
  } else {
    json.null("pages");
    json.null("storedLines");
    json.null("stubSize");
  }
  json.number("fileSize", static_cast<int64_t>(d.fileSize));
  // Copied because the closing "and more" entry must be added to the list, and the check result is
  // const.
  std::vector<std::string> problems = d.problems;
  if (d.problemCount > d.problems.size()) {
    problems.push_back("... and " + std::to_string(d.problemCount - d.problems.size()) + " more");
  }
  json.strings("problems", problems);
  json.close();
}

int info(const std::vector<std::string>& args, CommandIo& io) {
  bool json = false;
  std::vector<std::string> operands;
  for (const ParsedArgument& a : parseArguments(command, args, infoOptions)) {
    if (a.isOperand()) operands.push_back(a.value);
    else if (a.name == "json") json = true;
    else if (a.name == "help") {
      // Returning from inside the loop lets --help work without a FILE, as the operand count is
      // checked after it.
      io.out << infoHelp << exitCodeHelp;
      return exitOk;
    }
  }
  if (operands.size() != 1) {
    throw ToolError(exitUsage, std::string(command) + ": give one FILE (" + helpHint(command) + ")");
  }
  const std::string& path = operands[0];
  const DocumentCheck d = checkDocument(path);
  // The order matters: each check makes sense only once the one before it has passed, and the
  // writers below show the trailer, which exists only after the third.
  if (!d.opened) throw ToolError(exitNoInput, path + ": cannot open: " + d.openError);
  if (d.readFailed) throw ToolError(exitIoError, path + ": " + d.readError);
  if (!d.hasTrailer) throw ToolError(exitDataError, path + ": " + whyNoDocument(d));

  if (json) {
    writeJson(io.out, path, d);
  } else {
    writeText(io.out, path, d);
  }
  // The verdict comes after the output, so a damaged document is still shown as far as it was
  // read. The note goes to the error stream, which leaves --json output parseable, and the exit
  // code tells scripts the same.
  if (!d.valid()) {
    io.err << "selfdoc: " << path << ": damaged document (" << d.problemCount << " problem"
           << (d.problemCount == 1 ? "" : "s") << ")\n";
    return exitDataError;
  }
  return exitOk;
}

}  // namespace

int runInfoCommand(const std::vector<std::string>& args, CommandIo& io) {
  // info reports wrong usage, a file that cannot be opened or read, and a file without a document
  // by throwing ToolError, so it has to run inside this wrapper, whose result is the command's
  // exit code.
  return reportingErrors(io, [&]() { return info(args, io); });
}

}  // namespace selfdoc
