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

ImportOptions strict(bool replace = false) {
  ImportOptions options;
  options.transliterate = false;
  options.replaceUnmappable = replace;
  options.sourceName = "t";
  return options;
}

TEST(TextImport, TransliteratesWhatCodePage437Lacks) {
  struct Case {
    const char* utf8;
    const char* cp437;
    std::size_t transliterated;
  } cases[] = {
      {"a\u2010b\u2011c\u2012d\u2013e\u2014f\u2015g\u2212h", "a-b-c-d-e-f-g-h", 7},  // hyphens, dashes, minus
      {"\u2018one\u2019 \u201Ctwo\u201D \u201Ethree\u201F \u201Afour\u201B", "'one' \"two\" \"three\" 'four'", 8},
      {"5\u2032 6\u2033", "5' 6\"", 2},                                 // primes
      {"wait\u2026", "wait...", 1},
      {"\u0141\u00F3d\u017A \u00D8re Dvo\u0159\u00E1k", "L\xA2" "dz Ore Dvor\xA0k", 4},  // ó and á are there
      {"\u0153uvre \uFB01n \uFF21", "oeuvre fin A", 3},                   // ligatures, a wide letter
      {"x\u200By\u00ADz\uFEFF", "xyz", 3},                               // invisible characters go
      {"5 \u20AC, [|\u23AA|&], \u27E8a\u27E9", "5 EUR, [|||&], <a>", 4},
      {"caf\u00E9", "caf\x82", 0},                                         // composed: exact
      {"cafe\u0301", "caf\x82", 0},                                        // decomposed: composed, exact
      {"A\u030A \u00E8\u0301", "\x8F \x8A", 1},                          // Å; an accent on è that composes with nothing
      {"a\u0304 \u0304x", "a x", 2},                                       // ā is not there; an accent on nothing
      {"\u0101\u0301", "a", 2},                                            // ā's accent composes with ā, not with a
  };
  for (const Case& c : cases) {
    const ImportedText text = importText(c.utf8, {});
    EXPECT_EQ(text.pages(), Pages({{c.cp437}})) << c.utf8;
    EXPECT_EQ(text.transliteratedCharacters, c.transliterated) << c.utf8;
    EXPECT_EQ(text.replacedCharacters, 0u) << c.utf8;
  }
}

TEST(TextImport, WhatHasNoFormIsAnErrorOrReplaced) {
  EXPECT_EQ(importError("ok\n\u201Cx\u201D \u4E2D\u6587 \U0001F600", named("t")),
            "t:2:5: character U+4E2D (\u4E2D) has no code page 437 equivalent; use --replace to write it as '?'");
  ImportOptions replace;
  replace.replaceUnmappable = true;
  const ImportedText text = importText("\u201Cx\u201D \u4E2D\u6587 \U0001F600 \u03BB", replace);
  EXPECT_EQ(text.pages(), Pages({{"\"x\" ?? ? ?"}}));  // other scripts are not romanised
  EXPECT_EQ(text.replacedCharacters, 4u);
  EXPECT_EQ(text.transliteratedCharacters, 2u);
}

TEST(TextImport, StrictTakesOnlyExactCharacters) {
  EXPECT_EQ(importError("a\u2014b", strict()).substr(0, 23), "t:1:2: character U+2014");
  EXPECT_EQ(importError("cafe\u0301", strict()).substr(0, 23), "t:1:5: character U+0301");
  EXPECT_EQ(importPages("caf\u00E9 \u2500", strict()), Pages({{"caf\x82 \xC4"}}));
  const ImportedText text = importText("a\u2014b e\u0301", strict(true));
  EXPECT_EQ(text.pages(), Pages({{"a?b e?"}}));
  EXPECT_EQ(text.transliteratedCharacters, 0u);
}

