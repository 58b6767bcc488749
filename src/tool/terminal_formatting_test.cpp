#include "tool/terminal_formatting.h"

#include <gtest/gtest.h>

#include <string>

namespace selfdoc {
namespace {

// What remains of a line, as text.
std::string remains(std::string_view line, bool utf8 = true) {
  TerminalLineCleaner cleaner;
  std::string out;
  for (const LinePiece& piece : cleaner.clean(line, utf8).pieces) out += line.substr(piece.begin, piece.end - piece.begin);
  return out;
}

struct Case {
  const char* line;
  const char* remains;
};

TEST(TerminalFormatting, RemovesEscapeSequencesByTheirGrammar) {
  const Case cases[] = {
      {"\x1B[1mbold\x1B[0m", "bold"},
      {"\x1B[01;31m\x1B[Kred\x1B[m\x1B[K.", "red."},
      {"a\x1B[?25lb\x1B[2 qc", "abc"},                         // private parameters, an intermediate
      {"a\x1B]0;title\ab", "ab"},                               // OSC to BEL
      {"\x1B]8;;file://h/caf\xC3\xA9\x1B\\link\x1B]8;;\x1B\\.", "link."},  // OSC 8 to ST, UTF-8 in it
      {"a\x1BPq#0;1\x1B\\b\x1B_app\x1B\\c", "abc"},             // DCS and APC strings
      {"a\x1B(Bb\x1B)0c\x1B" "7d\x1B=e\x1B" "c", "abcde"},      // other escape sequences
      {"a\x1B\x1B[1mb", "a\x1B" "b"},                           // an ESC that starts nothing stays
      {"a\x1B", "a\x1B"},
      {"a\x1B\x7F", "a\x1B\x7F"},
      {"a\x1B\xC3\xA9", "a\x1B\xC3\xA9"},
      // Broken off: removed up to the byte that broke it, which is text.
      {"a\x1B[12", "a"},
      {"a\x1B[1;\x01z", "a\x01z"},
      {"a\x1B[12\xC3\xA9z", "a\xC3\xA9z"},
      {"a\x1B]0;no end", "a"},
      {"a\x1B]0;t\x01z", "a\x01z"},
      {"a\x1B]0;t\x1B[1mz", "az"},                              // a new sequence ends the string
      {"a\x1B(", "a"},
      // The 8-bit forms, in UTF-8 text.
      {"a\u009B1mb\u009B0m", "ab"},
      {"a\u009D0;t\u009Cb", "ab"},
      {"a\u0085b\u009Cc", "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(remains(c.line), c.remains) << c.line;
}

TEST(TerminalFormatting, EightBitFormsAreLettersInCodePage437) {
  EXPECT_EQ(remains("a\x9B" "1mb\xC2\x9B", false), "a\x9B" "1mb\xC2\x9B");
  EXPECT_EQ(remains("\x1B[1m\x82\x1B[0m", false), "\x82");
}

TEST(TerminalFormatting, ResolvesOverstrikes) {
  const Case cases[] = {
      {"b\bbo\bol\bld\bd", "bold"},
      {"_\bu_\bn", "un"},
      {"x\b_", "x"},          // an underscore never replaces a character
      {"_\bx\bx", "x"},       // bold and underlined
      {"+\bo", "o"},          // two glyphs: the later one
      {"a\b ", "a"},          // nor does a blank
      {" \bx", "x"},
      {"ab\b\bcd", "cd"},     // back over two characters
      {"ab\b\b\bcd", "cd"},   // not before the start
      {"\bx", "x"},
      {"x\b", "x"},
      {"\xC3\xA9\b\xC3\xA9", "\xC3\xA9"},                        // multi-byte characters
      {"\xE2\x80\x90\b\xE2\x80\x90", "\xE2\x80\x90"},
      {"e\xCC\x81\be\xCC\x81", "e\xCC\x81"},                     // a mark goes with its character
      {"x\b_\xCC\x81y", "xy"},                                   // and falls with it
      {"\x1B[1mx\x1B[0m\bx", "x"},                               // formatting between the strikes
      {"a\tb\bc", "a\tc"},
  };
  for (const Case& c : cases) EXPECT_EQ(remains(c.line), c.remains) << c.line;
}

TEST(TerminalFormatting, CountsWhatItTakesOut) {
  TerminalLineCleaner cleaner;
  const CleanedLine& cleaned = cleaner.clean("\x1B[1mN\bNA\bAM\bME\bE\x1B[0m \x1B", true);
  EXPECT_EQ(cleaned.removedSequences, 2u);
  EXPECT_EQ(cleaned.overstrikes, 4u);
  // The pieces are places in the line: the text, then the blank and the ESC.
  ASSERT_EQ(cleaned.pieces.size(), 5u);
  EXPECT_EQ(cleaned.pieces.back().begin, 20u);
  EXPECT_EQ(cleaned.pieces.back().end, 22u);
}

TEST(TerminalFormatting, FindsFormattingToTakeOut) {
  EXPECT_FALSE(hasTerminalFormatting("plain caf\xC3\xA9 \x01", true));
  EXPECT_TRUE(hasTerminalFormatting("x\x1B", true));
  EXPECT_TRUE(hasTerminalFormatting("x\b_", false));
  EXPECT_TRUE(hasTerminalFormatting("x\xC2\x9B", true));
  EXPECT_FALSE(hasTerminalFormatting("x\xC2\x9B", false));
}

}  // namespace
}  // namespace selfdoc
