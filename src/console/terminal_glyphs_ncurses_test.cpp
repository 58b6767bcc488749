#include "console/terminal_glyphs_ncurses.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "services/code_page_437.h"
#include "support/scoped_env.h"

namespace selfdoc {
namespace {

// tmux-256color's and xterm's acsc: xterm lacks the board (h), the block (0)
// and the arrows.
constexpr const char* tmuxAcsc = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
constexpr const char* xtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

// ISO 8859-1: every code point up to U+00FF is its own byte.
bool latin1(char32_t codePoint, std::string& bytes) {
  if (codePoint > 0xFF) return false;
  bytes.assign(1, static_cast<char>(codePoint));
  return true;
}
// A character set that puts the box drawing in 0x80-0x9F (as KOI8-R does)
// and others behind an escape sequence (as stateful ones do).
bool hostile(char32_t codePoint, std::string& bytes) {
  if (codePoint >= 0x2500 && codePoint < 0x2580) {
    bytes.assign(1, static_cast<char>(0x80 + (codePoint & 0x1F)));
    return true;
  }
  bytes = "\x1b$B" + std::string(1, static_cast<char>(codePoint & 0x7F));
  return true;
}

bool harmlessByte(unsigned char b) { return (b >= 0x20 && b < 0x7F) || b >= 0xA0; }

TEST(TerminalGlyphs, Utf8IsEveryGlyphInUtf8) {
  const TerminalGlyphs glyphs;
  EXPECT_TRUE(glyphs.utf8());
  for (int b = 0; b < 256; ++b) {
    std::string expected;
    appendUtf8(expected, cp437ToUnicode(static_cast<uint8_t>(b)));
    EXPECT_EQ(glyphs.text(static_cast<uint8_t>(b)), expected) << b;
    EXPECT_FALSE(glyphs.lineDrawing(static_cast<uint8_t>(b))) << b;
  }
}

TEST(TerminalGlyphs, NoByteOfAnyGlyphIsAControl) {
  const struct {
    LocaleEncoder encode;
    const char* acsc;
    const char* what;
  } sets[] = {{nullptr, nullptr, "ASCII"},       {nullptr, tmuxAcsc, "ASCII with line graphics"},
              {latin1, xtermAcsc, "Latin-1"},    {hostile, tmuxAcsc, "an encoder with controls"},
              {nullptr, "q\x1bx\x9b", "an acsc with controls"}};
  for (const auto& set : sets) {
    const TerminalGlyphs glyphs(set.encode, set.acsc);
    EXPECT_FALSE(glyphs.utf8());
    for (int b = 0; b < 256; ++b) {
      const std::string_view text = glyphs.text(static_cast<uint8_t>(b));
      ASSERT_FALSE(text.empty()) << set.what << " " << b;
      for (char c : text) EXPECT_TRUE(harmlessByte(static_cast<unsigned char>(c))) << set.what << " byte " << b;
      // One cell each: a single byte, or the locale's character of one column.
      if (set.encode != latin1) {
        EXPECT_EQ(text.size(), 1u) << set.what << " " << b;
      }
    }
  }
}

struct GlyphCase {
  uint8_t byte;
  const char* ascii;   // no locale, no line graphics
  const char* latin1;  // Latin-1 with xterm's line graphics
  bool lineDrawing;    // ... drawn in the alternate set
};

TEST(TerminalGlyphs, EachGlyphByLocaleThenLineGraphicsThenAscii) {
  const TerminalGlyphs ascii(nullptr, nullptr);
  const TerminalGlyphs latin(latin1, xtermAcsc);
  const GlyphCase cases[] = {
      {'A', "A", "A", false},
      {0x00, " ", " ", false},
      {0x82, "e", "\xE9", false},   // é
      {0x81, "u", "\xFC", false},   // ü
      {0xAB, "/", "\xBD", false},   // ½
      {0xAE, "<", "\xAB", false},   // «, the pager's marker
      {0xAF, ">", "\xBB", false},   // »
      {0x14, "P", "\xB6", false},   // ¶ in the control range
      {0xF8, "o", "\xB0", false},   // ° is Latin-1's before it is a line graphic
      {0xFF, " ", "\xA0", false},   // the no-break space
      {0xE1, "s", "\xDF", false},   // ß
      {0xC4, "-", "q", true},       // ─
      {0xCD, "=", "q", true},       // ═: no double lines in the set
      {0xBA, "|", "x", true},       // ║
      {0xC9, "+", "l", true},       // ╔
      {0xBC, "+", "j", true},       // ╝
      {0xCE, "+", "n", true},       // ╬
      {0xB1, ":", "a", true},       // ▒
      {0x04, "*", "`", true},       // ♦
      {0xB0, ".", ".", false},      // ░: xterm has no board of squares
      {0xDB, "#", "#", false},      // █: nor a block
      {0xDF, "#", "#", false},      // ▀: no half blocks anywhere
      {0x1A, ">", ">", false},      // →: nor arrows
      {0x01, "o", "o", false},      // ☺
      {0x7F, "^", "^", false},      // ⌂
  };
  for (const GlyphCase& c : cases) {
    EXPECT_EQ(ascii.text(c.byte), c.ascii) << int(c.byte);
    EXPECT_FALSE(ascii.lineDrawing(c.byte)) << int(c.byte);
    EXPECT_EQ(latin.text(c.byte), c.latin1) << int(c.byte);
    EXPECT_EQ(latin.lineDrawing(c.byte), c.lineDrawing) << int(c.byte);
  }
  // Where the terminal has them, the board, the block and the arrows.
  const TerminalGlyphs tmux(nullptr, tmuxAcsc);
  for (const auto& [byte, key] : {std::pair{0xB0, "h"}, {0xDB, "0"}, {0x1A, "+"}, {0x19, "."}}) {
    EXPECT_TRUE(tmux.lineDrawing(static_cast<uint8_t>(byte))) << byte;
    EXPECT_EQ(tmux.text(static_cast<uint8_t>(byte)), key) << byte;
  }
  // An encoder's control bytes are refused: line graphics, then ASCII.
  const TerminalGlyphs refused(hostile, tmuxAcsc);
  EXPECT_EQ(refused.text(0xC4), "q");
  EXPECT_EQ(refused.text(0x82), "e");
}

TEST(TerminalGlyphs, ClosestAsciiKeepsPrintableAscii) {
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(closestAscii(static_cast<uint8_t>(b)), b);
  for (int b = 0; b < 256; ++b) {
    const char c = closestAscii(static_cast<uint8_t>(b));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << b;
  }
}

TEST(TerminalGlyphs, Utf8IsKnownByItsName) {
  for (const char* name : {"UTF-8", "utf8", "en_US.UTF-8", "C.utf8", "de_DE.Utf-8@euro"}) EXPECT_TRUE(namesUtf8(name)) << name;
  for (const char* name : {"", "C", "POSIX", "ANSI_X3.4-1968", "ISO-8859-1", "en_US.ISO-8859-15", "utf"})
    EXPECT_FALSE(namesUtf8(name)) << name;
}

TEST(TerminalGlyphs, TheLocaleComesFromTheEnvironment) {
  const struct {
    const char* lang;
    bool utf8;
    bool loaded;
  } cases[] = {
      {"C.UTF-8", true, true},
      {"C", false, true},
      {"", false, true},  // unset: C
      // Named but not installed here: the name says what the terminal is.
      {"xx_NOWHERE.UTF-8", true, false},
      {"xx_NOWHERE.ISO-8859-1", false, false},
  };
  ScopedEnv all("LC_ALL", "");
  ScopedEnv ctype("LC_CTYPE", "");
  for (const auto& c : cases) {
    ScopedEnv lang("LANG", c.lang);
    const LocaleCharset charset = readLocaleCharset();
    EXPECT_EQ(charset.utf8, c.utf8) << c.lang;
    EXPECT_EQ(charset.loaded, c.loaded) << c.lang;
  }
  {
    ScopedEnv lang("LANG", "C.UTF-8");
    readLocaleCharset();
    std::string bytes;
    ASSERT_TRUE(encodeInLocale(U'\u00E9', bytes));
    EXPECT_EQ(bytes, "\xC3\xA9");
  }
  {
    ScopedEnv lang("LANG", "C");
    readLocaleCharset();
    std::string bytes;
    EXPECT_FALSE(encodeInLocale(U'\u00E9', bytes));
  }
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace selfdoc
