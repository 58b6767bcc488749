// STACKUSE NAME: a test helper that writes to STACK.TXT how much of a
// resident copy's pop-up stack its pop-ups have used so far, in bytes, and
// how much of the free heap below that stack they have never reached. NAME
// is the copy's program name as DOS 4 and later keep it in its memory
// control block. The pop-up stack is the top 2 KB of the copy's program
// block, and it and the free heap below were filled with the byte A5h when
// the copy went resident: the deepest use is from the lowest byte that
// differs to the block's end, the heap never reached the run of A5h right
// below the stack. "none" when no such copy is found.
//
//   STACKUSE NAME [OFFSET SIZE]   with the offset and size (hex) of the
//                                 copy's interrupt stack in its segment,
//                                 also how deep that was used, the same way
//                                 (it was filled at the install as well)
#include <cstdint>

#include "memory_blocks.h"
#include "services/real_mode_dos.h"
#include "tail_words.h"
#include "test_files.h"

namespace {

using namespace selfdoc::dos;

constexpr uint16_t popUpStackBytes = 2048;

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
  uint16_t numbers[2] = {0, 0};
  uint16_t word = 0;
  forEachTailWord([&](const char* token, uint16_t n) {
    if (word > 0 && word <= 2) {
      uint16_t value = 0;
      for (uint16_t i = 0; i < n; ++i) {
        const char c = token[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
        value = static_cast<uint16_t>(value * 16u + static_cast<uint16_t>(digit));
      }
      numbers[word - 1] = value;
    }
    if (word++ != 0 || n > sizeof name) return;
    for (uint16_t i = 0; i < n; ++i) name[i] = token[i];
    length = n;
  });
  char text[24] = "none\r\n";
  uint16_t size = 6;
  forEachMemoryBlock([&](uint16_t block, uint16_t owner, uint16_t paragraphs) {
    if (length == 0 || owner != block + 1u || paragraphs * 16u < popUpStackBytes ||
        !nameIs(block, name, length)) {
      return true;
    }
    const auto segment = static_cast<uint16_t>(block + 1u);
    const uint32_t end = uint32_t{paragraphs} * 16u;
    const uint32_t stackBottom = end - popUpStackBytes;
    uint32_t at = stackBottom;
    while (at < end && peekByte(segment, static_cast<uint16_t>(at)) == 0xA5) ++at;
    uint32_t below = stackBottom;
    while (below > 0 && peekByte(segment, static_cast<uint16_t>(below - 1u)) == 0xA5) --below;
    size = 0;
    const auto putNumber = [&](uint32_t value) {
      char digits[6];
      uint16_t n = 0;
      do {
        digits[n++] = static_cast<char>('0' + value % 10u);
        value /= 10u;
      } while (value != 0);
      while (n != 0) text[size++] = digits[--n];
    };
    putNumber(end - at);
    text[size++] = ' ';
    putNumber(stackBottom - below);
    if (numbers[1] != 0) {
      uint16_t untouched = 0;
      while (untouched < numbers[1] &&
             peekByte(segment, static_cast<uint16_t>(numbers[0] + untouched)) == 0xA5) {
        ++untouched;
      }
      text[size++] = ' ';
      putNumber(numbers[1] - untouched);
    }
    text[size++] = '\r';
    text[size++] = '\n';
    return false;
  });
  writeWholeFile("STACK.TXT", text, size);
  endProcess(0);
}
