/*
 * Settles, before the viewer starts, whether a run can end with plain output.
 * runDocumentCommandLine tries its cases in a fixed order: help, version, a program without a
 * document, then output that is not a terminal; if none applies the viewer goes on. It first reads
 * the trailer of the program's own file to recognise a bare viewer, then closes the file, and the
 * version and text paths read the trailer again for themselves. Text leaves through DescriptorSink
 * and messages through say, both built on writeAll.
 */
#include "platforms/linux/document_command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "app/start_up.h"
#include "console/terminal_glyphs_ncurses.h"
#include "document/document_file.h"
#include "document/document_text.h"
#include "resident/program_image_posix.h"

namespace selfdoc {

namespace {

constexpr int exitDamaged = 65;   // the sysexits codes the selfdoc tool uses too
constexpr int exitNoDocument = 66;
constexpr int exitWriteFailed = 74;

constexpr const char* unableToOpen = "Unable to open document.  File may have been modified.";

// One write may take only part of the bytes, so the loop drops what was taken and goes on: of 100
// bytes with 60 written, 40 remain. A call interrupted by a signal is repeated; a result of 0
// counts as failure, which keeps the loop from spinning. Empty input succeeds without a call.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Passes text on to a descriptor that it neither opens nor closes. It keeps the error number at
// the moment of failure, because later calls may change errno before writeText builds its message.
class DescriptorSink : public TextSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  bool write(std::string_view bytes) override {
    if (writeAll(fd_, bytes)) return true;
    // EIO stands in when errno is 0, so error() is nonzero after any failed write.
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

// The result of the write is dropped: a message that cannot be shown does not change the exit
// code.
void say(const std::string& name, const std::string& text) {
  writeAll(STDERR_FILENO, name + ": " + text + "\n");
}

// "/usr/bin/notes" gives "notes", and a path without a slash comes back whole. A path that ends in
// a slash gives an empty string, so callers must allow for that.
std::string lastComponent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Matches whole arguments in exact letter case. It starts at 1, so the program's own name is never
// taken for an option, and with argc 0 the loop does not run.
bool hasWord(int argc, char** argv, std::initializer_list<std::string_view> words) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    for (std::string_view word : words)
      if (word == argv[i]) return true;
  }
  return false;
}

// The title as this output can show it: UTF-8 into a file or a pipe or in
// a UTF-8 locale, else the locale's own characters or plain ASCII.
std::string shownTitle(const DocumentTrailer& trailer) {
  const std::string title = trimmedField(trailer.title, sizeof trailer.title);
  TerminalGlyphs glyphs;
  if (isatty(STDOUT_FILENO) != 0) {
    const LocaleCharset charset = readLocaleCharset();
    if (!charset.utf8) glyphs = TerminalGlyphs(charset.loaded ? encodeInLocale : nullptr, nullptr);
  }
  std::string shown;
  // The cast keeps codes above 127 from turning negative where char is signed. One title character
  // may become several bytes, so the result can be longer than the title.
  for (char c : title) shown += glyphs.text(static_cast<uint8_t>(c));
  return shown;
}

// The bare case is answered before the trailer is tried, so a viewer without a document is not
// reported as unreadable. A trailer that cannot be read becomes part of the text, and the caller's
// status then depends only on the write.
std::string versionText(DocumentFile& file, DosServices& dos, bool bare) {
  std::string text = makeBannerText() + "\n";
  if (bare) return text + "Document: none; this is the viewer that documents are made from\n";
  if (!readDocumentTrailer(file, dos)) return text + "Document: cannot be read (" + unableToOpen + ")\n";
  const DocumentTrailer& trailer = file.trailer;
  return text + "Document: \"" + shownTitle(trailer) + "\", " + std::to_string(trailer.pageCount) +
         (trailer.pageCount == 1 ? " page" : " pages") + " of " + std::to_string(trailer.linesPerPage) + " lines\n";
}

// The whole text, as `selfdoc dump` writes it.
int writeText(DocumentFile& file, DosServices& dos, const std::string& name) {
  // The trailer comes first, and the index is not tried if it fails. Both are read before any
  // output, so a document that fails here leaves standard output empty and ends with 65.
  if (!readDocumentTrailer(file, dos) || !readPageIndex(file, dos)) {
    say(name, unableToOpen);
    return exitDamaged;
  }
  DescriptorSink sink(STDOUT_FILENO);
  if (!writeDocumentText(file, dos, 1, file.trailer.pageCount, TextEncoding::utf8, sink)) {
    say(name, std::string("error writing standard output: ") + std::strerror(sink.error()));
    return exitWriteFailed;
  }
  return 0;
}

}  // namespace

