// Code page 437, the PC's character set, and its Unicode glyphs. Text inside
// the program is code page 437 bytes; only the edges (the terminal binding,
// the print spooler, the tool's import and export) turn it into Unicode and
// back. It sits with the services, the lowest layer, because every layer
// above may meet the edge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace selfdoc {

// The glyph a PC shows for the byte. Every byte has one, the control range
// included, so no document byte reaches a terminal as a control code.
char32_t cp437ToUnicode(uint8_t byte);
// The byte whose glyph is the code point, or -1. Printable ASCII maps to
// itself; the control-range glyphs (U+263A ...) map back to 0x01-0x1F.
// U+0000 and control characters have no glyph here and give -1.
int unicodeToCp437(char32_t codePoint);
// Every byte through the glyph table, as UTF-8.
std::string cp437ToUtf8(std::string_view text);
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace selfdoc
