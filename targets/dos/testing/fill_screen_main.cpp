// FILLSCR: a test helper that plays the foreground program under the
// resident copy. It fills the colour text buffer with a pattern of its own
// (every character and attribute), copies the buffer to FGnA.BIN, creates
// RDYn.FLG to say that it waits, and waits for one key by watching the BIOS
// keyboard buffer itself (INT 16h belongs to KEYFEED in the tests). Then it
// copies the buffer to FGnB.BIN and writes the key's BIOS word, as four hex
// digits, to KEYn.TXT. n is the first argument (one character). For that
// wait the 256 bytes below its stack pointer are painted with a pattern,
// and STKn.TXT gets how many of them the interrupts that came meanwhile
// (a pop-up's among them) used of its stack: what a resident copy leaves
// on an interrupted program's stack.
//
//   FILLSCR n          as above
//   FILLSCR n BUSY     before the wait, DOS counts as busy: the InDOS byte
//                      is 1 from the moment RDYn.FLG exists until Ctrl and
//                      Alt have been pressed and let go and 9 more ticks
//                      have passed. BUSYn.TXT then says "early" when SCR0.BIN
//                      (the pop-up's first screen, dumped by KEYFEED) already
//                      exists at that moment, else "waited".
//   FILLSCR n HOG      first takes all free DOS memory, as most programs
//                      that DOS starts hold it (BUSY may follow as well).
//
// Each wait gives up after about 20 seconds, so no test hangs.
#include <cstdint>

#include "services/real_mode_dos.h"
#include "services/runtime_dos.h"
#include "tail_words.h"
#include "test_files.h"

namespace {

using namespace selfdoc::dos;

uint8_t screenCopy[4000];

void pokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("pushw %%es; movw %0, %%es; movb %2, %%es:(%%bx); popw %%es"
               :
               : "r"(segment), "b"(offset), "q"(value)
               : "memory");
}

void dumpScreen(const char* name) {
  for (uint16_t i = 0; i < sizeof screenCopy; ++i) screenCopy[i] = peekByte(0xB800, i);
  writeWholeFile(name, screenCopy, sizeof screenCopy);
}

uint16_t ticks() { return peekWord(0x0040, 0x006C); }

uint16_t ticksSince(uint16_t start) { return static_cast<uint16_t>(ticks() - start); }

constexpr uint16_t patience = 364;  // ticks, some 20 seconds

}  // namespace

