#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "services/code_page_437.h"
#include "support/temp_dir.h"
#include "tool/cp437_encoding.h"
#include "tool/tool_test_helpers.h"

namespace selfdoc {
namespace {

class DumpCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(writeFile(stub, fakeStub())); }

  // build, then dump; the dump's standard output.
  std::string roundTrip(const std::string& text, std::vector<std::string> buildOptions = {},
                        std::vector<std::string> dumpOptions = {}) {
    EXPECT_TRUE(writeFile(input, text));
    std::vector<std::string> args = {"build", input, "-o", doc, "--stub", stub};
    args.insert(args.end(), buildOptions.begin(), buildOptions.end());
    const CommandResult built = runTool(args);
    EXPECT_EQ(built.code, exitOk) << built.err;
    std::vector<std::string> dump = {"dump", doc};
    dump.insert(dump.end(), dumpOptions.begin(), dumpOptions.end());
    const CommandResult dumped = runTool(dump);
    EXPECT_EQ(dumped.code, exitOk) << dumped.err;
    return dumped.out;
  }

  TempDir dir;
  std::string stub = dir.file("viewer");
  std::string input = dir.file("in.txt");
  std::string doc = dir.file("doc");
};

// Varied texts for the round trip, made by a fixed-seed generator: pages of
// lines with box drawing, accents, control-range glyphs, tabs, runs of
// blanks and of other characters, long lines, empty lines and empty pages,
// with every kind of line end and form feed, and blanks to be dropped.
struct GeneratedText {
  std::string input;     // what is built
  std::string expected;  // what dump must give back
};

// Tabs to 8 columns, columns counted in characters.
std::string expandTabsUtf8(const std::string& line) {
  std::string out;
  std::size_t column = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '\t') {
      const std::size_t spaces = 8 - column % 8;
      out.append(spaces, ' ');
      column += spaces;
      continue;
    }
    out += line[i];
    if ((c & 0xC0) != 0x80) ++column;
  }
  return out;
}

// A lone CR followed by LF would read as one CR LF: make it one.
void append(std::string& text, const std::string& more) {
  if (!text.empty() && text.back() == '\r' && !more.empty() && more.front() == '\n') text += '\n';
  text += more;
}

GeneratedText generate(std::mt19937& random) {
  const std::vector<std::string> pieces = {
      "word",  "the",   "Text",  "─",     "│",      "┌──┐",  "╔═══╗", "░▒▓█",  "café",    "Größe",
      "señor", "½",     "±",     "☺",     "♦",      "→",     "⌂",     "αΣπ",   "\t",      "  ",
      "x\ty",  "=====", "   ",   "!",     "{[()]}", "0123",  "\"q\"", "\\",    "~",       "@#$%"};
  auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };

  GeneratedText g;
  const std::size_t pageCount = 1 + pick(4);
  for (std::size_t p = 0; p < pageCount; ++p) {
    std::vector<std::string> lines;
    // Empty pages only between others: an empty last page is not kept.
    const std::size_t lineCount = (p + 1 < pageCount && pick(6) == 0) ? 0 : 1 + pick(12);
    for (std::size_t k = 0; k < lineCount; ++k) {
      std::string line;
      switch (pick(8)) {
        case 0: break;  // an empty line
        case 1: line = std::string(100 + pick(400), '-') + " after a run"; break;
        case 2: line = std::string(pick(100), ' ') + "after blanks"; break;
        default:
          for (std::size_t w = 1 + pick(10); w > 0; --w) line += pieces[pick(pieces.size())] + " ";
      }
      // Trailing blanks are not kept.
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
      lines.push_back(line);
    }

    if (p > 0) {
      // Either a form feed on a line of its own, or one right before the
      // page's first line (which must then have text, or it would read as
      // the page break's own line end).
      const bool ownLine = lines.empty() || lines.front().empty() || pick(2) == 0;
      append(g.input, ownLine ? (pick(2) ? "\f\n" : "\f\r\n") : "\f");
      g.expected += "\f\n";
    }
    for (const std::string& line : lines) {
      std::string blanks = pick(4) == 0 ? std::string(1 + pick(3), ' ') + (pick(2) ? "\t" : "") : "";
      const char* end = pick(3) == 0 ? "\r\n" : pick(5) == 0 ? "\r" : "\n";
      append(g.input, line + blanks + end);
      g.expected += expandTabsUtf8(line) + "\n";
    }
  }
  return g;
}

