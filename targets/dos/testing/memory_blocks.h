// DOS's chain of memory control blocks, walked for the DOS test helpers that
// report on it.
#pragma once

#include <cstdint>

#include "services/real_mode_dos.h"

namespace selfdoc::dos {

// Calls take(block, owner, paragraphs) for each memory control block in
// order, from the first (the word before the 52h list) to the one marked
// 'Z', while take returns true; a broken chain ends the walk.
template <typename Take>
void forEachMemoryBlock(Take take) {
  uint16_t listSegment;
  uint16_t listOffset;
  asm volatile("pushw %%es; int $0x21; movw %%es, %0; popw %%es"
               : "=r"(listSegment), "=b"(listOffset)
               : "a"(uint16_t{0x5200})
               : "cc", "memory");
  uint16_t block = peekWord(listSegment, static_cast<uint16_t>(listOffset - 2u));
  for (int count = 0; count < 200; ++count) {
    const uint8_t kind = peekByte(block, 0);
    if (kind != 'M' && kind != 'Z') return;
    const uint16_t paragraphs = peekWord(block, 3);
    if (!take(block, peekWord(block, 1), paragraphs) || kind == 'Z') return;
    block = static_cast<uint16_t>(block + paragraphs + 1u);
  }
}

}  // namespace selfdoc::dos
