// KEYFEED: a test helper that stays resident and answers INT 16h (AH = 00h
// and 01h) from a script given on its command line, so that a program started
// after it reads those keys; when the script is used up, the calls go on to
// the BIOS. Tokens that are no keys act at the moment the program next asks
// for a key, which is when the screen shows what the keys before led to:
//
//   DUMP   copies the colour text buffer page 0 (4000 bytes, character and
//          attribute per cell) to SCR0.BIN, SCR1.BIN ... in the current
//          directory;
//   MARK   notes the time (the BIOS tick count and the timer's counter, run
//          as a rate generator from then on so that it counts down once a
//          tick) and how many DOS reads (INT 21h 3Fh) programs have made,
//          and writes every mark so far to MARKS.BIN: 24 bytes a mark, the
//          moment it began (ticks, counter, whether a tick was pending, 1
//          byte unused, reads) and the moment it ended, after the write;
//   HOLD   answers "no key" to every question whether a key waits for as
//          long as the first 16 cells of row 25 (the message bar) are as
//          at the first question (a search that polls the keyboard at
//          every line runs on, and its end shows there), then goes on with
//          the script. The compare is short, so that it weighs little in a
//          timed search.
//
//   KEYFEED token ...    the tokens of STUFKEYS and the ones above;
//                        TOKEN*COUNT repeats a token
//   KEYFEED @NAME        the tokens are read from the file NAME (blanks and
//                        line ends between them), for scripts longer than
//                        the 126 bytes of a command tail
//
// The handlers are all assembly: they run on the caller's stack and segments.
#include <cstdint>

#include "services/real_mode_dos.h"
#include "services/runtime_dos.h"
#include "tail_words.h"

extern "C" {
uint16_t feedScript[2000];
uint16_t feedCount = 0;
uint16_t feedOld16[2];
uint16_t feedOld21[2];
void feedHandler();
void feedDosHandler();
}

