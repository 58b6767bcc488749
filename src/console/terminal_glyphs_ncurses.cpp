#include "console/terminal_glyphs_ncurses.h"

#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cwchar>

#include "services/code_page_437.h"

namespace selfdoc {

namespace {

// One printable ASCII character per byte; 0x20-0x7E are themselves.
constexpr char asciiGlyphs[] =
    " oo******oo*****"    // 00  ☺☻♥♦♣♠•◘○◙♂♀♪♫☼
    "><|!PS-|^v><L-^v"    // 10  ►◄↕‼¶§▬↨↑↓→←∟↔▲▼
    " !\"#$%&'()*+,-./"   // 20
    "0123456789:;<=>?"    // 30
    "@ABCDEFGHIJKLMNO"    // 40
    "PQRSTUVWXYZ[\\]^_"   // 50
    "`abcdefghijklmno"    // 60
    "pqrstuvwxyz{|}~^"    // 70  ⌂
    "CueaaaaceeeiiiAA"    // 80  ÇüéâäàåçêëèïîìÄÅ
    "EaAooouuyOUcLYPf"    // 90  ÉæÆôöòûùÿÖÜ¢£¥₧ƒ
    "aiounNao?--//!<>"    // A0  áíóúñÑªº¿⌐¬½¼¡«»
    ".:#|++++++|+++++"    // B0  ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "++++-++++++++=++"    // C0  └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "+++++++++++#####"    // D0  ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
    "asGpSsutFOOd8fen"    // E0  αßΓπΣσµτΦΘΩδ∞φε∩
    "=+><()/~o..vn2# ";   // F0  ≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ and the no-break space
static_assert(sizeof asciiGlyphs == 257);

// A glyph may go out as these bytes: no C0 or C1 control, no DEL.
bool harmless(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > 4) return false;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || (b >= 0x7F && b < 0xA0)) return false;
  }
  return true;
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < part.size()) {
      char c = text[at + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != part[i]) break;
      ++i;
    }
    if (i == part.size()) return true;
  }
  return false;
}

}  // namespace

char closestAscii(uint8_t byte) { return asciiGlyphs[byte]; }

char lineDrawingKey(uint8_t byte) {
  switch (byte) {
    case 0xC4: case 0xCD: return 'q';                        // ─ ═
    case 0xB3: case 0xBA: return 'x';                        // │ ║
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';  // ┌ ╔ ╒ ╓
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return 'k';  // ┐ ╗ ╕ ╖
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return 'm';  // └ ╚ ╘ ╙
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return 'j';  // ┘ ╝ ╛ ╜
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return 't';  // ├ ╠ ╞ ╟
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return 'u';  // ┤ ╣ ╡ ╢
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';  // ┬ ╦ ╤ ╥
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';  // ┴ ╩ ╧ ╨
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: return 'n';  // ┼ ╬ ╪ ╫
    case 0xB0: return 'h';                                   // ░ board of squares
    case 0xB1: case 0xB2: return 'a';                        // ▒ ▓ checker board
    case 0xDB: case 0xFE: return '0';                        // █ ■ solid block
    case 0x04: return '`';                                   // ♦
    case 0xF8: return 'f';                                   // °
    case 0xF1: return 'g';                                   // ±
    case 0xF3: return 'y';                                   // ≤
    case 0xF2: return 'z';                                   // ≥
    case 0xE3: return '{';                                   // π
    case 0x9C: return '}';                                   // £
    case 0x07: case 0xF9: case 0xFA: return '~';             // • ∙ ·
    case 0x1A: case 0x10: return '+';                        // → ►
    case 0x1B: case 0x11: return ',';                        // ← ◄
    case 0x18: case 0x1E: return '-';                        // ↑ ▲
    case 0x19: case 0x1F: return '.';                        // ↓ ▼
    default: return 0;
  }
}

TerminalGlyphs::TerminalGlyphs() {
  for (int b = 0; b < 256; ++b) {
    std::string bytes;
    appendUtf8(bytes, cp437ToUnicode(static_cast<uint8_t>(b)));
    Glyph& glyph = glyphs_[static_cast<std::size_t>(b)];
    bytes.copy(glyph.bytes, sizeof glyph.bytes);
    glyph.length = static_cast<uint8_t>(bytes.size());
  }
}

TerminalGlyphs::TerminalGlyphs(LocaleEncoder encode, const char* acsc) : utf8_(false) {
  // acsc pairs a VT100 key with the character that draws it on this
  // terminal; a pair whose character is not printable ASCII is left out.
  std::array<char, 128> alternate{};
  if (acsc != nullptr) {
    for (const char* p = acsc; p[0] != '\0' && p[1] != '\0'; p += 2) {
      const auto key = static_cast<unsigned char>(p[0]);
      const auto drawn = static_cast<unsigned char>(p[1]);
      if (key < 128 && drawn >= 0x20 && drawn < 0x7F) alternate[key] = static_cast<char>(drawn);
    }
  }
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    Glyph& glyph = glyphs_[byte];
    const char32_t codePoint = cp437ToUnicode(byte);
    std::string bytes;
    if (codePoint < 0x7F) {
      bytes.assign(1, static_cast<char>(codePoint));  // 0x00 is a blank, as on a PC
    } else if (encode != nullptr && encode(codePoint, bytes) && harmless(bytes)) {
      // The locale's own character.
    } else if (const char key = lineDrawingKey(byte); key != 0 && alternate[static_cast<unsigned char>(key)] != 0) {
      bytes.assign(1, alternate[static_cast<unsigned char>(key)]);
      glyph.lineDrawing = true;
    } else {
      bytes.assign(1, closestAscii(byte));
    }
    bytes.copy(glyph.bytes, sizeof glyph.bytes);
    glyph.length = static_cast<uint8_t>(bytes.size());
  }
}

bool namesUtf8(std::string_view name) {
  return containsIgnoringCase(name, "utf-8") || containsIgnoringCase(name, "utf8");
}

LocaleCharset readLocaleCharset() {
  LocaleCharset charset;
  // The character set only (LC_ALL, LC_CTYPE and LANG all count, in that
  // order): the screen's texts are the program's own, and messages of the C
  // library in another language would come in another character set. It
  // also leaves the number formats of the resident copy's other thread be.
  const char* set = std::setlocale(LC_CTYPE, "");
  if (set != nullptr) {
    charset.loaded = true;
    const char* codeset = nl_langinfo(CODESET);
    charset.utf8 = codeset != nullptr && namesUtf8(codeset);
    return charset;
  }
  // The environment names a locale this system does not have: the C
  // library is left in C, and the name alone tells the character set.
  std::setlocale(LC_CTYPE, "C");
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = std::getenv(variable);
    if (name != nullptr && name[0] != '\0') {
      charset.utf8 = namesUtf8(name);
      break;
    }
  }
  return charset;
}

bool encodeInLocale(char32_t codePoint, std::string& bytes) {
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(codePoint), &state);
  if (n == static_cast<std::size_t>(-1) || n == 0 || n > sizeof buffer) return false;
  if (wcwidth(static_cast<wchar_t>(codePoint)) != 1) return false;
  bytes.assign(buffer, n);
  return true;
}

}  // namespace selfdoc
