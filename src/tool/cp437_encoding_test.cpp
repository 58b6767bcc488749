/*
 * Tests the conversion from Unicode to code page 437 in three layers: single code points to bytes,
 * UTF-8 sequences to code points, and whole command-line arguments to bytes. The glyph table in
 * the other direction serves as the reference for the first layer. The last layer also covers the
 * switches for transliteration and replacement, and input that is no UTF-8.
 */
#include "tool/cp437_encoding.h"

#include <gtest/gtest.h>

#include "services/code_page_437.h"

namespace selfdoc {
namespace {

TEST(Cp437Encoding, EveryGlyphMapsBackToItsByte) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(cp437ByteOf(cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
  }
  // Byte 0 shows as a blank, but a blank is the space.
  EXPECT_EQ(cp437ByteOf(U' '), 0x20);
}

TEST(Cp437Encoding, AsciiAndControlCharactersAreThemselves) {
  for (char32_t c = 0; c < 0x80; ++c) {
    EXPECT_EQ(cp437ByteOf(c), static_cast<int>(c)) << static_cast<uint32_t>(c);
  }
}

TEST(Cp437Encoding, CharactersOutsideTheSetHaveNoByte) {
  // The last value is one past U+10FFFF, so even a number that is no code point has to give -1.
  for (char32_t c : {U'\u0080', U'\u009F', U'\u00F8', U'\u201C', U'\u2014', U'\u4E2D', U'\uFFFD',
                     U'\U0001F600', char32_t{0x110000}}) {
    EXPECT_EQ(cp437ByteOf(c), -1) << static_cast<unsigned>(c);
  }
}

TEST(Cp437Encoding, DecodesUtf8Strictly) {
  struct Case {
    const char* bytes;
    char32_t codePoint;
    int length;
  } cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", U'\u00E9', 2},
      {"\xE2\x94\x80", U'\u2500', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\x80", 0, 0},              // a continuation byte alone
      {"\xC1\xBF", 0, 0},          // overlong
      {"\xE0\x80\x80", 0, 0},      // overlong
      {"\xED\xB0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xE2\x94", 0, 0},          // cut off
      {"\xC3" "A", 0, 0},          // not followed by a continuation
  };
  for (const Case& c : cases) {
    // The string's size is what the decoder may read: the cut-off case offers exactly 2 bytes of a
    // 3-byte sequence.
    const std::string bytes(c.bytes);
    const Utf8Char got = decodeUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(got.length, c.length) << bytes;
    if (c.length > 0) {
      EXPECT_EQ(static_cast<uint32_t>(got.codePoint), static_cast<uint32_t>(c.codePoint)) << bytes;
    }
  }
}

TEST(Cp437Encoding, FindsTheFirstInvalidByte) {
  EXPECT_EQ(firstInvalidUtf8("plain ascii text, long enough for words"), std::string::npos);
  EXPECT_EQ(firstInvalidUtf8("0123456789abcdef\xC3\xA9xyz"), std::string::npos);
  // The lead byte at offset 16 is reported, not the x at 17 that fails to continue it.
  EXPECT_EQ(firstInvalidUtf8("0123456789abcdef\xC3xyz"), 16u);
  EXPECT_EQ(firstInvalidUtf8("\xFF"), 0u);
}

TEST(Cp437Encoding, ArgumentsAreConverted) {
  std::string out;
  char32_t bad = 0;
  ASSERT_TRUE(argumentToCp437("Café ─", false, true, out, bad));
  EXPECT_EQ(out, "Caf\x82 \xC4");
  EXPECT_FALSE(argumentToCp437("x 中", false, true, out, bad));
  EXPECT_EQ(static_cast<uint32_t>(bad), 0x4E2Du);
  ASSERT_TRUE(argumentToCp437("x 中", true, true, out, bad));
  EXPECT_EQ(out, "x ?");
  // Transliterated like the text, unless strict.
  ASSERT_TRUE(argumentToCp437("Notes — “draft” Łódź e\u0301", false, true, out, bad));
  // The literal is split after \xA2 because a hex escape would take the d as one more digit. The e
  // and its combining accent U+0301 come out as the single byte 0x82.
  EXPECT_EQ(out, "Notes - \"draft\" L\xA2" "dz \x82");  // ó is in the code page
  EXPECT_FALSE(argumentToCp437("Notes — draft", false, false, out, bad));
  EXPECT_EQ(static_cast<uint32_t>(bad), 0x2014u);
  // Not UTF-8: taken as code page 437 bytes.
  ASSERT_TRUE(argumentToCp437("\xC4\xC4", false, true, out, bad));
  EXPECT_EQ(out, "\xC4\xC4");
}

}  // namespace
}  // namespace selfdoc
