// The blank-separated words of this program's command tail (at most 126
// bytes, in the PSP from offset 81h), and the key names they may hold, for
// the DOS test helpers.
#pragma once

#include <cstdint>

#include "services/real_mode_dos.h"
#include "services/runtime_dos.h"

namespace selfdoc::dos {

// Calls take(word, length) for each word in order; the word is valid only
// during the call.
template <typename Take>
void forEachTailWord(Take take) {
  char tail[128] = {};
  const uint16_t self = ownSegment();
  uint8_t length = peekByte(self, 0x80);
  if (length > 126) length = 126;
  for (uint16_t i = 0; i < length; ++i) tail[i] = static_cast<char>(peekByte(self, static_cast<uint16_t>(0x81 + i)));
  uint16_t at = 0;
  while (at < length) {
    while (at < length && tail[at] == ' ') ++at;
    const uint16_t start = at;
    while (at < length && tail[at] != ' ' && tail[at] != '\r') ++at;
    const uint16_t n = static_cast<uint16_t>(at - start);
    if (n == 0) break;
    take(static_cast<const char*>(tail + start), n);
  }
}

// True when the word of length n is `name`.
inline bool isWord(const char* word, uint16_t n, const char* name) {
  for (uint16_t i = 0; i < n; ++i) {
    if (word[i] != name[i] || name[i] == 0) return false;
  }
  return name[n] == 0;
}

// The BIOS keyboard word (scan code in the high byte, character in the low
// byte) of a key name such as F1 or PGDN, or 0 for any other word.
inline uint16_t namedKeyWord(const char* word, uint16_t n) {
  struct Named {
    const char* name;
    uint16_t word;
  };
  static constexpr Named named[] = {
      {"CR", 0x1C0D},   {"ESC", 0x011B},  {"TAB", 0x0F09},   {"BS", 0x0E08},   {"SPACE", 0x3920},
      {"F1", 0x3B00},   {"F2", 0x3C00},   {"F3", 0x3D00},    {"F4", 0x3E00},   {"F5", 0x3F00},
      {"F6", 0x4000},   {"F7", 0x4100},   {"F8", 0x4200},    {"F9", 0x4300},   {"F10", 0x4400},
      {"HOME", 0x4700}, {"UP", 0x4800},   {"PGUP", 0x4900},  {"LEFT", 0x4B00}, {"RIGHT", 0x4D00},
      {"END", 0x4F00},  {"DOWN", 0x5000}, {"PGDN", 0x5100},
  };
  for (const Named& key : named) {
    if (isWord(word, n, key.name)) return key.word;
  }
  return 0;
}

}  // namespace selfdoc::dos
