// The line decoder and the search's line scan as the viewer had them before
// they went a machine word at a time: a byte at a time, each code and each
// character told apart by comparisons. Kept as the second reading that the
// word-at-a-time code must equal on every input (the unit tests, the
// line_decoder fuzz target and the document reader check compare them), and
// as the baseline of the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace selfdoc::fuzz {

inline std::size_t byteDecodedLength(const uint8_t* bytes, std::size_t count) {
  std::size_t length = 0;
  std::size_t i = 0;
  while (i < count) {
    const uint8_t b = bytes[i++];
    if (b < 0x80) {
      length += 1;
    } else if (b < 0xFC) {
      length += 2;
    } else if (b == 0xFC) {
      if (i >= count) break;  // operand missing: the code yields nothing
      ++i;
      length += 1;
    } else {
      const std::size_t operands = b == 0xFF ? 1 : 2;
      if (count - i < operands) break;
      length += bytes[i];
      i += operands;
    }
  }
  return length;
}

inline void byteDecodeLineInto(const uint8_t* bytes, std::size_t count, std::string& out) {
  out.resize(byteDecodedLength(bytes, count));
  char* dst = out.data();
  std::size_t i = 0;
  while (i < count) {
    const uint8_t b = bytes[i++];
    if (b < 0x80) {
      *dst++ = static_cast<char>(b);
    } else if (b < 0xFC) {
      *dst++ = ' ';
      *dst++ = static_cast<char>(b & 0x7Fu);
    } else if (b == 0xFC) {
      if (i >= count) break;
      *dst++ = static_cast<char>(bytes[i++]);
    } else {
      const std::size_t operands = b == 0xFF ? 1 : 2;
      if (count - i < operands) break;
      const std::size_t n = bytes[i];
      const char c = b == 0xFF ? ' ' : static_cast<char>(bytes[i + 1]);
      std::memset(dst, c, n);
      dst += n;
      i += operands;
    }
  }
}

inline std::string byteDecodeLine(const uint8_t* bytes, std::size_t count) {
  std::string out;
  byteDecodeLineInto(bytes, count, out);
  return out;
}

// The 1-based column of the first occurrence of upperText in line, a-z of
// the line taken as A-Z; 0 when none.
inline int32_t byteFindUpperCase(std::string_view line, std::string_view upperText) {
  auto upperCaseByte = [](unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
  };
  const std::size_t m = upperText.size();
  const std::size_t n = line.size();
  if (m == 0 || m > n) return 0;
  const auto* text = reinterpret_cast<const unsigned char*>(line.data());
  const auto* want = reinterpret_cast<const unsigned char*>(upperText.data());
  const unsigned char first = want[0];
  const unsigned char firstLower =
      first >= 'A' && first <= 'Z' ? static_cast<unsigned char>(first + ('a' - 'A')) : first;
  const std::size_t lastStart = n - m;
  for (std::size_t i = 0; i <= lastStart; ++i) {
    const unsigned char c = text[i];
    if (c != first && c != firstLower) continue;
    std::size_t j = 1;
    while (j < m && upperCaseByte(text[i + j]) == want[j]) ++j;
    if (j == m) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

}  // namespace selfdoc::fuzz