// The name goes in as given, into the usage lines and the redirection examples, so that they show
// the command the user ran.
std::string documentHelpText(const std::string& invokedAs) {
  const std::string& n = invokedAs;
  return "Usage: " + n + " [TSR:n]\n"
         "       " + n + " --help | --version\n"
         "\n"
         "A selfdoc document: a program that carries its own text and shows it in a\n"
         "full-screen 80 x 25 pager. In a terminal it opens on its menu or in its\n"
         "pager. With its output sent to a file or a pipe it writes its text there\n"
         "as UTF-8 instead, one line per line and a form feed between pages, and\n"
         "ends: " + n + " > notes.txt, " + n + " | grep WORD. With its input a file\n"
         "or a pipe it reads the keys from the terminal (/dev/tty).\n"
         "\n"
         "Options:\n"
         "  TSR:n, /TSR:n  install a resident copy inside tmux with hot key n:\n"
         "                 1 Ctrl+Alt-D, 2 Ctrl+Alt-V, 3 Ctrl+Alt-Tab,\n"
         "                 4 Ctrl+Alt-BackSpace (anywhere, in any letter case)\n"
         "  -h, --help     show this help\n"
         "  --version      show the viewer's version and the document's title\n"
         "\n"
         "Keys:\n"
         "  menu     1 to 4 or F1 to F4 choose, Esc leaves\n"
         "  pager    Up, Down, PgUp, PgDn, Home, End move; Left, Right, Tab,\n"
         "           Shift+Tab, Ctrl+Left, Ctrl+Right scroll sideways; F1 go to\n"
         "           page, F3 search, Space next match, F2 print the page, F and B\n"
         "           colours, Esc back to the menu; F10 closes a resident pop-up\n"
         "  fields   Left, Right, Home, End, Backspace, Del, Ins; Enter or Esc ends\n"
         "\n"
         "Exit status:\n"
         "  0   the document was read or its text written, a resident copy was\n"
         "      installed or TSR: refused, or, in a terminal, the document could\n"
         "      not be opened (\"Unable to open document.\")\n"
         "  1   no terminal: TERM unset or unknown, or no terminal for the keys\n"
         "  65  the text was asked for, but the document is damaged\n"
         "  66  no document: this is the viewer that documents are made from\n"
         "  74  the text could not be written\n"
         "\n"
         "Environment:\n"
         "  TERM                   the terminal type (terminfo)\n"
         "  LANG, LC_ALL, LC_CTYPE the character set of the screen: UTF-8, or the\n"
         "                         locale's own characters, line graphics and ASCII\n"
         "  NO_COLOR               set and not empty: the monochrome look\n"
         "  SELFDOC_ADAPTER        1 to 11: the display adapter class (1 monochrome,\n"
         "                         7 colour VGA)\n"
         "  SELFDOC_PRINT_COMMAND  the print spooler's command (default lp)\n"
         "  TMUX, XDG_RUNTIME_DIR  the resident copy's tmux session and socket folder\n";
}

int runDocumentCommandLine(DosServices& dos, const std::string& documentPath, int argc, char** argv) {
  const bool ownFile = documentPath.empty();
  // A program can be started with argc 0 or a null argv[0]; the name is then empty, and the help
  // shows DOCUMENT in its place.
  const std::string invokedAs = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "";
  const std::string name = ownFile ? lastComponent(invokedAs) : std::string("selfdoc");
  if (hasWord(argc, argv, {"-h", "--help"})) {
    const std::string usageName = ownFile ? lastComponent(invokedAs) : "selfdoc view " + documentPath;
    return writeAll(STDOUT_FILENO, documentHelpText(usageName.empty() ? "DOCUMENT" : usageName)) ? 0 : exitWriteFailed;
  }

  DocumentFile file;
  file.documentFileName = findDocumentFileName(dos);
  // The viewer as it is built and installed, before any text is put behind
  // it: nothing to show, and the user should learn what it is for.
  bool bare = false;
  // Only a program showing its own file can be bare, and only if its trailer cannot be read and
  // nothing lies behind the image. A damaged document with bytes behind the image is therefore not
  // bare: with its output redirected it reaches writeText and ends with 65.
  if (ownFile && !readDocumentTrailer(file, dos)) bare = nothingBehindProgramImage(file.documentFileName);
  dos.close(documentFileNumber);

  // Stays -1 unless a branch below ends the run. The version test comes before the bare test, so a
  // bare viewer still answers --version with 0. With "./notes > out.txt" the last branch writes
  // the text; with "./notes TSR:1 > out.txt" the hot key choice is not 0, so -1 is returned and
  // the install goes ahead.
  int status = -1;
  if (hasWord(argc, argv, {"--version"})) {
    status = writeAll(STDOUT_FILENO, versionText(file, dos, bare)) ? 0 : exitWriteFailed;
  } else if (bare) {
    say(name, "this is the viewer that selfdoc documents are made from; it holds no document of its own.");
    say(name, "make one with 'selfdoc build notes.txt -o notes', then run ./notes");
    status = exitNoDocument;
  } else if (isatty(STDOUT_FILENO) == 0 && findTsrOption(dos.commandTail()).hotKeyChoice == 0) {
    // A resident install needs no terminal (tmux pops it up), so TSR:1 to
    // TSR:4 go on to it; anything else writes the text.
    status = writeText(file, dos, name);
  }
  // Every path after the help text passes here, so the viewer's start-up finds the document's file
  // number free when -1 is returned.
  dos.close(documentFileNumber);
  return status;
}

}  // namespace selfdoc