TEST_F(DumpCommandTest, BuildThenDumpGivesTheTextBack) {
  std::mt19937 random(1234);
  for (int round = 0; round < 60; ++round) {
    const GeneratedText g = generate(random);
    ASSERT_EQ(roundTrip(g.input, {"--lines-per-page", "510"}), g.expected) << "round " << round;
  }
}

TEST_F(DumpCommandTest, Utf8ByteOrderMarkAndMissingFinalLineEnd) {
  EXPECT_EQ(roundTrip("\xEF\xBB\xBFone\ntwo"), "one\ntwo\n");
}

TEST_F(DumpCommandTest, CodePage437TextComesBackByteForByte) {
  std::mt19937 random(99);
  for (int round = 0; round < 10; ++round) {
    std::string text;
    std::string expected;
    for (int k = 0; k < 30; ++k) {
      std::string line;
      for (std::size_t n = random() % 60; n > 0; --n) {
        // Any byte but the line ends, the tab and the form feed.
        auto b = static_cast<char>(random() % 256);
        if (b == '\n' || b == '\r' || b == '\t' || b == '\f') b = 'x';
        line += b;
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line + "\n";
      expected += line + "\n";
    }
    EXPECT_EQ(roundTrip(text, {"--encoding", "cp437", "--keep-controls"}, {"--encoding", "cp437"}), expected);
    // And as UTF-8, every byte through the glyph table.
    std::string utf8;
    for (std::size_t start = 0; start < expected.size();) {
      const std::size_t end = expected.find('\n', start);
      utf8 += cp437ToUtf8(expected.substr(start, end - start)) + "\n";
      start = end + 1;
    }
    EXPECT_EQ(runTool({"dump", doc}).out, utf8) << "round " << round;
  }
}

TEST_F(DumpCommandTest, NoControlByteReachesTheTerminal) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != '\n' && b != '\r' && b != '\t' && b != '\f') all += static_cast<char>(b);
    if (b % 32 == 31) all += '\n';
  }
  const std::string out = roundTrip(all, {"--encoding", "cp437"});
  for (char c : out) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << static_cast<int>(c);
  // The glyphs read back to the same bytes.
  const std::string again = roundTrip(out);
  EXPECT_EQ(again, out);
}

TEST_F(DumpCommandTest, PagesAreSeparatedByFormFeedLines) {
  EXPECT_EQ(roundTrip("1\n2\n3\n4\n5\n", {"--lines-per-page", "2"}), "1\n2\n\f\n3\n4\n\f\n5\n");
  // So the dump builds the same pages again.
  const std::string dumped = roundTrip("\n1\n\n\n2\n3\n", {"--lines-per-page", "2"});
  EXPECT_EQ(dumped, "\n1\n\f\n\n\n\f\n2\n3\n");
  EXPECT_EQ(roundTrip(dumped, {"--lines-per-page", "2"}), dumped);
}

TEST_F(DumpCommandTest, WrappedTextComesBackWrapped) {
  EXPECT_EQ(roundTrip("one two three four\n", {"--wrap", "9"}), "one two\nthree\nfour\n");
}

TEST_F(DumpCommandTest, PageRanges) {
  roundTrip("a\fb\fc\fd\n");
  struct Case {
    const char* range;
    const char* text;
  } cases[] = {
      {"2-3", "b\n\f\nc\n"}, {"2", "b\n"}, {"3-", "c\n\f\nd\n"}, {"-2", "a\n\f\nb\n"}, {"1-4", "a\n\f\nb\n\f\nc\n\f\nd\n"},
  };
  for (const Case& c : cases) {
    const CommandResult r = runTool({"dump", doc, "--pages", c.range});
    EXPECT_EQ(r.code, exitOk) << c.range;
    EXPECT_EQ(r.out, c.text) << c.range;
  }
  for (const char* bad : {"3-2", "0-1", "0", "1-5", "5", "x", "-", "1-2-3", "", "2-x", " 1"}) {
    const CommandResult r = runTool({"dump", doc, "--pages", bad});
    EXPECT_EQ(r.code, exitUsage) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_EQ(r.err.rfind("selfdoc: dump: --pages", 0), 0u) << bad << ": " << r.err;
  }
  EXPECT_NE(runTool({"dump", doc, "--pages", "1-5"}).err.find("beyond the last page, 4"), std::string::npos);
}

