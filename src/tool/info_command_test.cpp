/*
 * Runs the tool's `info` command on a small document and checks the exit code, the text or JSON
 * output and the error text. SetUp writes a fresh valid document to `path` before each test, so a
 * test may overwrite or patch it without affecting the next. The damage tests patch single bytes
 * counted back from the end of the file, which reaches the trailer's fields whatever the stub's
 * size.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "tool/json_text.h"
#include "tool/document_writer.h"
#include "tool/tool_test_helpers.h"

namespace selfdoc {
namespace {

class InfoCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DocumentContent content;
    content.trailer = defaultTrailer();
    content.trailer.linesPerPage = 3;
    // In code page 437 the bytes 0x01, 0xC4 and 0x1B have the glyphs ☺, ─ and ←, which the tests
    // expect as UTF-8. Sent raw, ESC [2J would clear a terminal. The quotes and the backslash stay
    // as they are in the text output but need escaping in JSON.
    setTrailerText(content.trailer.title, 35, "Say \"hi\" \\ \x01\xC4\x1B[2J");
    setTrailerText(content.trailer.backgroundText, 35, "BG");
    setTrailerText(content.trailer.exeFileName, 12, "DOC.EXE");
    content.trailer.pageSeparators = -1;
    // Three lines and one line give the 2 pages and 4 stored lines expected below; page 1 just
    // fills its 3 lines.
    content.pages = {{"a", "b", "c"}, {"d"}};
    ASSERT_TRUE(writeFile(path, writeDocument(fakeStub(700), content).bytes()));
  }

  // The document with one byte at `offset` from its end set to `value`.
  void patchFromEnd(std::size_t offset, char value) {
    std::string bytes = readFile(path);
    // An `offset` of 1 is the last byte, so it must lie between 1 and the file's size.
    bytes[bytes.size() - offset] = value;
    ASSERT_TRUE(writeFile(path, bytes));
  }

  TempDir dir;
  // Built from `dir`, so it must stay declared after it.
  std::string path = dir.file("doc");
};

TEST_F(InfoCommandTest, ShowsEveryField) {
  const CommandResult r = runTool({"info", path});
  ASSERT_EQ(r.code, exitOk) << r.err;
  for (const std::string line :
       {"valid:             yes", "magic:             0xFFEE", "exeFileName:       \"DOC.EXE\"",
        "title:             \"Say \"hi\" \\ ☺─←[2J\"", "backgroundText:    \"BG\"", "pageCount:         2",
        "linesPerPage:      3", "printMargin:       1", "monoAttribute:     0x07",
        "colourAttribute:   0x1F", "patternAttribute:  0x17", "startInPager:      off",
        "printAllowed:      on", "residentAllowed:   on", "pageSeparators:    on",
        "pages:             2", "storedLines:       4", "stubSize:          700",
        "platform:          DOS (MZ, real mode)"}) {
    // The newline pins the end of the value: a count of 20 would not pass for 2.
    EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
  }
  // 700 bytes of stub, then 6 bytes for page 1 and 2 for page 2 (two for each one-character line);
  // the last 1 makes the expected position 709, one more than the 708 bytes in front.
  EXPECT_NE(r.out.find("indexPosition:     " + std::to_string(700 + 6 + 2 + 1) + "\n"), std::string::npos);
}

TEST_F(InfoCommandTest, NoControlByteReachesTheTerminal) {
  for (const auto& args : {std::vector<std::string>{"info", path}, {"info", path, "--json"}}) {
    const CommandResult r = runTool(args);
    for (char c : r.out) {
      // Where char is signed, the UTF-8 bytes of ☺ are negative and would fail the comparison
      // without the cast.
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << static_cast<int>(c);
    }
  }
}

TEST_F(InfoCommandTest, Json) {
  const CommandResult r = runTool({"info", "--json", path});
  ASSERT_EQ(r.code, exitOk) << r.err;
  // JSON gives plain numbers where the text form has hex or words: 65518 is 0xFFEE, 31 is 0x1F,
  // and a flag that reads "on" there is the stored -1 here.
  for (const std::string member :
       {"\"valid\": true", "\"magic\": 65518", "\"exeFileName\": \"DOC.EXE\"",
        "\"title\": \"Say \\\"hi\\\" \\\\ ☺─←[2J\"", "\"backgroundText\": \"BG\"",
        "\"pageCount\": 2", "\"linesPerPage\": 3", "\"printMargin\": 1", "\"monoAttribute\": 7",
        "\"colourAttribute\": 31", "\"patternAttribute\": 23", "\"startInPager\": 0",
        "\"printAllowed\": -1", "\"residentAllowed\": -1", "\"pageSeparators\": -1", "\"pages\": 2",
        "\"storedLines\": 4", "\"stubSize\": 700", "\"platform\": \"dos\"", "\"problems\": []"}) {
    EXPECT_NE(r.out.find(member), std::string::npos) << member << "\n" << r.out;
  }
  EXPECT_EQ(r.out.front(), '{');
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
}

// A file name comes out as its UTF-8, with bytes that are not UTF-8 as
// U+FFFD and escaped like any JSON string (not through the PC glyphs, which
// would make a newline a '◙').
TEST_F(InfoCommandTest, FileNamesInJson) {
  // In the fourth case 0xFF can't begin a UTF-8 character and 0xC3 lacks its continuation byte, so
  // each becomes its own U+FFFD and the "(" after them survives.
  const struct {
    std::string name;
    std::string json;
  } cases[] = {
      {"plain-é.doc", "plain-é.doc"},
      {"new\nline", "new\\nline"},
      {"tab\there \"q\" \\", "tab\\there \\\"q\\\" \\\\"},
      {"bad\xFF\xC3(", "bad\xEF\xBF\xBD\xEF\xBF\xBD("},
      {"esc\x1B[2J", "esc\\u001b[2J"},
  };
  for (const auto& c : cases) {
    const std::string named = dir.file(c.name);
    ASSERT_TRUE(writeFile(named, readFile(path))) << c.json;
    const CommandResult r = runTool({"info", named, "--json"});
    EXPECT_EQ(r.code, exitOk) << r.err;
    // The folder is compared unescaped, so this relies on a temporary path with no characters that
    // JSON escapes.
    EXPECT_NE(r.out.find("\"file\": \"" + dir.path() + "/" + c.json + "\",\n"), std::string::npos)
        << c.json << "\n" << r.out;
  }
}

TEST(JsonText, EscapesEverything) {
  EXPECT_EQ(jsonString("a\"b\\c\n\t\x01\x7F"), "\"a\\\"b\\\\c\\n\\t\\u0001\\u007f\"");
  EXPECT_EQ(jsonString("é\xFFx"), "\"é\xEF\xBF\xBDx\"");  // a stray byte becomes U+FFFD
}

TEST_F(InfoCommandTest, NotADocument) {
  ASSERT_TRUE(writeFile(path, "just some text\n"));
  const CommandResult r = runTool({"info", path});
  EXPECT_EQ(r.code, exitDataError);
  EXPECT_EQ(r.err, "selfdoc: " + path + ": not a selfdoc document (no trailer)\n");
  // Without a trailer there are no fields to show, unlike a damaged document, which still gets its
  // listing.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(runTool({"info", path, "--json"}).code, exitDataError);
}

TEST_F(InfoCommandTest, MissingFile) {
  const CommandResult r = runTool({"info", dir.file("none")});
  EXPECT_EQ(r.code, exitNoInput);
  EXPECT_NE(r.err.find("none: cannot open"), std::string::npos) << r.err;
}

TEST_F(InfoCommandTest, DamagedDocumentShowsWhatItCan) {
  // The field starts 0x5A bytes into the trailer, hence this distance from the end. Its high byte
  // is already 0, so clearing the low one makes the whole value 0.
  patchFromEnd(trailerSize - 0x5A, 0x00);  // linesPerPage (its low byte) 3 -> 0
  const CommandResult r = runTool({"info", path});
  EXPECT_EQ(r.code, exitDataError);
  EXPECT_NE(r.out.find("valid:             no\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("title:             "), std::string::npos);
  EXPECT_NE(r.out.find("linesPerPage:      0\n"), std::string::npos);
  EXPECT_NE(r.out.find("problem: linesPerPage is 0; it must be 1 to 510\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("damaged document (1 problem)"), std::string::npos) << r.err;

  const CommandResult json = runTool({"info", path, "--json"});
  EXPECT_EQ(json.code, exitDataError);
  EXPECT_NE(json.out.find("\"valid\": false"), std::string::npos);
  EXPECT_NE(json.out.find("\"problems\": [\"linesPerPage is 0; it must be 1 to 510\"]"), std::string::npos)
      << json.out;
}

TEST_F(InfoCommandTest, DamagedRecord) {
  // The index is right before the trailer; page 2's lineCount is the last
  // two bytes of the index.
  patchFromEnd(trailerSize + 2, 0x09);
  const CommandResult r = runTool({"info", path});
  EXPECT_EQ(r.code, exitDataError);
  EXPECT_NE(r.out.find("problem: page 2: lineCount 9 is outside 0 to 3"), std::string::npos) << r.out;
  // The sum takes the damaged count as it stands: 3 lines of page 1 and 9 of page 2.
  EXPECT_NE(r.out.find("storedLines:       12\n"), std::string::npos) << r.out;
}

TEST_F(InfoCommandTest, UsageErrors) {
  // No file, two files and an unknown option are each refused; --help needs no file and succeeds.
  EXPECT_EQ(runTool({"info"}).code, exitUsage);
  EXPECT_EQ(runTool({"info", path, path}).code, exitUsage);
  EXPECT_EQ(runTool({"info", path, "--xml"}).code, exitUsage);
  const CommandResult help = runTool({"info", "--help"});
  EXPECT_EQ(help.code, exitOk);
  EXPECT_NE(help.out.find("--json"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

}  // namespace
}  // namespace selfdoc
