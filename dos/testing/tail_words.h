// The blank-separated words of this program's command tail (at most 126
// bytes, in the PSP from offset 81h), for the DOS test helpers.
#pragma once

#include <cstdint>

#include "dos/real_mode_dos.h"
#include "dos_runtime.h"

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

}  // namespace selfdoc::dos
