// How the 256 glyphs of code page 437 reach a terminal, by the character set
// of the locale it runs in.
//
// In a UTF-8 locale every glyph goes out as its Unicode character in UTF-8.
// In any other (C, POSIX, ISO 8859-n ...) a glyph goes out as the locale's
// own byte for it where its character set has one (ISO 8859-1 has é, ü, ½),
// else, for the frames, blocks and a few symbols, as a character of the
// terminal's alternate character set (terminfo acsc, drawn between smacs
// and rmacs, as curses draws line graphics), else as the closest plain ASCII
// character. Each glyph fills one cell. No glyph is ever written as a byte
// below 0x20, 0x7F or 0x80-0x9F (the C1 controls of an 8-bit terminal), so
// nothing in a document can become a control sequence, in any locale.
// doc/terminal.md has the tables.
//
// The tables are pure and tested without a terminal; readLocaleCharset and
// encodeInLocale ask the C library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace selfdoc {

// The locale's own bytes for a Unicode character, or false when its
// character set has none (or it would not fill exactly one column).
using LocaleEncoder = bool (*)(char32_t codePoint, std::string& bytes);

class TerminalGlyphs {
 public:
  // Every glyph in UTF-8.
  TerminalGlyphs();
  // A locale whose character set is not UTF-8: `encode` (null: plain ASCII
  // only) and the terminal's acsc capability (null: no alternate set).
  TerminalGlyphs(LocaleEncoder encode, const char* acsc);

  bool utf8() const { return utf8_; }
  // The bytes that draw the glyph of `byte` (in the alternate set when
  // lineDrawing says so).
  std::string_view text(uint8_t byte) const {
    return std::string_view(glyphs_[byte].bytes, glyphs_[byte].length);
  }
  bool lineDrawing(uint8_t byte) const { return glyphs_[byte].lineDrawing; }

 private:
  struct Glyph {
    char bytes[4] = {' '};
    uint8_t length = 1;
    bool lineDrawing = false;
  };
  bool utf8_ = true;
  std::array<Glyph, 256> glyphs_{};
};

// The plain ASCII character (0x20-0x7E) closest to the glyph of `byte`:
// é is e, ─ is -, ═ is =, the corners are +, « is <.
char closestAscii(uint8_t byte);
// The VT100 alternate-set character (acsc's key: q a horizontal line, l the
// top left corner, a the checker board ...) that draws the glyph of `byte`
// best, or 0 when none does. Double lines become single ones: the set has
// no double lines.
char lineDrawingKey(uint8_t byte);

// What the locale of the environment says about its characters.
struct LocaleCharset {
  bool utf8 = false;
  // The C library's conversion can be asked (the locale is installed).
  bool loaded = false;
};
// Reads the locale's character set from the environment (setlocale of
// LC_CTYPE from LC_ALL, LC_CTYPE or LANG; nl_langinfo(CODESET)). A locale that the environment names
// but this system lacks (LANG=en_US.UTF-8 without that locale installed)
// counts as UTF-8 when its name says so, as less reads it.
LocaleCharset readLocaleCharset();
// A name's character set is UTF-8 ("UTF-8", "utf8", "en_US.UTF-8" ...).
bool namesUtf8(std::string_view name);
// The LocaleEncoder of the locale read last: wcrtomb, and wcwidth 1.
bool encodeInLocale(char32_t codePoint, std::string& bytes);

}  // namespace selfdoc
