/*
 * Runs the build command inside the process, on files in a temporary folder, and judges it by exit
 * code, messages and the document it leaves. The fixture supplies a small viewer and a two-line
 * text, and its build() adds --stub; tests about finding viewers call runTool() themselves.
 * Results are read back through the document reader and the trailer at the end of the file, not
 * compared with stored files. Tests of failures also list the folder, to prove that no temporary
 * file stays and that an old output survives.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/pager.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tool/document_reader.h"
#include "tool/document_writer.h"
#include "tool/tool_test_helpers.h"

namespace selfdoc {
namespace {

using Pages = std::vector<std::vector<std::string>>;

// Sorted because readdir() promises no order and callers compare whole lists. Other names that
// begin with a dot are kept, so a hidden temporary file would be noticed; a folder that cannot be
// opened gives an empty list.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class BuildCommandTest : public ::testing::Test {
 protected:
  // The second line starts with U+2500 in UTF-8 (E2 94 80), which is byte 0xC4 in code page 437. A
  // plain build therefore already exercises the conversion.
  void SetUp() override {
    ASSERT_TRUE(writeFile(stub, fakeStub()));
    ASSERT_TRUE(writeFile(input, "Hello\n\xE2\x94\x80 line two\n"));
  }

  // Works on its own copy of the arguments: the command goes in front and --stub at the end, so a
  // test may leave out INPUT or OUTPUT and get exactly that error.
  CommandResult build(std::vector<std::string> args, const std::string& standardInput = {}) {
    args.insert(args.begin(), "build");
    args.push_back("--stub");
    args.push_back(stub);
    return runTool(args, standardInput);
  }

  // The trailer is the last trailerSize bytes of the file.
  DocumentTrailer trailerOf(const std::string& path) {
    const std::string bytes = readFile(path);
    EXPECT_GE(bytes.size(), trailerSize);
    // EXPECT_GE records a failure but goes on, so this return is needed: on a shorter file the
    // subtraction below would wrap round and point outside the string.
    if (bytes.size() < trailerSize) return {};
    return parseTrailer(reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size() - trailerSize));
  }

  // Asks for pages up to maxPageCount, so a test need not know how many there are. A reading error
  // is recorded as a failure and the pages read until then are returned.
  Pages pagesOf(const std::string& path) {
    Pages pages;
    std::string error;
    EXPECT_TRUE(readDocumentPages(path, 1, maxPageCount, [&pages](int32_t, const std::vector<std::string>& lines) {
      pages.push_back(lines);
    }, error)) << error;
    return pages;
  }

  // Must stay the first member: the three paths below are initialised from it, in the order of
  // declaration.
  TempDir dir;
  std::string stub = dir.file("viewer");
  std::string input = dir.file("notes.txt");
  std::string output = dir.file("notes.exe");
};

// Without the padding of the fixed-width field, so that a test can compare with a plain string.
std::string field(const char* text, std::size_t width) { return trimmedField(text, width); }

TEST_F(BuildCommandTest, BuildsADocumentWithTheDefaults) {
  const CommandResult r = build({input, "-o", output});
  ASSERT_EQ(r.code, exitOk) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  const std::string bytes = readFile(output);
  EXPECT_EQ(bytes.substr(0, fakeStub().size()), fakeStub());
  struct stat info {};
  ASSERT_EQ(::stat(output.c_str(), &info), 0);
  // The mask drops the file type and keeps all permission bits, set-user-ID and sticky included,
  // so a stray one of those would fail too.
  EXPECT_EQ(info.st_mode & 07777, 0755u);

  const DocumentTrailer t = trailerOf(output);
  EXPECT_EQ(t.magic, trailerMagic);
  // Compared at full width, because the blanks that pad the name to 12 characters are part of the
  // format.
  EXPECT_EQ(std::string(t.exeFileName, sizeof t.exeFileName), "NOTES.EXE   ");
  EXPECT_EQ(field(t.title, sizeof t.title), "notes.txt");
  EXPECT_EQ(field(t.backgroundText, sizeof t.backgroundText), "notes.txt");
  EXPECT_EQ(t.pageCount, 1);
  EXPECT_EQ(t.linesPerPage, 60);
  EXPECT_EQ(t.printMargin, 1);
  EXPECT_EQ(t.monoAttribute, 0x07);
  EXPECT_EQ(t.colourAttribute, 0x1F);
  EXPECT_EQ(t.patternAttribute, 0x17);
  EXPECT_EQ(t.startInPager, 0);
  EXPECT_EQ(t.printAllowed, -1);
  EXPECT_EQ(t.residentAllowed, -1);
  EXPECT_EQ(t.pageSeparators, 0);
  EXPECT_EQ(t.reserved1, 0);
  EXPECT_EQ(t.reserved2, 0);
  EXPECT_EQ(pagesOf(output), Pages({{"Hello", "\xC4 line two"}}));
}

// Gives each setting a value other than its default, so a setting that was not carried through
// would show.
TEST_F(BuildCommandTest, OptionsSetEveryField) {
  const CommandResult r =
      build({input, "-o", output, "--title", "Café ─ Guide", "--background", "BG", "--margin", "5",
             "--mono-attr", "0x70", "--colour-attr", "23", "--pattern-attr", "0x1b", "--start-in-pager",
             "--no-print", "--no-resident", "--separators", "--lines-per-page", "1"});
  ASSERT_EQ(r.code, exitOk) << r.err;
  const DocumentTrailer t = trailerOf(output);
  // 'é' is 0x82 and '─' is 0xC4 in code page 437: the title is stored converted, one byte a
  // character.
  EXPECT_EQ(field(t.title, sizeof t.title), "Caf\x82 \xC4 Guide");
  EXPECT_EQ(field(t.backgroundText, sizeof t.backgroundText), "BG");
  EXPECT_EQ(t.printMargin, 5);
  EXPECT_EQ(t.monoAttribute, 0x70);
  // Attributes may be decimal: 23 is 0x17. The neighbouring options use hex digits, the last one
  // in lower case.
  EXPECT_EQ(t.colourAttribute, 23);
  EXPECT_EQ(t.patternAttribute, 0x1B);
  EXPECT_EQ(t.startInPager, -1);
  EXPECT_EQ(t.printAllowed, 0);
  EXPECT_EQ(t.residentAllowed, 0);
  EXPECT_EQ(t.pageSeparators, -1);
  EXPECT_EQ(t.linesPerPage, 1);
  // The fixture's text has two lines, which one line per page turns into two pages.
  EXPECT_EQ(t.pageCount, 2);
}

// An empty --background still counts as given: the title is repeated only when the option is
// absent.
TEST_F(BuildCommandTest, TheBackgroundFollowsTheTitleUnlessGiven) {
  ASSERT_EQ(build({input, "-o", output, "--title", "Manual"}).code, exitOk);
  EXPECT_EQ(field(trailerOf(output).backgroundText, 35), "Manual");
  ASSERT_EQ(build({input, "-o", output, "--title", "Manual", "--background", ""}).code, exitOk);
  EXPECT_EQ(field(trailerOf(output).backgroundText, 35), "");
}

TEST_F(BuildCommandTest, TheLastOfOpposingFlagsWins) {
  // The pairs stand in opposite order, positive last and negative last, so neither "first wins"
  // nor "positive wins" could pass.
  ASSERT_EQ(build({input, "-o", output, "--no-print", "--print", "--separators", "--no-separators"}).code,
            exitOk);
  EXPECT_EQ(trailerOf(output).printAllowed, -1);
  EXPECT_EQ(trailerOf(output).pageSeparators, 0);
}

TEST_F(BuildCommandTest, TextFieldsMayHoldThirtyFiveCharacters) {
  const std::string longest(35, 'T');
  ASSERT_EQ(build({input, "-o", output, "--title", longest, "--background", longest}).code, exitOk);
  // Read without trimming, because 35 characters fill the field to its end and leave no padding.
  EXPECT_EQ(std::string(trailerOf(output).title, 35), longest);

  for (const char* option : {"--title", "--background"}) {
    const CommandResult r = build({input, "-o", output, option, std::string(36, 'T')});
    EXPECT_EQ(r.code, exitUsage) << option;
    EXPECT_NE(r.err.find(std::string(option) + " is 36 characters long; at most 35 fit"), std::string::npos)
        << r.err;
  }
  // 35 characters of box drawing are 105 bytes of UTF-8 but fit.
  std::string boxes;
  for (int k = 0; k < 35; ++k) boxes += "═";
  EXPECT_EQ(build({input, "-o", output, "--title", boxes}).code, exitOk);
}

// The error names the first character that cannot be written and stops there. With --replace each
// of the two becomes one '?', and the rest of the title stays.
TEST_F(BuildCommandTest, UnmappableTitle) {
  const CommandResult r = build({input, "-o", output, "--title", "中文"});
  EXPECT_EQ(r.code, exitUsage);
  EXPECT_NE(r.err.find("--title: character U+4E2D"), std::string::npos) << r.err;
  ASSERT_EQ(build({input, "-o", output, "--title", "中文 x", "--replace"}).code, exitOk);
  EXPECT_EQ(field(trailerOf(output).title, 35), "?? x");
}

// Each row has one mistake. As build() appends --stub, the viewer is in order in all of them and
// cannot be the cause of the error.
TEST_F(BuildCommandTest, BadCommandLinesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {input},                                       // no output
      {"-o", output},                                // no input
      {input, input, "-o", output},                  // two inputs
      {input, "-o", "-"},                            // not a file
      {input, "-o", output, "--margin", "0"},
      {input, "-o", output, "--margin", "x"},
      {input, "-o", output, "--lines-per-page", "511"},
      {input, "-o", output, "--lines-per-page", "0"},
      {input, "-o", output, "--wrap", "0"},
      {input, "-o", output, "--wrap", "1001"},
      {input, "-o", output, "--encoding", "latin1"},
      {input, "-o", output, "--mono-attr", "256"},
      {input, "-o", output, "--colour-attr", "-1"},
      {input, "-o", output, "--pattern-attr", "0xZZ"},
      {input, "-o", output, "--frobnicate"},
      {input, "-o", output, "--separators=yes"},
  };
  for (const auto& args : cases) {
    const CommandResult r = build(args);
    EXPECT_EQ(r.code, exitUsage) << args.back() << ": " << r.err;
    // Searching backwards from position 0 can match only at position 0, so this is a "starts with"
    // test. The same form is used in the tests below.
    EXPECT_EQ(r.err.rfind("selfdoc: ", 0), 0u) << r.err;
    EXPECT_FALSE(fileExists(output)) << args.back();
  }
}

// One line that sets off each kind of note: three transliterations (a dash and two quotes), one
// replaced character, two escape sequences and four overstruck letters.
TEST_F(BuildCommandTest, SaysWhatTheImportChanged) {
  ASSERT_TRUE(writeFile(input, "B\bBo\bol\bld\bd \x1B[1mman\x1B[0m \u2014 \u201Cquoted\u201D \u4E2D\n"));
  CommandResult r = build({input, "-o", output, "--replace"});
  ASSERT_EQ(r.code, exitOk) << r.err;
  EXPECT_EQ(pagesOf(output), Pages({{"Bold man - \"quoted\" ?"}}));
  EXPECT_EQ(r.err,
            "selfdoc: note: 3 characters that code page 437 lacks transliterated (such as dashes to '-'); "
            "--strict refuses them\n"
            "selfdoc: note: 1 character without a code page 437 equivalent written as '?'\n"
            "selfdoc: note: terminal formatting taken out: 2 control sequences, 4 overstrikes; "
            "--keep-controls keeps it\n");

  r = build({input, "-o", output, "--strict"});
  EXPECT_EQ(r.code, exitDataError);
  // The column counts characters of the raw input, with those that are taken out: 12 for the
  // overstruck "Bold", a blank, 4 + 3 + 4 for the coloured "man" and another blank make 25, so the
  // dash is at 26.
  EXPECT_EQ(r.err.rfind("selfdoc: " + input + ":1:26: character U+2014", 0), 0u) << r.err;

  // --strict turns off transliteration but not --replace, so the dash and both quotes join the
  // Chinese character as '?', four in all. The control characters pass through and bring no note.
  r = build({input, "-o", output, "--strict", "--keep-controls", "--replace"});
  ASSERT_EQ(r.code, exitOk) << r.err;
  EXPECT_EQ(pagesOf(output), Pages({{"B\bBo\bol\bld\bd \x1B[1mman\x1B[0m ? ?quoted? ?"}}));
  EXPECT_EQ(r.err, "selfdoc: note: 4 characters without a code page 437 equivalent written as '?'\n");

  // Plain text changes nothing and says nothing.
  ASSERT_TRUE(writeFile(input, "plain \u2500\u2500 caf\u00E9\n"));
  EXPECT_EQ(build({input, "-o", output}).err, "");
}

// The tab follows four characters and runs to column 8, hence four blanks. Standard input has no
// file name, so the title stays empty and the background repeats that.
TEST_F(BuildCommandTest, ReadsStandardInput) {
  ASSERT_EQ(build({"-", "-o", output}, "from\tstdin\n").code, exitOk);
  EXPECT_EQ(pagesOf(output), Pages({{"from    stdin"}}));
  EXPECT_EQ(field(trailerOf(output).title, 35), "");
  EXPECT_EQ(field(trailerOf(output).backgroundText, 35), "");
}

// The page has no lines at all, which is not the same as one empty line: a document needs a page
// even when there is no text.
TEST_F(BuildCommandTest, EmptyInputIsOneEmptyPage) {
  ASSERT_TRUE(writeFile(input, ""));
  ASSERT_EQ(build({input, "-o", output}).code, exitOk);
  EXPECT_EQ(trailerOf(output).pageCount, 1);
  EXPECT_EQ(pagesOf(output), Pages({{}}));
}

// Places are line and column, both counted from 1 and the column in characters: after "no " the
// bad character is the fourth.
TEST_F(BuildCommandTest, TextErrorsNameThePlace) {
  ASSERT_TRUE(writeFile(input, "ok\nno \xE4\xB8\xAD\n"));
  CommandResult r = build({input, "-o", output});
  EXPECT_EQ(r.code, exitDataError);
  EXPECT_EQ(r.err.rfind("selfdoc: " + input + ":2:4: character U+4E2D", 0), 0u) << r.err;
  EXPECT_FALSE(fileExists(output));

  r = build({input, "-o", output, "--replace"});
  EXPECT_EQ(r.code, exitOk);
  EXPECT_EQ(r.err, "selfdoc: note: 1 character without a code page 437 equivalent written as '?'\n");

  std::string lines;
  // One line per page makes 8191 pages, one over the limit. From a file the message gives the real
  // page count; a stream is stopped at the limit, as the next test shows.
  for (int k = 0; k < 8191; ++k) lines += "line\n";
  ASSERT_TRUE(writeFile(input, lines));
  r = build({input, "-o", output, "--lines-per-page", "1"});
  EXPECT_EQ(r.code, exitDataError);
  EXPECT_NE(r.err.find("8191 pages"), std::string::npos) << r.err;
}

// Reserves the full size first, since the callers build texts of several megabytes.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

// A stream is refused as soon as it holds more lines or form feeds than a
// document can, and not one line earlier. (Endless inputs are fed to the
// real binary in SelfdocBinaryTest.)
TEST_F(BuildCommandTest, AStreamTooLargeForADocumentIsRefusedAtTheLimit) {
  // Rows come in pairs round a limit: 8190 passes and 8191 does not, for lines as well as for form
  // feeds. The last row does the same at 510 lines a page, where 8190 * 510 = 4176900 lines is the
  // most that fits.
  const struct {
    std::string text;
    const char* linesPerPage;
    int code;
    const char* says;
  } cases[] = {
      {repeated("x\n", 8190), "1", exitOk, ""},
      {repeated("x\n", 8191), "1", exitDataError, "<stdin>: input too large: it has more than 8190 lines, and a "
                                                  "document holds at most 8190 pages of 1 lines (--lines-per-page 510"},
      {repeated("x\r\n", 8190), "1", exitOk, ""},
      {repeated("x\r", 8190), "1", exitOk, ""},
      // (A CR at the very end is counted by the import, which knows it ends the text.)
      {repeated("x\r", 8192), "1", exitDataError, "input too large: it has more than 8190 lines"},
      // A line end right after a form feed makes no line.
      {repeated("x\f\n", 8190), "1", exitOk, ""},
      {repeated("\f", 8190), "60", exitOk, ""},
      {repeated("\f", 8191), "60", exitDataError, "input too large: it has more than 8190 form feeds"},
      {repeated("x\n", 8190 * 510 + 1), "510", exitDataError, "more than 4176900 lines, and a document holds at "
                                                              "most 8190 pages of 510 lines (split the text)"},
  };
  for (const auto& c : cases) {
    const CommandResult r = build({"-", "-o", output, "--lines-per-page", c.linesPerPage}, c.text);
    EXPECT_EQ(r.code, c.code) << c.text.size() << " bytes: " << r.err;
    // An empty `says` is found in any string, so for the rows that succeed this check asks
    // nothing.
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (c.code == exitOk) {
      // Each accepted row fills a document to the last page. For the row of bare form feeds this
      // also shows that a final form feed opens no further page.
      EXPECT_EQ(trailerOf(output).pageCount, 8190);
    }
    ::unlink(output.c_str());
  }
}

// The document is written as the text is read, to a temporary file beside
// OUTPUT: an error found late in a long text (here on page 8000) still
// leaves an existing OUTPUT as it was, and no temporary file.
TEST_F(BuildCommandTest, ALateErrorLeavesTheOldOutputAndNoTemporaryFile) {
  const std::string lines = repeated("a line of the text\n", 79990);  // 7999 pages of 10
  std::string tooLong;
  // Two letters in turn, because a run of one letter encodes to far less: 300 bytes of "ab" stay
  // 300 and go over the 255 a line may have, while other tests build a line of 300 'z' without an
  // error.
  for (int k = 0; k < 150; ++k) tooLong += "ab";
  const struct {
    std::string tail;
    std::vector<std::string> options;
    std::string says;
    std::string streamSays;  // when it comes through standard input, if that differs
  } cases[] = {
      {tooLong + "\n", {}, ":79991: line too long: it encodes to 300 bytes", ""},
      {"ok \xC3(\n", {"--encoding", "utf-8"}, ":79991:4: invalid UTF-8 (byte 0xC3)", ""},
      {"\xE4\xB8\xAD\n", {}, ":79991:1: character U+4E2D", ""},
      {repeated("x\n", 1920), {}, ": the text makes 8191 pages of 10 lines",
       ": input too large: it has more than 81900 lines"},
  };
  for (const auto& c : cases) {
    for (const bool fromStandardInput : {false, true}) {
      SCOPED_TRACE(c.says + (fromStandardInput ? " (standard input)" : ""));
      ASSERT_TRUE(writeFile(output, "the old document"));
      ASSERT_TRUE(writeFile(input, lines + c.tail));
      std::vector<std::string> args = {fromStandardInput ? "-" : input, "-o", output, "--lines-per-page", "10"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const CommandResult r = build(args, fromStandardInput ? lines + c.tail : "");
      EXPECT_EQ(r.code, exitDataError);
      const std::string says = fromStandardInput && !c.streamSays.empty() ? c.streamSays : c.says;
      EXPECT_EQ(r.err.rfind("selfdoc: " + (fromStandardInput ? std::string("<stdin>") : input) + says, 0), 0u)
          << r.err;
      EXPECT_EQ(readFile(output), "the old document");
      // The whole folder is compared, so a temporary file of any name beside the output would fail
      // the test.
      EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>({"notes.exe", "notes.txt", "viewer"}));
    }
  }
}

// What is wrong with the text is found before what is wrong with the
// output, as when the text was read whole before the document was written.
TEST_F(BuildCommandTest, TheTextIsJudgedBeforeTheOutput) {
  // Text and output path are both wrong here. The data error has to win over the exit code for an
  // output that cannot be created.
  ASSERT_TRUE(writeFile(input, "ok\nno \xE4\xB8\xAD\n"));
  const CommandResult r = build({input, "-o", dir.file("no/such/folder/doc")});
  EXPECT_EQ(r.code, exitDataError) << r.err;
  EXPECT_EQ(r.err.rfind("selfdoc: " + input + ":2:4: character U+4E2D", 0), 0u) << r.err;
}

// Standard input read as UTF-8 until it proves not to be is read again, as
// code page 437, from the copy kept of it: past a few megabytes, a temporary
// file in TMPDIR that nothing can leave behind.
TEST_F(BuildCommandTest, StandardInputThatIsNotUtf8IsReadAgain) {
  TempDir spool;
  // Sends the temporary copy to a folder of its own, where the last check of the test can look for
  // remains.
  const ScopedEnv tmp("TMPDIR", spool.path());
  // 600000 lines of 10 bytes are valid UTF-8, and only the last line is not: 0x82 cannot start a
  // character. So nearly all of the text has been read the wrong way when the second reading
  // begins.
  const std::string text = repeated("caf\xC3\xA9 \xE2\x94\x80\n", 600000) + "\x82t\xE9\n";
  ASSERT_GT(text.size(), std::size_t{5} << 20);  // more than is kept in memory
  ASSERT_TRUE(writeFile(input, text));
  // 600001 lines need 6001 pages at 100 lines each; at the default of 60 they would need 10001 and
  // be refused.
  ASSERT_EQ(build({input, "-o", output, "--lines-per-page", "100"}).code, exitOk);
  const std::string fromFile = readFile(output);
  // Standard input has no file name, so the title is given by hand. Without it the two documents
  // would differ in their trailers and the comparison of bytes below would fail.
  const CommandResult r = build({"-", "-o", output, "--lines-per-page", "100", "--title", "notes.txt"}, text);
  ASSERT_EQ(r.code, exitOk) << r.err;
  EXPECT_EQ(readFile(output), fromFile);
  EXPECT_EQ(pagesOf(output).back().back(), "\x82t\xE9");
  EXPECT_TRUE(filesIn(spool.path()).empty());
}

// The pager shows at most characters 31 to 109 of a line (sideways offset
// 30): build notes wider lines and names the --wrap that makes them fit.
TEST_F(BuildCommandTest, NotesLinesWiderThanThePagerShows) {
  // Ties the limit to the pager's own drawing. At offset 30 a line of 109 characters shows its
  // last 79 after the first cell of the row; with one more character the last cell holds the
  // marker 0xAF.
  const std::string at109(109, 'x');
  EXPECT_EQ(buildTextRow(at109, 30).substr(1), at109.substr(30));
  EXPECT_EQ(buildTextRow(at109 + "y", 30).back(), '\xAF');  // the right marker hides the rest

  const std::string note = "selfdoc: note: ";
  // The rows just at the limit bring no note: trailing blanks do not count, and a tab of 8 columns
  // with 101 letters makes 109. Wrapping at 150 cuts 300 letters into two lines that are both
  // still too wide.
  const struct {
    std::string text;
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      {at109 + "\n", {}, ""},
      {at109 + "   \n" + "\t" + std::string(101, 'x') + "\n", {}, ""},  // trailing blanks go, a tab is 8
      {"a\n" + std::string(110, 'y') + "\n", {},
       note + "1 line is wider than the 109 columns the viewer can show (the widest, 110 columns, is line 2 of "
              "page 1); to see all of it, build with --wrap 109\n"},
      {std::string(200, 'y') + "\nb\n" + std::string(300, 'z') + "\n", {"--lines-per-page", "2"},
       note + "2 lines are wider than the 109 columns the viewer can show (the widest, 300 columns, is line 1 of "
              "page 2); to see all of them, build with --wrap 109\n"},
      {std::string(300, 'z') + "\n", {"--wrap", "109"}, ""},
      {std::string(300, 'z') + "\n", {"--wrap", "150"}, note + "2 lines are wider"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {input, "-o", output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_TRUE(writeFile(input, c.text));
    const CommandResult r = build(args);
    EXPECT_EQ(r.code, exitOk) << r.err;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    // Needed beside the comparison of the beginnings, which an expected empty string would pass
    // whatever was printed.
    EXPECT_EQ(r.err.empty(), c.err.empty()) << r.err;
  }
}

TEST_F(BuildCommandTest, MissingInputCannotBeOpened) {
  const CommandResult r = build({dir.file("missing.txt"), "-o", output});
  EXPECT_EQ(r.code, exitNoInput);
  EXPECT_NE(r.err.find("missing.txt: cannot open"), std::string::npos) << r.err;
  // A folder as INPUT gives the same exit code as a file that does not exist.
  EXPECT_EQ(build({dir.path(), "-o", output}).code, exitNoInput);
}

// The comparison must go by the file and not by its name, so the input is also reached through a
// hard link and through a path with "/./" in it. The contents are read again to prove that nothing
// was written.
TEST_F(BuildCommandTest, RefusesToOverwriteTheInputOrTheViewer) {
  const std::string original = readFile(input);
  CommandResult r = build({input, "-o", input});
  EXPECT_EQ(r.code, exitUsage);
  EXPECT_NE(r.err.find("is the INPUT file"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(input), original);

  // The same file by another name.
  ASSERT_EQ(::link(input.c_str(), dir.file("alias").c_str()), 0);
  EXPECT_EQ(build({input, "-o", dir.file("alias")}).code, exitUsage);
  EXPECT_EQ(build({input, "-o", dir.path() + "/./notes.txt"}).code, exitUsage);
  EXPECT_EQ(readFile(input), original);

  r = build({input, "-o", stub});
  EXPECT_EQ(r.code, exitUsage);
  EXPECT_NE(r.err.find("is the viewer binary"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(stub), fakeStub());
}

TEST_F(BuildCommandTest, AnOutputThatCannotBeCreatedLeavesNothingBehind) {
  const std::vector<std::string> before = filesIn(dir.path());
  // Two ways to have no folder for the output: one that does not exist, and a path that uses a
  // regular file as a folder.
  for (const std::string& target : {dir.file("no/such/folder/doc"), input + "/doc"}) {
    const CommandResult r = build({input, "-o", target});
    EXPECT_EQ(r.code, exitCannotCreate) << target << ": " << r.err;
    EXPECT_NE(r.err.find("cannot create"), std::string::npos) << r.err;
  }
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  EXPECT_EQ(build({input, "-o", dir.file("folder")}).code, exitCannotCreate);
  // The one change expected in the listing is the folder that the test made itself.
  std::vector<std::string> after = before;
  after.push_back("folder");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(filesIn(dir.path()), after);
  EXPECT_TRUE(filesIn(dir.file("folder")).empty());
}

// What lstat says of a node, to see that a refused OUTPUT is left as it was.
struct NodeState {
  mode_t mode = 0;
  ino_t inode = 0;
  // Taken from st_rdev, the device that a device node stands for, and not from st_dev, the one its
  // folder lies on.
  dev_t device = 0;
  off_t size = 0;
  bool operator==(const NodeState&) const = default;
};

// lstat() describes a symbolic link itself and not the file behind it, so a link that was replaced
// by a file shows. A missing node gives all zeros.
NodeState nodeState(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {info.st_mode, info.st_ino, info.st_rdev, info.st_size};
}

// Every kind of node as OUTPUT: a regular file and a link to one get the
// document (the link stays and its file is replaced); everything else is
// refused with 73, named in the message and left untouched, and no
// temporary file stays anywhere.
TEST_F(BuildCommandTest, OutputKinds) {
  const std::string elsewhere = dir.file("elsewhere");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_TRUE(writeFile(elsewhere + "/target", "the old document"));
  // Not an output itself but what the row "link to a FIFO" points to, as "elsewhere" and its file
  // are for other links.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);

  struct Row {
    const char* name;
    std::function<int(const std::string&)> make;  // 0 made, else the errno
    int code;
    const char* says;  // in the message of a refusal
  };
  // The link targets are relative and are resolved from the folder that holds the link, which is
  // `dir`. Rows that make device nodes may fail for lack of rights; the loop then passes over
  // them.
  const std::vector<Row> rows = {
      {"regular file", [](const std::string& p) { return writeFile(p, "old") ? 0 : EIO; }, exitOk, ""},
      {"link to a regular file",
       [](const std::string& p) { return ::symlink("elsewhere/target", p.c_str()) == 0 ? 0 : errno; }, exitOk, ""},
      {"link to nothing", [](const std::string& p) { return ::symlink("missing", p.c_str()) == 0 ? 0 : errno; },
       exitCannotCreate, "a symbolic link to 'missing', which does not exist"},
      {"link to a FIFO", [](const std::string& p) { return ::symlink("pipe", p.c_str()) == 0 ? 0 : errno; },
       exitCannotCreate, "a symbolic link to 'pipe', a FIFO"},
      {"link to a folder", [](const std::string& p) { return ::symlink("elsewhere", p.c_str()) == 0 ? 0 : errno; },
       exitCannotCreate, "a symbolic link to 'elsewhere', a folder"},
      {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0 ? 0 : errno; }, exitCannotCreate,
       "it is a FIFO"},
      {"character device",
       [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? 0 : errno; },
       exitCannotCreate, "it is a character device"},
      {"block device",
       [](const std::string& p) { return ::mknod(p.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0 ? 0 : errno; },
       exitCannotCreate, "it is a block device"},
      {"socket",
       [](const std::string& p) {
         // bind() is what creates the node in the file system, and it stays after the descriptor
         // is closed.
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
         // errno is saved before close() is called, which could change it.
         const int made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
         ::close(fd);
         return made;
       },
       exitCannotCreate, "it is a socket"},
      {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0 ? 0 : errno; }, exitCannotCreate,
       "it is a folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string node = dir.file("out");
    // A row whose node cannot be made here is printed as skipped and does not fail the test, so
    // the other rows still count.
    if (const int error = row.make(node); error != 0) {
      std::printf("[ SKIPPED  ] OutputKinds row '%s': cannot make one here (%s); mknod needs root with "
                  "CAP_MKNOD\n",
                  row.name, std::strerror(error));
      continue;
    }
    // Listed after the node was made, so the comparison after the build shows exactly what the
    // build added or removed.
    const std::vector<std::string> before = filesIn(dir.path());
    const std::vector<std::string> beforeElsewhere = filesIn(elsewhere);
    const NodeState state = nodeState(node);

    const CommandResult r = build({input, "-o", node});
    EXPECT_EQ(r.code, row.code) << r.err;
    EXPECT_EQ(filesIn(dir.path()), before);
    EXPECT_EQ(filesIn(elsewhere), beforeElsewhere);
    if (row.code == exitOk) {
      // Through a link the document goes to the file the link names, so that is where the pages
      // are read from.
      const std::string written = S_ISLNK(state.mode) ? elsewhere + "/target" : node;
      EXPECT_EQ(pagesOf(written), Pages({{"Hello", "\xC4 line two"}}));
      // Compares only the kind of node: replacing a file gives it another inode and size, so the
      // full state may differ on success. A refusal, below, has to leave all of it equal.
      EXPECT_EQ(nodeState(node).mode & S_IFMT, state.mode & S_IFMT);  // a link stays a link
    } else {
      EXPECT_EQ(nodeState(node), state);
      EXPECT_NE(r.err.find("selfdoc: " + node + ": cannot write the document there: "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
    }
    ::unlink(node.c_str());
    ::rmdir(node.c_str());
  }
  // The document written through the link is still there after the refused rows, one of which was
  // a link to this very folder.
  EXPECT_EQ(readFile(elsewhere + "/target").substr(0, fakeStub().size()), fakeStub());
}

TEST_F(BuildCommandTest, AnUnwritableFolderLeavesNothingBehind) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const std::string locked = dir.file("locked");
  // Mode 0555 lets the folder be searched and listed but no file be created in it.
  ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
  const CommandResult r = build({input, "-o", locked + "/doc"});
  EXPECT_EQ(r.code, exitCannotCreate) << r.err;
  EXPECT_TRUE(filesIn(locked).empty());
  ::chmod(locked.c_str(), 0755);
}

TEST_F(BuildCommandTest, AFailedBuildLeavesAnExistingOutputUntouched) {
  ASSERT_TRUE(writeFile(output, "the old document"));
  // No line end follows the bad character, so the error arises in the last, unfinished line of the
  // text.
  ASSERT_TRUE(writeFile(input, std::string(300, 'x') + "\xE4\xB8\xAD"));
  EXPECT_EQ(build({input, "-o", output}).code, exitDataError);
  EXPECT_EQ(readFile(output), "the old document");
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>({"notes.exe", "notes.txt", "viewer"}));
}

TEST_F(BuildCommandTest, ReplacesAnExistingOutputWhole) {
  // Far longer than the new document. Had the file been overwritten in place, old bytes would be
  // left after the new trailer, and the reader looks for the trailer at the end.
  ASSERT_TRUE(writeFile(output, std::string(100000, 'o')));
  ASSERT_EQ(build({input, "-o", output}).code, exitOk);
  EXPECT_EQ(pagesOf(output), Pages({{"Hello", "\xC4 line two"}}));
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>({"notes.exe", "notes.txt", "viewer"}));
}

// Passes the tool's own path to runTool() and no --stub, so the viewer has to be found from that
// path. The steps build on each other: nothing there, then the installed viewer, then one beside
// the tool that takes precedence.
TEST_F(BuildCommandTest, FindsTheViewerBesideTheTool) {
  const std::string bin = dir.file("bin");
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  const std::string self = bin + "/selfdoc";

  // Nothing there: a clear error naming both places.
  CommandResult r = runTool({"build", input, "-o", output}, "", self);
  EXPECT_EQ(r.code, exitNoInput);
  EXPECT_NE(r.err.find(bin + "/selfdoc-viewer"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(bin + "/../libexec/selfdoc/selfdoc-viewer"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--stub"), std::string::npos) << r.err;

  // An installed tree.
  ASSERT_EQ(::mkdir(dir.file("libexec").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("libexec/selfdoc").c_str(), 0755), 0);
  ASSERT_TRUE(writeFile(dir.file("libexec/selfdoc/selfdoc-viewer"), "INSTALLED"));
  ASSERT_EQ(runTool({"build", input, "-o", output}, "", self).code, exitOk);
  EXPECT_EQ(readFile(output).substr(0, 9), "INSTALLED");

  // The build tree's viewer, beside the tool, comes first.
  ASSERT_TRUE(writeFile(bin + "/selfdoc-viewer", "BESIDE"));
  ASSERT_EQ(runTool({"build", input, "-o", output}, "", self).code, exitOk);
  EXPECT_EQ(readFile(output).substr(0, 6), "BESIDE");
}

// A stub of each system, as the tool knows them by their first bytes.
std::string elfStub() { return std::string("\x7F" "ELF", 4) + std::string(60, 'e'); }
// A minimal header: 0x80 bytes that begin with "MZ", where the byte at 0x3C gives the offset 0x80
// of the "PE" signature. The length 4 is passed explicitly because the signature ends in zero
// bytes, which would otherwise end the string.
std::string peStub() {
  std::string stub = "MZ" + std::string(0x80 - 2, '\0');
  stub[0x3C] = '\x80';
  return stub + std::string("PE\0\0", 4) + std::string(200, 'p');
}

TEST_F(BuildCommandTest, TakesTheViewerOfTheTargetFromTheInstalledTreeOrTheBuildTree) {
  const std::string bin = dir.file("bin");
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("libexec").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("libexec/selfdoc").c_str(), 0755), 0);
  const std::string self = bin + "/selfdoc";
  ASSERT_TRUE(writeFile(dir.file("libexec/selfdoc/selfdoc-viewer"), elfStub()));
  // Starts with "MZ" but has no "PE" signature behind it, as a DOS program does.
  ASSERT_TRUE(writeFile(dir.file("libexec/selfdoc/SELFDOC.EXE"), "MZ dos viewer"));

  // Without --target the system the tool runs on; each target its own stub.
  ASSERT_EQ(runTool({"build", input, "-o", output}, "", self).code, exitOk);
  EXPECT_EQ(readFile(output).substr(0, 4), "\x7F" "ELF");
  ASSERT_EQ(runTool({"build", input, "-o", output, "--target", "dos"}, "", self).code, exitOk);
  EXPECT_EQ(readFile(output).substr(0, 13), "MZ dos viewer");

  // A stub that was not built: every place, how to get it, and --stub.
  CommandResult r = runTool({"build", input, "-o", dir.file("win.exe"), "--target=windows"}, "", self);
  EXPECT_EQ(r.code, exitNoInput);
  for (const std::string& part : {bin + "/selfdoc-viewer.exe", bin + "/../libexec/selfdoc/selfdoc-viewer.exe",
                                  bin + "/windows/selfdoc-viewer.exe", std::string("g++-mingw-w64-x86-64"),
                                  std::string("--stub PATH")}) {
    EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
  }
  EXPECT_FALSE(fileExists(dir.file("win.exe")));

  // The build tree keeps it in a folder of its own beside the tool.
  ASSERT_EQ(::mkdir((bin + "/windows").c_str(), 0755), 0);
  ASSERT_TRUE(writeFile(bin + "/windows/selfdoc-viewer.exe", peStub()));
  r = runTool({"build", input, "-o", dir.file("win.exe"), "--target", "windows"}, "", self);
  ASSERT_EQ(r.code, exitOk) << r.err;
  EXPECT_EQ(readFile(dir.file("win.exe")).substr(0, peStub().size()), peStub());
  // Asks the info command too, which judges the finished document by its own first bytes and not
  // by the option it was built with.
  EXPECT_NE(runTool({"info", dir.file("win.exe")}).out.find("platform:          Windows (PE)\n"), std::string::npos);

  // The tool on Windows makes Windows documents unless told otherwise.
  std::istringstream in;
  std::ostringstream out, err;
  // Filled in by hand to set the default target to "windows", which requestedTarget() consults
  // when there is no --target.
  CommandIo windowsTool{in, out, err, self, {}, "windows"};
  ASSERT_EQ(runSelfdoc({"build", input, "-o", dir.file("again.exe")}, windowsTool), exitOk) << err.str();
  EXPECT_EQ(readFile(dir.file("again.exe")).substr(0, 2), "MZ");
}

// Covers three cases: an unknown name is refused with the list of known ones, a viewer of another
// system is used with a note, and one that agrees with --target brings no note.
TEST_F(BuildCommandTest, TargetNamesOnlyTheKnownSystemsAndStubStillWins) {
  CommandResult r = build({input, "-o", output, "--target", "mac"});
  EXPECT_EQ(r.code, exitUsage);
  EXPECT_NE(r.err.find("--target: 'mac' is not one of linux, dos, windows, html"), std::string::npos) << r.err;
  // The fake stub is an MZ program: a note that it is not for Windows.
  r = build({input, "-o", output, "--target", "windows"});
  ASSERT_EQ(r.code, exitOk) << r.err;
  EXPECT_EQ(readFile(output).substr(0, fakeStub().size()), fakeStub());
  EXPECT_NE(r.err.find("note: --stub " + stub + " is a DOS (MZ, real mode) viewer, not a Windows (PE) one"),
            std::string::npos)
      << r.err;
  r = build({input, "-o", output, "--target", "dos"});
  EXPECT_EQ(r.err.find("--stub"), std::string::npos) << "no note when they agree: " << r.err;
}

TEST_F(BuildCommandTest, RefusesAViewerThatIsADocument) {
  ASSERT_EQ(build({input, "-o", output}).code, exitOk);
  // The document just built is offered as the viewer. It starts like one, so only the trailer at
  // its end gives it away.
  const CommandResult r = runTool({"build", input, "-o", dir.file("second"), "--stub", output});
  EXPECT_EQ(r.code, exitDataError);
  EXPECT_NE(r.err.find("is a document already"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(dir.file("second")));
  EXPECT_EQ(runTool({"build", input, "-o", dir.file("second"), "--stub", dir.file("none")}).code,
            exitNoInput);
}

TEST_F(BuildCommandTest, RepacksADocumentBehindAnotherViewer) {
  // At two lines a page the form feed ends the page that holds "3". The line end right after it
  // makes no line, but the next one is an empty line, which shares the last page with "5".
  ASSERT_TRUE(writeFile(input, "1\n2\n3\n\f\n\n5\n"));
  ASSERT_EQ(build({input, "-o", output, "--title", "Kept", "--separators", "--lines-per-page", "2",
                   "--mono-attr", "0x70"})
                .code,
            exitOk);
  const Pages pages = pagesOf(output);
  ASSERT_EQ(pages, Pages({{"1", "2"}, {"3"}, {"", "5"}}));

  const std::string newStub = dir.file("viewer2");
  ASSERT_TRUE(writeFile(newStub, "NEW VIEWER BINARY"));
  const std::string repacked = dir.file("again.exe");
  const CommandResult r = runTool({"build", output, "-o", repacked, "--stub", newStub, "--no-separators"});
  ASSERT_EQ(r.code, exitOk) << r.err;

  EXPECT_EQ(readFile(repacked).substr(0, 17), "NEW VIEWER BINARY");
  EXPECT_EQ(pagesOf(repacked), pages);
  const DocumentTrailer t = trailerOf(repacked);
  EXPECT_EQ(field(t.title, 35), "Kept");
  EXPECT_EQ(field(t.backgroundText, 35), "Kept");
  EXPECT_EQ(t.monoAttribute, 0x70);
  EXPECT_EQ(t.linesPerPage, 2);
  EXPECT_EQ(t.pageSeparators, 0);
  EXPECT_EQ(std::string(t.exeFileName, 12), "AGAIN.EXE   ");
  // The pages are the same bytes behind a viewer of another length, so the index moves by the
  // difference of the two lengths; "NEW VIEWER BINARY" has 17.
  EXPECT_EQ(t.indexPosition, trailerOf(output).indexPosition - fakeStub().size() + 17);

  // Its pages are kept as they are.
  EXPECT_EQ(runTool({"build", output, "-o", repacked, "--stub", newStub, "--lines-per-page", "9"}).code,
            exitUsage);
  EXPECT_EQ(runTool({"build", output, "-o", repacked, "--stub", newStub, "--keep-controls"}).code, exitUsage);
  // The same document through standard input is refused, because re-packing needs a file that can
  // be read from its index.
  EXPECT_EQ(runTool({"build", "-", "-o", repacked, "--stub", newStub}, readFile(output)).code, exitUsage);
}

// Re-packing reads and writes the pages a batch at a time: the bytes are
// those of the whole document written at once, across batches, with empty
// pages and an empty last page.
TEST_F(BuildCommandTest, RepacksALargeDocumentInBatches) {
  std::string text;
  // Every seventh step puts in two form feeds instead of a line, which scatters empty pages over
  // the document, and the two added at the end make the last page empty as well.
  for (int k = 0; k < 1500; ++k) text += k % 7 == 0 ? "\f\f" : "line " + std::to_string(k) + "\n";
  ASSERT_TRUE(writeFile(input, text + "\f\f"));
  ASSERT_EQ(build({input, "-o", output, "--lines-per-page", "2"}).code, exitOk);
  DocumentContent content;
  content.pages = pagesOf(output);
  // More than two batches of 256 pages, so the batch is emptied during reading at least twice and
  // a rest is left for the end.
  ASSERT_GT(content.pages.size(), 600u);
  ASSERT_TRUE(content.pages.back().empty());

  const std::string again = dir.file("again");
  ASSERT_EQ(build({output, "-o", again}).code, exitOk);
  content.trailer = trailerOf(output);
  const std::string name = dosFileName(again);
  // The stored program name is the one thing that re-packing under a new name changes, so it is
  // adjusted before the expected bytes are made in one go by writeDocument().
  std::memcpy(content.trailer.exeFileName, name.data(), sizeof content.trailer.exeFileName);
  EXPECT_EQ(readFile(again), writeDocument(fakeStub(), content).bytes());
}

TEST_F(BuildCommandTest, RefusesToRepackADamagedDocument) {
  ASSERT_EQ(build({input, "-o", output}).code, exitOk);
  std::string bytes = readFile(output);
  DocumentTrailer t = trailerOf(output);
  // Page 1's entry: a record far beyond the end of the file.
  const std::size_t entry = t.indexPosition - 1;
  bytes[entry + 3] = '\x7F';
  ASSERT_TRUE(writeFile(output, bytes));
  const CommandResult r = runTool({"build", output, "-o", dir.file("again"), "--stub", stub});
  EXPECT_EQ(r.code, exitDataError);
  EXPECT_NE(r.err.find("a damaged document"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(dir.file("again")));
}

// Looks for the parts a user is likely to need, among them the default of 60 lines and exit code
// 73, which are written out in the help and could fall behind the code.
TEST_F(BuildCommandTest, HelpAnswersTheQuestions) {
  const CommandResult r = runTool({"build", "--help"});
  EXPECT_EQ(r.code, exitOk);
  for (const char* text : {"Usage: selfdoc build INPUT -o OUTPUT", "--lines-per-page N", "default 60",
                           "--wrap COLS", "--stub PATH", "0x1F", "Example", "Exit status", "73", "--strict",
                           "--keep-controls", "transliterated", "\"_\\bX\""}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace selfdoc