extern "C" [[noreturn]] void dosMain() {
  char tag = '0';
  bool busy = false;
  bool hog = false;
  uint16_t word = 0;
  forEachTailWord([&](const char* token, uint16_t n) {
    if (word == 0) tag = token[0];
    if (word > 0 && isWord(token, n, "BUSY")) busy = true;
    if (word > 0 && isWord(token, n, "HOG")) hog = true;
    ++word;
  });
  // Block after block, the largest free one each time, until none is left.
  for (int blocks = 0; hog && blocks < 32; ++blocks) {
    Registers r;
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    callDos(r);
    if (!r.carry || r.bx == 0) break;
    const uint16_t largest = r.bx;
    r = Registers{};
    r.ax = 0x4800;
    r.bx = largest;
    callDos(r);
    if (r.carry) break;
  }
  // Every character and every attribute but blinking ones, in a pattern no
  // screen of the viewer has.
  for (uint16_t cell = 0; cell < 2000; ++cell) {
    pokeByte(0xB800, static_cast<uint16_t>(cell * 2u), static_cast<uint8_t>(cell * 7u + 3u));
    pokeByte(0xB800, static_cast<uint16_t>(cell * 2u + 1u), static_cast<uint8_t>((cell % 127u) + 1u));
  }
  char before[] = "FG?A.BIN";
  char after[] = "FG?B.BIN";
  char ready[] = "RDY?.FLG";
  char keyName[] = "KEY?.TXT";
  char busyName[] = "BUSY?.TXT";
  before[2] = after[2] = ready[3] = keyName[3] = busyName[4] = tag;
  dumpScreen(before);
  writeWholeFile(ready, "", 0);

  if (busy) {
    uint16_t segment;
    uint16_t offset;
    asm volatile("pushw %%es; int $0x21; movw %%es, %0; popw %%es"
                 : "=r"(segment), "=b"(offset)
                 : "a"(uint16_t{0x3400})
                 : "cc", "memory");
    pokeByte(segment, offset, 1);
    const uint16_t start = ticks();
    const auto ctrlAlt = [] { return (peekByte(0x0040, 0x0017) & 0x0Cu) == 0x0Cu; };
    while (!ctrlAlt() && ticksSince(start) < patience) {
    }
    while (ctrlAlt() && ticksSince(start) < patience) {
    }
    const uint16_t released = ticks();
    while (ticksSince(released) < 9) {
    }
    const bool early = fileExists("SCR0.BIN");
    pokeByte(segment, offset, 0);
    writeWholeFile(busyName, early ? "early" : "waited", early ? 5 : 6);
  }

  // The wait itself runs with no call, so that only interrupts touch the
  // painted stack; the BIOS buffer is not empty when its head (40:1A) and
  // tail (40:1C) differ.
  uint32_t untouched = 0;
  asm volatile(
      "pushw %%fs; movw $0x40, %%ax; movw %%ax, %%fs\n"
      "movl %%esp, %%edi; subl $258, %%edi; movl $128, %%ecx; movw $0x5A5A, %%ax; cld; rep stosw\n"
      "movw %%fs:0x6C, %%dx\n"
      "1: cli; movw %%fs:0x1A, %%ax; cmpw %%fs:0x1C, %%ax; sti; jne 2f\n"
      "movw %%fs:0x6C, %%ax; subw %%dx, %%ax; cmpw %[patience], %%ax; jb 1b\n"
      "2: movl %%esp, %%edi; subl $258, %%edi; xorl %%ecx, %%ecx\n"
      "3: cmpw $0x5A5A, (%%edi, %%ecx, 2); jne 4f; incl %%ecx; cmpl $128, %%ecx; jb 3b\n"
      "4: popw %%fs"
      : "=c"(untouched)
      : [patience] "i"(patience)
      : "eax", "edx", "edi", "cc", "memory");
  const uint32_t used = 256u - 2u * untouched;
  char depth[] = "000\r\n";
  depth[0] = static_cast<char>('0' + used / 100u);
  depth[1] = static_cast<char>('0' + used / 10u % 10u);
  depth[2] = static_cast<char>('0' + used % 10u);
  char stackName[] = "STK?.TXT";
  stackName[3] = tag;
  writeWholeFile(stackName, depth, 5);

  // The BIOS buffer: head and tail offsets in segment 40h, the buffer's
  // bounds at 40:80 and 40:82.
  const uint16_t start = ticks();
  uint16_t key = 0;
  while (ticksSince(start) < patience) {
    asm volatile("cli" ::: "memory");
    const uint16_t head = peekWord(0x0040, 0x001A);
    if (head != peekWord(0x0040, 0x001C)) {
      key = peekWord(0x0040, head);
      uint16_t next = static_cast<uint16_t>(head + 2u);
      if (next >= peekWord(0x0040, 0x0082)) next = peekWord(0x0040, 0x0080);
      asm volatile("pushw %%es; movw %0, %%es; movw %2, %%es:(%%bx); popw %%es"
                   :
                   : "r"(uint16_t{0x0040}), "b"(uint16_t{0x001A}), "r"(next)
                   : "memory");
      asm volatile("sti" ::: "memory");
      break;
    }
    asm volatile("sti" ::: "memory");
  }
  dumpScreen(after);
  static const char hex[] = "0123456789ABCDEF";
  char text[4];
  for (int i = 0; i < 4; ++i) text[i] = hex[(key >> (12 - 4 * i)) & 0xFu];
  writeWholeFile(keyName, text, 4);
  endProcess(0);
}
