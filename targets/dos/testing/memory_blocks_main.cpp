// MCBLIST: a test helper that writes DOS's chain of memory control blocks to
// MCB.TXT, one line a block: the block's segment, its owner's PSP and its
// size in paragraphs (four hex digits each), then the owner's name as DOS 4
// and later keep it in bytes 8 to 15. The tests read from it how much memory
// a resident copy keeps.
#include <cstdint>

#include "memory_blocks.h"
#include "services/real_mode_dos.h"
#include "services/runtime_dos.h"
#include "test_files.h"

namespace {

using namespace selfdoc::dos;

char text[4096];
uint16_t used = 0;

void put(char c) {
  if (used < sizeof text) text[used++] = c;
}

void putHex(uint16_t value) {
  static const char hex[] = "0123456789ABCDEF";
  for (int i = 0; i < 4; ++i) put(hex[(value >> (12 - 4 * i)) & 0xFu]);
}

}  // namespace

extern "C" [[noreturn]] void dosMain() {
  forEachMemoryBlock([](uint16_t block, uint16_t owner, uint16_t paragraphs) {
    putHex(block);
    put(' ');
    putHex(owner);
    put(' ');
    putHex(paragraphs);
    put(' ');
    for (uint16_t i = 8; i < 16; ++i) {
      const uint8_t c = peekByte(block, i);
      if (c < 33 || c > 126) break;
      put(static_cast<char>(c));
    }
    put('\r');
    put('\n');
    return true;
  });
  writeWholeFile("MCB.TXT", text, used);
  endProcess(0);
}
