// STUFKEYS: a test helper that puts keystrokes into the BIOS keyboard buffer
// (INT 16h AH = 05h, at most 15 of them) so that a program started after it
// reads them as if they had been typed. DOSBox runs without a keyboard in
// the headless tests, and this is how a "Press Return" wait gets its key.
//
//   STUFKEYS token ...   CR, ESC, TAB, BS, SPACE, F1-F10, HOME, END, UP, DOWN,
//                        PGUP, PGDN, LEFT, RIGHT; xHHHH a raw BIOS word (scan
//                        code high, character low); any other token types its
//                        characters.
#include <cstdint>

#include "services/real_mode_dos.h"
#include "services/runtime_dos.h"
#include "tail_words.h"

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool stuff(uint16_t word) {
  uint16_t ax = 0x0500;
  asm volatile("int $0x16" : "+a"(ax) : "c"(word) : "cc", "memory");
  return (ax & 0xFFu) == 0;
}

}  // namespace

extern "C" [[noreturn]] void dosMain() {
  using namespace selfdoc::dos;
  forEachTailWord([&](const char* token, uint16_t n) {
    bool done = false;
    if (const uint16_t named = namedKeyWord(token, n); named != 0) {
      if (!stuff(named)) fatal("keyboard buffer full");
      done = true;
    }
    if (!done && n == 5 && token[0] == 'x') {
      uint16_t word = 0;
      bool valid = true;
      for (uint16_t i = 1; i < 5; ++i) {
        const int d = hexDigit(token[i]);
        valid = valid && d >= 0;
        word = static_cast<uint16_t>((word << 4) | static_cast<uint16_t>(d < 0 ? 0 : d));
      }
      if (valid) {
        if (!stuff(word)) fatal("keyboard buffer full");
        done = true;
      }
    }
    for (uint16_t i = 0; !done && i < n; ++i) {
      if (!stuff(static_cast<uint8_t>(token[i]))) fatal("keyboard buffer full");
    }
  });
  endProcess(0);
}
