// Unicode to code page 437 for the tool's import: the byte of each character
// the PC character set has, looked up in a table (an import of tens of
// megabytes cannot afford a search per character), and a strict UTF-8 reader.
//
// The mapping is the inverse of the glyph table in console/code_page_437.h,
// so what `dump` writes reads back to the same bytes: box drawing, accented
// letters, Greek, the control-range glyphs (U+263A is 0x01, U+2302 is 0x7F,
// U+00A0 is 0xFF). U+0000 to U+007F map to themselves, control characters
// included. A few look-alikes that texts use for the same symbols are also
// accepted (see aliases in the .cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace selfdoc {

// The byte whose character is `codePoint`, or -1 when code page 437 has none.
int cp437ByteOf(char32_t codePoint);

// One UTF-8 sequence: its code point and its length in bytes. Length 0 means
// the bytes at that place are not valid UTF-8 (a stray continuation byte, a
// cut-off or overlong sequence, a surrogate, a value above U+10FFFF).
struct Utf8Char {
  char32_t codePoint = 0;
  uint8_t length = 0;
};
Utf8Char decodeUtf8(const uint8_t* bytes, std::size_t available);

// The byte offset of the first invalid sequence, or npos when all is valid.
std::size_t firstInvalidUtf8(std::string_view text);

// Text from the command line (a title, a background text) in code page 437:
// valid UTF-8 is converted, anything else is taken as code page 437 bytes.
// A character without a byte is transliterated when `transliterate` (as the
// import does it, transliteration.h), and what is left becomes '?' when
// `replace`; else the result is false and `bad` holds it.
bool argumentToCp437(std::string_view text, bool replace, bool transliterate, std::string& out,
                     char32_t& bad);

}  // namespace selfdoc
