#include "tool/cp437_encoding.h"

#include <array>
#include <cstring>
#include <memory>

#include "services/code_page_437.h"
#include "tool/transliteration.h"

namespace selfdoc {

namespace {

// Code page 437 lies wholly in the Basic Multilingual Plane, so one entry
// per BMP code point (128 KB) answers every lookup in one load.
constexpr std::size_t bmpSize = 0x10000;

struct Alias {
  char32_t codePoint;
  uint8_t byte;
};

// Characters that texts write for a symbol the PC shows under another code
// point: the Greek small beta for the sharp s the PC draws as one, the micro
// and ohm signs, the n-ary sum, the element-of and empty-set signs.
constexpr Alias aliases[] = {
    {0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}, {0x2211, 0xE4}, {0x2208, 0xEE}, {0x2205, 0xED},
};

using Table = std::array<int16_t, bmpSize>;

std::unique_ptr<Table> makeTable() {
  auto table = std::make_unique<Table>();
  table->fill(-1);
  for (char32_t c = 0; c < 0x80; ++c) (*table)[c] = static_cast<int16_t>(c);
  // Byte 0 shows as a blank; U+0020 must stay the space, so 0 is left out.
  for (int b = 1; b < 256; ++b) {
    const char32_t glyph = cp437ToUnicode(static_cast<uint8_t>(b));
    if (glyph < bmpSize && (glyph >= 0x80 || glyph == static_cast<char32_t>(b))) {
      (*table)[glyph] = static_cast<int16_t>(b);
    }
  }
  for (const Alias& alias : aliases) {
    if ((*table)[alias.codePoint] < 0) (*table)[alias.codePoint] = alias.byte;
  }
  return table;
}

const Table& table() {
  static const std::unique_ptr<Table> instance = makeTable();
  return *instance;
}

bool continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

int cp437ByteOf(char32_t codePoint) {
  if (codePoint >= bmpSize) return -1;
  return table()[codePoint];
}

Utf8Char decodeUtf8(const uint8_t* s, std::size_t n) {
  if (n == 0) return {};
  const uint8_t b0 = s[0];
  if (b0 < 0x80) return {b0, 1};
  if (b0 < 0xC2) return {};  // a continuation byte, or an overlong 2-byte lead
  if (b0 < 0xE0) {
    if (n < 2 || !continuation(s[1])) return {};
    return {static_cast<char32_t>(((b0 & 0x1Fu) << 6) | (s[1] & 0x3Fu)), 2};
  }
  if (b0 < 0xF0) {
    if (n < 3 || !continuation(s[1]) || !continuation(s[2])) return {};
    const char32_t cp = ((b0 & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, 3};
  }
  if (b0 < 0xF5) {
    if (n < 4 || !continuation(s[1]) || !continuation(s[2]) || !continuation(s[3])) return {};
    const char32_t cp = ((b0 & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) |
                        (s[3] & 0x3Fu);
    if (cp < 0x10000 || cp > 0x10FFFF) return {};
    return {cp, 4};
  }
  return {};
}

std::size_t firstInvalidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Most text is ASCII: step over it eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word = 0;
      std::memcpy(&word, s + i, sizeof word);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decodeUtf8(s + i, n - i);
    if (c.length == 0) return i;
    i += c.length;
  }
  return std::string_view::npos;
}

bool argumentToCp437(std::string_view text, bool replace, bool transliterate, std::string& out,
                     char32_t& bad) {
  out.clear();
  if (firstInvalidUtf8(text) != std::string_view::npos) {
    out.assign(text);
    return true;
  }
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  Transliterator transliterator;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(s + i, text.size() - i);
    i += c.length;
    const int byte = cp437ByteOf(c.codePoint);
    if (byte < 0 && transliterate &&
        transliterator.append(out, 0, c.codePoint) != Transliterator::Outcome::none) {
      continue;
    }
    if (byte < 0) {
      if (!replace) {
        bad = c.codePoint;
        return false;
      }
      out += '?';
    } else {
      out += static_cast<char>(byte);
    }
  }
  return true;
}

}  // namespace selfdoc
