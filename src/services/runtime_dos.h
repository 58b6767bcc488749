// What the DOS runtime offers the rest of the DOS build: a text to standard
// output without any C++ library, the end of the process, the end with a
// message for a fault the program cannot go on from, and the heap's free
// bytes (for the size report).
#pragma once

#include <cstdint>

namespace selfdoc::dos {

void writeText(const char* text);
[[noreturn]] void endProcess(uint8_t code);
[[noreturn]] void fatal(const char* why);
uint16_t heapFreeBytes();
// Ends the heap `spareBytes` above the last block in use (rounded up to a
// paragraph) and returns that end; the memory above is the heap's no more.
uint16_t keepHeapBelow(uint16_t spareBytes);

}  // namespace selfdoc::dos