TEST(TextImport, TakesTerminalFormattingOut) {
  struct Case {
    const char* in;
    std::vector<std::string> lines;
  } cases[] = {
      {"N\bNA\bAM\bME\bE\n  \x1B[1mbold\x1B[0m and _\bu_\bn_\bd_\be_\br", {"NAME", "  bold and under"}},
      // Tabs expand after: the coloured text lines up as the plain one.
      {"\x1B[01;34mab\x1B[0m\tc\n" "ab\tc", {"ab      c", "ab      c"}},
      // A sequence without its end stops at the line end, or at the text's.
      {"a\x1B]0;title\nnext\x1B[", {"a", "next"}},
      {"a\x1B\nb\x1B", {"a\x1B", "b\x1B"}},  // an ESC that starts nothing stays
      {"x\x1B[1m\ty", {"x       y"}},
      {"page\x1B[1\fnew", {"page", "new"}},  // a form feed ends a sequence too
  };
  for (const Case& c : cases) {
    const Pages pages = importPages(c.in);
    std::vector<std::string> lines;
    for (const auto& page : pages) lines.insert(lines.end(), page.begin(), page.end());
    EXPECT_EQ(lines, c.lines) << c.in;
  }
  const ImportedText text = importText("\x1B[1mN\bNA\bA\x1B[0m\n\x9B" "1m", {});
  EXPECT_EQ(text.removedSequences, 2u);
  EXPECT_EQ(text.overstrikes, 2u);
  // Code page 437: the same, but 0x9B is a letter.
  EXPECT_EQ(importPages("\x1B[1mN\bN\x9B", withEncoding(InputEncoding::cp437)), Pages({{"N\x9B"}}));
}

TEST(TextImport, PlacesInMessagesCountTheInputAsItIs) {
  // Columns count every character of the input line, those taken out too.
  EXPECT_EQ(importError("\x1B[1m\u4E2D", named("t")).substr(0, 7), "t:1:5: ");
  EXPECT_EQ(importError("x\b\u4E2D", named("t")).substr(0, 7), "t:1:3: ");
  EXPECT_EQ(importError("\u4E2D \x1B[1m", named("t")).substr(0, 7), "t:1:1: ");
  // A character struck out is no error, and nothing is counted twice.
  const ImportedText text = importText("\u201Cq\u201D \u4E2D\bx \x1B[0m", {});
  EXPECT_EQ(text.pages(), Pages({{"\"q\" x"}}));
  EXPECT_EQ(text.transliteratedCharacters, 2u);
  ImportOptions replace;
  replace.replaceUnmappable = true;
  EXPECT_EQ(importText("\u4E2D\u4E2D\b_\x1B[m", replace).replacedCharacters, 2u);
}

TEST(TextImport, BytesThatAreNotUtf8CountAlsoInsideSequences) {
  // Inside an OSC title: the text is code page 437 all the same.
  const ImportedText guessed = importText("\x1B]0;caf\xE9\a ok\n", {});
  EXPECT_FALSE(guessed.readAsUtf8);
  EXPECT_EQ(guessed.pages(), Pages({{"\xE9\a ok"}}));
  ImportOptions utf8 = withEncoding(InputEncoding::utf8);
  utf8.sourceName = "t";
  EXPECT_EQ(importError("ok\n\x1B]0;caf\xE9\a\n", utf8).substr(0, 17), "t:2:8: invalid UT");
  EXPECT_EQ(importError("ok\n\xFF\bx\n", utf8).substr(0, 17), "t:2:1: invalid UT");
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
  const std::string text("a\x01" "b\x1B\x7F\x00z\x1B", 8);
  EXPECT_EQ(importPages(text), Pages({{text}}));
  EXPECT_EQ(importPages(text, withEncoding(InputEncoding::cp437)), Pages({{text}}));
  // With --keep-controls, escape sequences and backspaces too.
  ImportOptions keep;
  keep.removeControls = false;
  const std::string formatted("\x1B[1mb\x08" "b\x1B[0m");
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
