// KEYFEED: a test helper that stays resident and answers INT 16h (AH = 00h
// and 01h) from a script given on its command line, so that a program started
// after it reads those keys; the token DUMP instead copies the colour text
// buffer page 0 (4000 bytes, character and attribute per cell) to SCR0.BIN,
// SCR1.BIN ... in the current directory at the moment the program next asks
// for a key, which is what the screen shows while it waits. When the script
// is used up, the calls go on to the BIOS.
//
//   KEYFEED token ...    the tokens of STUFKEYS, and DUMP; TOKEN*COUNT
//                        repeats a token
//
// The handler is all assembly: it runs on the caller's stack and segments.
#include <cstdint>

#include "services/real_mode_dos.h"
#include "services/runtime_dos.h"
#include "tail_words.h"

extern "C" {
uint16_t feedScript[1200];
uint16_t feedCount = 0;
uint16_t feedOld16[2];
void feedHandler();
}

asm(R"(
        .section .data.feedName,"aw"
feedName:
        .ascii "SCR0.BIN\0"
        .section .data.feedPosition,"aw"
feedPosition:
        .word 0
        .section .text.feedHandler,"ax"
        .globl feedHandler
feedHandler:
        cmpb $0x00, %ah
        je 1f
        cmpb $0x01, %ah
        je 1f
        ljmpw *%cs:feedOld16
1:      pushw %bx
2:      movw %cs:feedPosition, %bx
        cmpw %cs:feedCount, %bx
        jae 9f
        addw %bx, %bx
        movw %cs:feedScript(%bx), %bx
        cmpw $0xFFFF, %bx
        jne 3f
        # DUMP: the screen to the next file, then on with the script.
        pushal
        pushw %ds
        movw %cs, %ax
        movw %ax, %ds
        movb $0x3C, %ah
        xorw %cx, %cx
        movw $feedName, %dx
        int $0x21
        jc 4f
        movw %ax, %bx
        movw $0xB800, %ax
        movw %ax, %ds
        xorw %dx, %dx
        movw $4000, %cx
        movb $0x40, %ah
        int $0x21
        movb $0x3E, %ah
        int $0x21
        incb %cs:feedName+3
4:      popw %ds
        popal
        incw %cs:feedPosition
        jmp 2b
3:      cmpb $0x00, %ah
        jne 5f
        incw %cs:feedPosition
5:      movw %bx, %ax
        popw %bx
        # Answer in the caller's flags: zero flag clear, a key is there.
        pushw %bp
        movw %sp, %bp
        andw $0xFFBF, 6(%bp)
        popw %bp
        iretw
9:      popw %bx
        ljmpw *%cs:feedOld16
)");

namespace {

void add(uint16_t word) {
  if (feedCount >= sizeof feedScript / sizeof feedScript[0]) selfdoc::dos::fatal("script too long");
  feedScript[feedCount++] = word;
}

}  // namespace

extern "C" [[noreturn]] void dosMain() {
  using namespace selfdoc::dos;
  forEachTailWord([&](const char* token, uint16_t n) {
    // TOKEN*COUNT: the token COUNT times (the command tail holds 126 bytes).
    uint16_t used = n;
    uint16_t times = 1;
    for (uint16_t star = 1; star + 1 < n; ++star) {
      if (token[star] != '*') continue;
      uint16_t count = 0;
      bool digits = true;
      for (uint16_t i = static_cast<uint16_t>(star + 1); i < n; ++i) {
        if (token[i] < '0' || token[i] > '9' || count > 999) digits = false;
        count = static_cast<uint16_t>(count * 10u + static_cast<uint16_t>(token[i] - '0'));
      }
      if (digits) {
        used = star;
        times = count;
      }
      break;
    }
    for (uint16_t r = 0; r < times; ++r) {
      const uint16_t named = isWord(token, used, "DUMP") ? 0xFFFF : namedKeyWord(token, used);
      if (named != 0) {
        add(named);
      } else {
        for (uint16_t i = 0; i < used; ++i) add(static_cast<uint8_t>(token[i]));
      }
    }
  });
  uint16_t segment;
  uint16_t offset;
  asm volatile("pushw %%es; int $0x21; movw %%es, %0; popw %%es"
               : "=r"(segment), "=b"(offset)
               : "a"(uint16_t{0x3516})
               : "cc", "memory");
  feedOld16[0] = offset;
  feedOld16[1] = segment;
  Registers r;
  r.ax = 0x2516;
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&feedHandler));
  callDos(r);
  // Stay resident with the whole segment; DOSBox has memory to spare.
  asm volatile("int $0x21" ::"a"(uint16_t{0x3100}), "d"(uint16_t{0x1000}) : "memory");
  __builtin_unreachable();
}
