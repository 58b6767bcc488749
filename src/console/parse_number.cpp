#include <cstdint>
#include <string_view>

#include "console/keyboard.h"

namespace selfdoc {

int32_t parseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  // Unsigned, so that a long run of digits wraps modulo 2^32 as the 32-bit
  // arithmetic it stands for does, instead of overflowing.
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<uint32_t>(c - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int16_t charCodeAt(std::string_view text, int16_t position) {
  if (position < 1 || static_cast<std::size_t>(position) > text.size()) return -1;
  return static_cast<int16_t>(static_cast<unsigned char>(text[static_cast<std::size_t>(position) - 1]));
}

int16_t decimalWidth(int32_t value) {
  // Unsigned, so that the most negative value has a magnitude too.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int16_t width = value < 0 ? 2 : 1;
  while (magnitude >= 10u) {
    magnitude /= 10u;
    ++width;
  }
  return width;
}

int16_t pageFieldWidth(int16_t pageCount) {
  const int16_t needed = decimalWidth(pageCount);
  return needed > 3 ? needed : int16_t{3};
}

}  // namespace selfdoc