asm(R"(
        .section .data.feedName,"aw"
feedName:
        .ascii "SCR0.BIN\0"
        .section .data.feedPosition,"aw"
feedPosition:
        .word 0
        .section .data.feedMarks,"aw"
        .p2align 2
feedReads:
        .long 0
feedMarkCount:
        .word 0
feedHolding:
        .word 0
feedHeldRow:
        .space 32
feedMarksName:
        .ascii "MARKS.BIN\0"
        .p2align 2
feedMarks:
        .space 24 * 64
        .section .text.feedHandler,"ax"
        # INT 21h: counts the reads, then DOS.
        .globl feedDosHandler
feedDosHandler:
        cmpb $0x3F, %ah
        jne 1f
        addl $1, %cs:feedReads
1:      ljmpw *%cs:feedOld21

        # The time and the reads so far, 12 bytes at DS:DI; DI moves on.
feedStamp:
        movb $0x00, %al
        outb %al, $0x43
        inb $0x40, %al
        movb %al, %cl
        inb $0x40, %al
        movb %al, %ch
        movb $0x0A, %al
        outb %al, $0x20
        inb $0x20, %al
        andb $0x01, %al
        movb %al, 6(%di)
        movb $0, 7(%di)
        movw %cx, 4(%di)
        pushw %es
        movw $0x40, %ax
        movw %ax, %es
        movl %es:0x6C, %eax
        popw %es
        movl %eax, (%di)
        movl %cs:feedReads, %eax
        movl %eax, 8(%di)
        addw $12, %di
        ret

        # MARK, with DS = CS and every register saved by the caller.
feedMark:
        movw %cs:feedMarkCount, %bx
        cmpw $64, %bx
        jae 1f
        imulw $24, %bx, %di
        addw $feedMarks, %di
        call feedStamp
        pushw %di
        incw %cs:feedMarkCount
        movb $0x3C, %ah
        xorw %cx, %cx
        movw $feedMarksName, %dx
        int $0x21
        jc 2f
        movw %ax, %bx
        movw %cs:feedMarkCount, %ax
        imulw $24, %ax, %cx
        movw $feedMarks, %dx
        movb $0x40, %ah
        int $0x21
        movb $0x3E, %ah
        int $0x21
2:      popw %di
        call feedStamp
1:      ret

        # The first 16 cells of row 25 against those kept (DI at the copy,
        # DS = CS), or copied there when CX is 0; ZF set when equal.
feedRowCells:
        pushw %ds
        pushw %es
        pushw %si
        pushw %di
        pushw %cs
        popw %es
        movw $0xB800, %si
        movw %si, %ds
        movw $(24 * 160), %si
        movw $feedHeldRow, %di
        jcxz 1f
        movw $16, %cx
        repe cmpsw
        jmp 2f
1:      movw $16, %cx
        rep movsw
        xorw %cx, %cx
2:      popw %di
        popw %si
        popw %es
        popw %ds
        ret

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
        cmpw $0xFFFE, %bx
        jne 6f
        pushal
        pushw %ds
        movw %cs, %ax
        movw %ax, %ds
        call feedMark
        popw %ds
        popal
        incw %cs:feedPosition
        jmp 2b
6:      cmpw $0xFFFD, %bx
        jne 8f
        # HOLD: no key while row 25 stays as it was; a read that must have
        # a key ends it.
        cmpb $0x00, %ah
        je 7f
        pushw %ax
        pushw %cx
        movw %cs:feedHolding, %cx
        cld
        call feedRowCells
        movw $1, %cs:feedHolding
        je 11f
        popw %cx
        popw %ax
7:      movw $0, %cs:feedHolding
        incw %cs:feedPosition
        jmp 2b
11:     popw %cx
        popw %ax
        popw %bx
        pushw %bp
        movw %sp, %bp
        orw $0x0040, 6(%bp)
        popw %bp
        iretw
8:      cmpw $0xFFFF, %bx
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

using namespace selfdoc::dos;

bool timed = false;

void add(uint16_t word) {
  if (feedCount >= sizeof feedScript / sizeof feedScript[0]) fatal("script too long");
  feedScript[feedCount++] = word;
}

// One token of the script: TOKEN*COUNT is the token COUNT times.
void addToken(const char* token, uint16_t n) {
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
  uint16_t named = namedKeyWord(token, used);
  if (isWord(token, used, "DUMP")) named = 0xFFFF;
  if (isWord(token, used, "MARK")) named = 0xFFFE;
  if (isWord(token, used, "HOLD")) named = 0xFFFD;
  if (named == 0xFFFE) timed = true;
  for (uint16_t r = 0; r < times; ++r) {
    if (named != 0) {
      add(named);
    } else {
      for (uint16_t i = 0; i < used; ++i) add(static_cast<uint8_t>(token[i]));
    }
  }
}

// The tokens of file `name`, separated by blanks and line ends.
void addTokensOf(const char* name) {
  static char text[4096];
  Registers r;
  r.ax = 0x3D00;
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
  callDos(r);
  if (r.carry) fatal("cannot open the script file");
  const uint16_t handle = r.ax;
  r = Registers{};
  r.ax = 0x3F00;
  r.bx = handle;
  r.cx = sizeof text;
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text));
  callDos(r);
  const uint16_t length = r.carry ? 0 : r.ax;
  r = Registers{};
  r.ax = 0x3E00;
  r.bx = handle;
  callDos(r);
  uint16_t at = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
  while (at < length) {
    while (at < length && blank(text[at])) ++at;
    const uint16_t start = at;
    while (at < length && !blank(text[at])) ++at;
    if (at > start) addToken(text + start, static_cast<uint16_t>(at - start));
  }
}

// Keeps the vector's handler in `previous` (offset, segment), then puts
// `handler` there.
void hook(uint8_t vector, void (*handler)(), uint16_t* previous) {
  uint16_t segment;
  uint16_t offset;
  asm volatile("pushw %%es; int $0x21; movw %%es, %0; popw %%es"
               : "=r"(segment), "=b"(offset)
               : "a"(static_cast<uint16_t>(0x3500u | vector))
               : "cc", "memory");
  previous[0] = offset;
  previous[1] = segment;
  Registers r;
  r.ax = static_cast<uint16_t>(0x2500u | vector);
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler));
  callDos(r);
}

}  // namespace

extern "C" [[noreturn]] void dosMain() {
  forEachTailWord([&](const char* token, uint16_t n) {
    if (n > 1 && token[0] == '@') {
      char name[64];
      uint16_t i = 0;
      for (; i + 1u < n && i + 1u < sizeof name; ++i) name[i] = token[i + 1];
      name[i] = 0;
      addTokensOf(name);
      return;
    }
    addToken(token, n);
  });
  if (timed) {
    // Channel 0 as a rate generator of the same period: its counter then
    // runs down once a tick, not twice as the square wave's does.
    asm volatile("cli; movb $0x34, %%al; outb %%al, $0x43; xorb %%al, %%al; outb %%al, $0x40;"
                 "outb %%al, $0x40; sti"
                 ::: "al", "memory");
  }
  hook(0x16, &feedHandler, feedOld16);
  hook(0x21, &feedDosHandler, feedOld21);
  // Stay resident with the whole segment; DOSBox has memory to spare.
  asm volatile("int $0x21" ::"a"(uint16_t{0x3100}), "d"(uint16_t{0x1000}) : "memory");
  __builtin_unreachable();
}
