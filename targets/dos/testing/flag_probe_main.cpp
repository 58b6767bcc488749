// FLAGPROB: a test helper that calls each service the resident copy wraps
// with known flags and writes what comes back to FLAGS.TXT, one line a call:
// the vector, AX going in, the flags going in, then the flags, AX and (for
// INT 25h and 26h, which return with RETF) the word left on the stack coming
// out. Run once without the copy and once with it, the two files must be
// the same: a wrapper hands back what the service would have.
//
// The services are called with harmless arguments: video mode, disk and
// port status, the keyboard (a key put into the buffer before each read),
// DOS's version, console status, a direct console read with nothing typed,
// an open of a file that is not there, absolute disk reads, and a write to
// a drive that does not exist.
#include <cstdint>

#include "services/real_mode_dos.h"
#include "services/runtime_dos.h"
#include "test_files.h"

extern "C" {
// The call's flags and what it left, where the assembly can reach them
// whatever the service did to the registers (CS is this program's segment).
uint16_t probeFlagsIn;
uint16_t probeFlagsOut;
uint16_t probeLeftOnStack;
}

namespace {

using namespace selfdoc::dos;

struct Call {
  uint16_t ax, bx, cx, dx;
};

uint8_t sectorBuffer[2048];
const char missingFile[] = "NOFILE.XYZ";

char text[4096];
uint16_t used = 0;

void put(char c) {
  if (used < sizeof text) text[used++] = c;
}

void putHex(uint16_t value, int digits) {
  static const char hex[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) put(hex[(value >> (4 * i)) & 0xFu]);
}

// INT vector with the registers of `c` and FLAGS = probeFlagsIn; the flags it
// returns with in probeFlagsOut and, for a service that returns with RETF,
// the word it left on the stack in probeLeftOnStack. Segment registers and
// BP are kept; every other register may be changed by the service.
template <uint8_t vector, bool leavesWord>
uint16_t probe(Call c) {
  uint16_t ax = c.ax;
  uint16_t bx = c.bx;
  uint16_t cx = c.cx;
  uint16_t dx = c.dx;
  if constexpr (leavesWord) {
    asm volatile(
        "pushw %%bp; pushw %%ds; pushw %%es; pushl %%esi; pushl %%edi\n"
        "pushw %%cs:probeFlagsIn; popfw\n"
        "int %[v]\n"
        "pushfw; popw %%cs:probeFlagsOut; popw %%cs:probeLeftOnStack\n"
        "cli; popl %%edi; popl %%esi; popw %%es; popw %%ds; popw %%bp; sti"
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
        : [v] "i"(vector)
        : "cc", "memory");
  } else {
    asm volatile(
        "pushw %%bp; pushw %%ds; pushw %%es; pushl %%esi; pushl %%edi\n"
        "pushw %%cs:probeFlagsIn; popfw\n"
        "int %[v]\n"
        "pushfw; popw %%cs:probeFlagsOut\n"
        "cli; popl %%edi; popl %%esi; popw %%es; popw %%ds; popw %%bp; sti"
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
        : [v] "i"(vector)
        : "cc", "memory");
  }
  return ax;
}

void stuffKey() {
  uint16_t ax = 0x0500;
  asm volatile("int $0x16" : "+a"(ax) : "c"(uint16_t{0x1E61}) : "cc", "memory");
}

uint16_t near(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

template <uint8_t vector, bool leavesWord = false>
void record(Call c, bool withKey = false) {
  // A first call unrecorded: some answers hold what the call before left
  // (a disk's last status, a port's changed-state bits), and the run before
  // this one must not show through.
  if (withKey) stuffKey();
  probeFlagsIn = 0x0202;
  probe<vector, leavesWord>(c);
  // All result flags clear; all set (interrupts on); and set with
  // interrupts off, as a caller inside a handler of its own may call.
  static constexpr uint16_t patterns[] = {0x0202, 0x0AD7, 0x08D7};
  for (const uint16_t flags : patterns) {
    if (withKey) stuffKey();
    probeFlagsIn = flags;
    probeLeftOnStack = 0;
    const uint16_t ax = probe<vector, leavesWord>(c);
    putHex(vector, 2);
    put(' ');
    putHex(c.ax, 4);
    put(' ');
    putHex(flags, 4);
    put(' ');
    put('-');
    put('>');
    put(' ');
    putHex(probeFlagsOut, 4);
    put(' ');
    putHex(ax, 4);
    if (leavesWord) {
      put(' ');
      putHex(probeLeftOnStack, 4);
    }
    put('\r');
    put('\n');
  }
}

}  // namespace

extern "C" [[noreturn]] void dosMain() {
  const uint16_t buffer = near(sectorBuffer);
  record<0x10>({0x0F00, 0, 0, 0});           // video mode
  record<0x13>({0x0800, 0, 0, 0x0080});      // parameters of a hard disk there is none of
  record<0x13>({0x0100, 0, 0, 0x0000});      // status of the last disk operation
  record<0x14>({0x0300, 0, 0, 0x0000});      // COM1 status
  record<0x16>({0x0100, 0, 0, 0});           // key waiting? none
  record<0x16>({0x0200, 0, 0, 0});           // shift flags
  record<0x16>({0x0000, 0, 0, 0}, true);     // read a key
  record<0x16>({0x1000, 0, 0, 0}, true);     // read a key, enhanced
  record<0x17>({0x0200, 0, 0, 0x0000});      // LPT1 status
  record<0x21>({0x0B00, 0, 0, 0});           // console status: the filter's own call
  record<0x21>({0x0600, 0, 0, 0x00FF});      // direct console input, nothing typed: ZF set
  record<0x21>({0x3000, 0, 0, 0});           // DOS version: passed on
  record<0x21>({0x3D00, 0, 0, near(missingFile)});  // open a missing file: carry
  record<0x25, true>({0x0001, buffer, 1, 0});       // absolute read of B:, not there
  record<0x25, true>({0x0002, buffer, 1, 0});       // absolute read of C:
  record<0x26, true>({0x0001, buffer, 1, 0});       // absolute write to B:, not there
  record<0x28>({0x0000, 0, 0, 0});           // DOS idle
  writeWholeFile("FLAGS.TXT", text, used);
  endProcess(0);
}
