#include "tool/text_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/tool_test_helpers.h"

namespace selfdoc {
namespace {

using Pages = std::vector<std::vector<std::string>>;

ImportOptions named(const std::string& name) {
  ImportOptions options;
  options.sourceName = name;
  return options;
}

ImportOptions withEncoding(InputEncoding encoding) {
  ImportOptions options;
  options.encoding = encoding;
  return options;
}

ImportOptions withLines(int lines) {
  ImportOptions options;
  options.linesPerPage = lines;
  return options;
}

ImportOptions withWrap(int columns) {
  ImportOptions options;
  options.wrapColumns = columns;
  return options;
}

TEST(TextImport, MapsUtf8ToCodePage437) {
  struct Case {
    const char* utf8;
    const char* cp437;
  } cases[] = {
      {"┌─┬─┐│└┘", "\xDA\xC4\xC2\xC4\xBF\xB3\xC0\xD9"},
      {"╔═╗║╚╝░▒▓█", "\xC9\xCD\xBB\xBA\xC8\xBC\xB0\xB1\xB2\xDB"},
      {"café Größe señor Ä", "caf\x82 Gr\x94\xE1\x65 se\xA4or \x8E"},
      {"☺☻♥♦♣♠•◘○", "\x01\x02\x03\x04\x05\x06\x07\x08\x09"},
      {"►◄↕‼¶§▬↨↑↓→←∟↔▲▼", "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"},
      {"⌂", "\x7F"},
      {"a\u00A0b", "a\xFF" "b"},
      {"αßΓπΣσµτΦΘΩδ∞φε∩", "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"},
      {"β μ", "\xE1 \xE6"},  // look-alikes of ß and µ
      {"½ ¼ ± ² °", "\xAB \xAC \xF1 \xFD \xF8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(importPages(c.utf8), Pages({{c.cp437}})) << c.utf8;
  }
}

TEST(TextImport, UnmappableCharacterNamesLineAndColumn) {
  EXPECT_EQ(importError("first\nab é 中 x\n", named("notes.txt")),
            "notes.txt:2:6: character U+4E2D (中) has no code page 437 equivalent; use --replace "
            "to write it as '?'");
  // The column counts characters, not bytes, and a tab as one.
  EXPECT_EQ(importError("\t☃", named("t")).substr(0, 6), "t:1:2:");
  EXPECT_EQ(importError("one\r\ntwo\rthree 😀", named("t")).substr(0, 8), "t:3:7: c");
}

TEST(TextImport, AControlCharacterIsNotEchoedInTheMessage) {
  ImportOptions options = named("c");
  options.removeControls = false;
  EXPECT_EQ(importError("a\u0085b\u009B", options),
            "c:1:2: character U+0085 has no code page 437 equivalent; use --replace to write it as '?'");
}

TEST(TextImport, ReplaceWritesQuestionMarks) {
  ImportOptions options;
  options.replaceUnmappable = true;
  const ImportedText text = importText("a ☃quoted☃ 中文 é\n", options);
  EXPECT_EQ(text.pages(), Pages({{"a ?quoted? ?? \x82"}}));
  EXPECT_EQ(text.replacedCharacters, 4u);
}

TEST(TextImport, CodePage437InputKeepsEveryByte) {
  std::string high;
  std::string low = "\x01\x02\x1B\x7F";
  for (int b = 0x80; b < 0xC0; ++b) high += static_cast<char>(b);
  for (int b = 0xC0; b < 0x100; ++b) low += static_cast<char>(b);
  const std::string text = high + "\n" + low;
  EXPECT_EQ(importPages(text, withEncoding(InputEncoding::cp437)), Pages({{high, low}}));
  // Not valid UTF-8, so the automatic choice reads the same bytes.
  const ImportedText guessed = importText(text, {});
  EXPECT_FALSE(guessed.readAsUtf8);
  EXPECT_EQ(guessed.pages(), Pages({{high, low}}));
}

TEST(TextImport, AutomaticReadsValidUtf8AsUtf8) {
  const ImportedText utf8 = importText("\xC3\xA9", {});
  EXPECT_TRUE(utf8.readAsUtf8);
  EXPECT_EQ(utf8.pages(), Pages({{"\x82"}}));
  // The same two bytes read as code page 437 are two characters.
  EXPECT_EQ(importPages("\xC3\xA9", withEncoding(InputEncoding::cp437)), Pages({{"\xC3\xA9"}}));
  // Valid UTF-8 up to a late bad byte: the whole text is code page 437.
  const ImportedText late = importText("caf\xC3\xA9\nok\n\xC4\xC4\n", {});
  EXPECT_FALSE(late.readAsUtf8);
  EXPECT_EQ(late.pages(), Pages({{"caf\xC3\xA9", "ok", "\xC4\xC4"}}));
  // An unmappable character before the bad byte is no error then.
  EXPECT_EQ(importPages("中\n\xFF"), Pages({{"\xE4\xB8\xAD", "\xFF"}}));
}

TEST(TextImport, ExplicitUtf8RejectsInvalidBytes) {
  ImportOptions options = withEncoding(InputEncoding::utf8);
  options.sourceName = "in";
  const char* bad[] = {"ok\nab\xC4\xC4", "ok\nab\xED\xA0\x80", "ok\nab\xC0\xAF", "ok\nab\xE2\x94"};
  for (const char* text : bad) {
    const std::string error = importError(text, options);
    EXPECT_EQ(error.substr(0, 7), "in:2:3:") << error;
    EXPECT_NE(error.find("invalid UTF-8"), std::string::npos) << error;
  }
}

TEST(TextImport, SkipsByteOrderMarkInUtf8Only) {
  EXPECT_EQ(importPages("\xEF\xBB\xBFHi\n"), Pages({{"Hi"}}));
  EXPECT_EQ(importPages("\xEF\xBB\xBFHi\n", withEncoding(InputEncoding::cp437)),
            Pages({{"\xEF\xBB\xBFHi"}}));
}

TEST(TextImport, RefusesUtf16) {
  const std::string error = importError(std::string("\xFF\xFEH\0i\0", 6), named("u16"));
  EXPECT_NE(error.find("u16: the text is UTF-16"), std::string::npos) << error;
}

TEST(TextImport, LineEnds) {
  EXPECT_EQ(importPages("a\r\nb\rc\nd"), Pages({{"a", "b", "c", "d"}}));
  EXPECT_EQ(importPages("a\n"), Pages({{"a"}}));
  EXPECT_EQ(importPages("a\n\n\nb\n\n"), Pages({{"a", "", "", "b", ""}}));
  EXPECT_EQ(importPages("\n"), Pages({{""}}));
}

TEST(TextImport, EmptyTextIsOnePageWithoutLines) {
  EXPECT_EQ(importPages(""), Pages({{}}));
  EXPECT_EQ(importPages("\xEF\xBB\xBF"), Pages({{}}));
}

TEST(TextImport, TabsAdvanceToMultiplesOfEight) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\tx", "        x"},
      {"ab\tc", "ab      c"},
      {"1234567\tx", "1234567 x"},
      {"12345678\tx", "12345678        x"},
      {"\t\tx", "                x"},
      {"é\tx", "\x82       x"},  // one character, one column
      {"a\tb\tc", "a       b       c"},
      {"text\t", "text"},  // a tab at the end is a trailing blank
  };
  for (const Case& c : cases) EXPECT_EQ(importPages(c.in), Pages({{c.out}})) << c.in;
}

TEST(TextImport, DropsTrailingBlanksOnly) {
  EXPECT_EQ(importPages("  lead   \nend \t \n"), Pages({{"  lead", "end"}}));
}

TEST(TextImport, FormFeedsEndPages) {
  struct Case {
    const char* in;
    Pages pages;
  } cases[] = {
      {"a\fb", {{"a"}, {"b"}}},
      {"a\n\fb\n", {{"a"}, {"b"}}},
      {"a\n\f\nb\n", {{"a"}, {"b"}}},  // the line end after it is part of the break
      {"a\f\r\nb", {{"a"}, {"b"}}},
      {"a\n\f\n\nb", {{"a"}, {"", "b"}}},  // an empty line at a page's top stays
      {"a\n\f\n\f\nb", {{"a"}, {}, {"b"}}},
      {"\fa", {{}, {"a"}}},
      {"a\f", {{"a"}}},  // a form feed at the end starts no page
      {"a\n\f\n", {{"a"}}},
      {"x\fy\fz", {{"x"}, {"y"}, {"z"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(importPages(c.in), c.pages) << c.in;
}

TEST(TextImport, PagesHoldLinesPerPageLines) {
  EXPECT_EQ(importPages("1\n2\n3\n4\n5\n", withLines(2)), Pages({{"1", "2"}, {"3", "4"}, {"5"}}));
  EXPECT_EQ(importPages("1\n2\n3\n4\n", withLines(2)), Pages({{"1", "2"}, {"3", "4"}}));
  // A form feed after a full page makes no empty page.
  EXPECT_EQ(importPages("1\n2\n\f3\n", withLines(2)), Pages({{"1", "2"}, {"3"}}));
  EXPECT_EQ(importPages("1\n\f2\n3\n4\n", withLines(2)), Pages({{"1"}, {"2", "3"}, {"4"}}));
}

TEST(TextImport, ControlCharactersAreKept) {
  const std::string text("a\x01" "b\x1B\x7F\x00z\x1B", 10);
  EXPECT_EQ(importPages(text), Pages({{text}}));
  EXPECT_EQ(importPages(text, withEncoding(InputEncoding::cp437)), Pages({{text}}));
  // With --keep-controls, escape sequences and backspaces too.
  ImportOptions keep;
  keep.removeControls = false;
  const std::string formatted("\x1B[1mb\x08" "b\x1B[0m", 10);
  EXPECT_EQ(importPages(formatted, keep), Pages({{formatted}}));
}

TEST(TextImport, WrapsAtTheLastBlank) {
  struct Case {
    const char* in;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
      {"abcd efgh", 4, {"abcd", "efgh"}},  // the blank just past the width
      {"ab   cd", 3, {"ab", "cd"}},         // the blanks at a break go
      {"aaaaaaaaaa", 4, {"aaaa", "aaaa", "aa"}},
      {"    aaaaaaaa", 6, {"    aa", "aaaaaa"}},  // only indentation before the word
      {"a bbbbbbbbb c", 5, {"a", "bbbbb", "bbbb", "c"}},
      {"short", 10, {"short"}},
      {"\tx y", 9, {"        x", "y"}},  // wrapped after the tabs are expanded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(importPages(c.in, withWrap(c.width)), Pages({c.lines})) << c.in << " / " << c.width;
  }
  ImportOptions options = withWrap(3);
  options.linesPerPage = 2;
  EXPECT_EQ(importPages("aa bb cc\ndd", options), Pages({{"aa", "bb"}, {"cc", "dd"}}));
}

TEST(TextImport, LineThatDoesNotFitNamesTheLine) {
  // Two characters in turn, so that no run shortens them: FC c each.
  auto accents = [](std::size_t n) {
    std::string text;
    for (std::size_t k = 0; k < n; ++k) text += k % 2 ? '\x83' : '\x82';
    return text;
  };
  const std::string fits = accents(127);  // 254 bytes
  const std::string tooLong = accents(128);
  ImportOptions options = withEncoding(InputEncoding::cp437);
  options.sourceName = "big.txt";
  EXPECT_EQ(importText("a\n" + fits + "\n", options).pages(), Pages({{"a", fits}}));
  const std::string error = importError("a\nb\n" + tooLong + "\n", options);
  EXPECT_EQ(error.substr(0, 10), "big.txt:3:") << error;
  EXPECT_NE(error.find("256 bytes"), std::string::npos) << error;
  EXPECT_NE(error.find("--wrap"), std::string::npos) << error;

  // Runs make long lines short: 5,000 blanks between two words fit.
  EXPECT_EQ(importPages("a" + std::string(5000, ' ') + "b").front().front().size(), 5002u);
  // Far beyond what 255 bytes can hold, whatever the text.
  EXPECT_NE(importError(std::string(40000, 'x') + "y").find("40001 characters"), std::string::npos);
}

TEST(TextImport, WrappedLineThatStillDoesNotFit) {
  ImportOptions options = withEncoding(InputEncoding::cp437);
  options.wrapColumns = 200;
  options.sourceName = "w";
  std::string accents;
  for (int k = 0; k < 300; ++k) accents += k % 2 ? '\x83' : '\x82';
  const std::string error = importError("ok\n" + accents, options);
  EXPECT_EQ(error.substr(0, 4), "w:2:") << error;
  EXPECT_NE(error.find("even wrapped at 200"), std::string::npos) << error;
}

TEST(TextImport, TooManyPagesSaysHowMany) {
  std::string lines;
  for (int k = 0; k < 8191; ++k) lines += "x\n";
  ImportOptions options = withLines(1);
  options.sourceName = "many";
  const std::string error = importError(lines, options);
  EXPECT_NE(error.find("many: the text makes 8191 pages of 1 lines"), std::string::npos) << error;
  EXPECT_NE(error.find("--lines-per-page 2"), std::string::npos) << error;

  lines.resize(lines.size() - 2);
  EXPECT_EQ(importText(lines, options).pageCount(), 8190u);
}

// A large text is imported in parts, in parallel; small parts here make
// many of them out of a small text.
ImportOptions inParts(std::size_t size, ImportOptions options = {}) {
  options.minimumPartSize = size;
  return options;
}

TEST(TextImport, ImportsInPartsAsInOne) {
  std::string text = "\xEF\xBB\xBF";
  for (int k = 0; k < 400; ++k) {
    text += "line " + std::to_string(k) + (k % 3 ? "\t\xE2\x94\x80 tab" : "   ");
    text += k % 7 == 0 ? "\r\n" : k % 11 == 0 ? "\r" : k % 13 == 0 ? "\f" : k % 17 == 0 ? "\n\f\n" : "\n";
    if (k % 50 == 0) text += std::string(300, '-') + " word word word word\n";
  }
  ImportOptions options;
  options.linesPerPage = 9;
  options.wrapColumns = 30;
  const Pages whole = importPages(text, options);
  ASSERT_GT(whole.size(), 20u);
  for (std::size_t size : {1u, 7u, 64u, 500u, 3000u}) {
    EXPECT_EQ(importPages(text, inParts(size, options)), whole) << size;
  }
  // Read as code page 437 too.
  options.encoding = InputEncoding::cp437;
  EXPECT_EQ(importPages(text, inParts(64, options)), importPages(text, options));
}

TEST(TextImport, PartsReportTheFirstErrorOfTheText) {
  std::string text;
  for (int k = 1; k <= 300; ++k) text += k == 150 || k == 250 ? "x \xE4\xB8\xAD\n" : "plain line\n";
  ImportOptions options = inParts(64);
  options.sourceName = "t";
  EXPECT_EQ(importError(text, options).substr(0, 10), "t:150:3: c");
  // A bad byte in a later part: the whole text is code page 437.
  const ImportedText guessed = importText(text + "\xFF\n", options);
  EXPECT_FALSE(guessed.readAsUtf8);
  EXPECT_EQ(guessed.lines[149], "x \xE4\xB8\xAD");
}

TEST(TextImport, LinesPerPageOutOfRangeIsAUsageError) {
  for (int lines : {0, -1, 511}) {
    try {
      importText("x", withLines(lines));
      ADD_FAILURE() << lines;
    } catch (const ToolError& e) {
      EXPECT_EQ(e.exitCode(), exitUsage);
    }
  }
}

}  // namespace
}  // namespace selfdoc