TEST_F(DumpCommandTest, NotADocument) {
  ASSERT_TRUE(writeFile(doc, "plain text"));
  const CommandResult r = runTool({"dump", doc});
  EXPECT_EQ(r.code, exitDataError);
  EXPECT_EQ(r.err, "selfdoc: " + doc + ": not a selfdoc document (no trailer)\n");
  EXPECT_EQ(runTool({"dump", dir.file("none")}).code, exitNoInput);
  EXPECT_EQ(runTool({"dump", dir.path()}).code, exitNoInput);
}

TEST_F(DumpCommandTest, DamagedDocumentIsDumpedAsTheViewerShowsIt) {
  roundTrip("first page\n\fsecond page\n");
  std::string bytes = readFile(doc);
  // Page 2's record cut short by one byte: its text ends early.
  const std::size_t entry2 = bytes.size() - trailerSize - pageIndexEntrySize;
  bytes[entry2 + 4] = static_cast<char>(bytes[entry2 + 4] - 1);
  ASSERT_TRUE(writeFile(doc, bytes));
  const CommandResult r = runTool({"dump", doc});
  EXPECT_EQ(r.code, exitDataError);
  EXPECT_EQ(r.out, "first page\n\f\nsecond pag\n");
  EXPECT_NE(r.err.find("page 2: byteLength"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("damaged document"), std::string::npos) << r.err;

  // A trailer the viewer would refuse: nothing to dump.
  bytes[bytes.size() - trailerSize + 0x58] = 0;  // pageCount 0
  bytes[bytes.size() - trailerSize + 0x59] = 0;
  ASSERT_TRUE(writeFile(doc, bytes));
  const CommandResult refused = runTool({"dump", doc});
  EXPECT_EQ(refused.code, exitDataError);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("pageCount is 0"), std::string::npos) << refused.err;
}

// A sound document with random bytes changed in its index and trailer, and
// now and then in its records: every subcommand answers 0 or 65, never
// anything worse.
TEST_F(DumpCommandTest, DamagedDocumentsNeverCrash) {
  std::string text;
  for (int k = 0; k < 40; ++k) text += "line " + std::to_string(k) + " \xE2\x94\x80\xE2\x94\x80  x\n";
  roundTrip(text, {"--lines-per-page", "7"});
  const std::string sound = readFile(doc);
  const std::size_t tail = trailerSize + 6 * pageIndexEntrySize;
  std::mt19937 random(5);
  const std::string damaged = dir.file("damaged");
  for (int round = 0; round < 300; ++round) {
    std::string bytes = sound;
    for (int k = 0; k < 1 + round % 4; ++k) {
      const std::size_t at = round % 5 == 0 ? random() % bytes.size() : bytes.size() - 1 - random() % tail;
      bytes[at] = static_cast<char>(random());
    }
    if (round % 7 == 0) bytes.resize(bytes.size() - random() % 200);
    ASSERT_TRUE(writeFile(damaged, bytes));
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"info", damaged}, {"info", damaged, "--json"}, {"dump", damaged},
             {"dump", damaged, "--pages", "2-3"}, {"build", damaged, "-o", dir.file("out"), "--stub", stub}}) {
      const int code = runTool(args).code;
      EXPECT_TRUE(code == exitOk || code == exitDataError || (code == exitUsage && args.size() == 4))
          << args[0] << " round " << round << ": " << code;
    }
  }
}

TEST_F(DumpCommandTest, UsageErrors) {
  roundTrip("x\n");
  EXPECT_EQ(runTool({"dump"}).code, exitUsage);
  EXPECT_EQ(runTool({"dump", doc, doc}).code, exitUsage);
  EXPECT_EQ(runTool({"dump", doc, "--encoding", "latin1"}).code, exitUsage);
  const CommandResult help = runTool({"dump", "-h"});
  EXPECT_EQ(help.code, exitOk);
  EXPECT_NE(help.out.find("--pages A-B"), std::string::npos);
}

}  // namespace
}  // namespace selfdoc
