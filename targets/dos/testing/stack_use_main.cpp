// STACKUSE NAME: a test helper that writes to STACK.TXT how much of a
// resident copy's pop-up stack its pop-ups have used so far, in bytes. NAME
// is the copy's program name as DOS 4 and later keep it in its memory
// control block. The pop-up stack is the top 2.5 KB of the copy's program
// block, filled with the byte A5h when the copy went resident; the deepest
// use is from the lowest byte that differs to the block's end. "none" when
// no such copy is found.
#include <cstdint>

#include "memory_blocks.h"
#include "services/real_mode_dos.h"
#include "tail_words.h"
#include "test_files.h"

namespace {

using namespace selfdoc::dos;

constexpr uint16_t popUpStackBytes = 2560;

bool nameIs(uint16_t block, const char* name, uint16_t length) {
  if (length > 8) return false;
  for (uint16_t i = 0; i < length; ++i) {
    if (peekByte(block, static_cast<uint16_t>(8 + i)) != static_cast<uint8_t>(name[i])) return false;
  }
  if (length == 8) return true;
  const uint8_t after = peekByte(block, static_cast<uint16_t>(8 + length));
  return after < 33 || after > 126;
}

}  // namespace

extern "C" [[noreturn]] void dosMain() {
  // The word is valid only during the call: the first one is copied.
  char name[8];
  uint16_t length = 0;
  forEachTailWord([&](const char* token, uint16_t n) {
    if (length != 0 || n > sizeof name) return;
    for (uint16_t i = 0; i < n; ++i) name[i] = token[i];
    length = n;
  });
  char text[8] = "none\r\n";
  uint16_t size = 6;
  forEachMemoryBlock([&](uint16_t block, uint16_t owner, uint16_t paragraphs) {
    if (length == 0 || owner != block + 1u || paragraphs * 16u < popUpStackBytes ||
        !nameIs(block, name, length)) {
      return true;
    }
    const auto segment = static_cast<uint16_t>(block + 1u);
    const uint32_t end = uint32_t{paragraphs} * 16u;
    uint32_t at = end - popUpStackBytes;
    while (at < end && peekByte(segment, static_cast<uint16_t>(at)) == 0xA5) ++at;
    uint32_t used = end - at;
    char digits[6];
    uint16_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + used % 10u);
      used /= 10u;
    } while (used != 0);
    size = 0;
    while (n != 0) text[size++] = digits[--n];
    text[size++] = '\r';
    text[size++] = '\n';
    return false;
  });
  writeWholeFile("STACK.TXT", text, size);
  endProcess(0);
}
