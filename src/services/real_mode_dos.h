// Real-mode helpers of the DOS build: the registers of a software interrupt
// call, and bytes and words at far addresses (segment:offset) outside the
// program's one segment, such as the BIOS data area, the PSP's environment
// block and the text buffer. g++ has no far pointers in C++, so these are
// small inline-assembly routines over ES; each saves and restores ES, which
// the compiler assumes equals DS.
#pragma once

#include <cstdint>

namespace selfdoc::dos {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  bool carry = false;
};

inline void callDos(Registers& r) {
  bool carry;
  asm volatile("int $0x21"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), "=@ccc"(carry)
               :
               : "memory");
  r.carry = carry;
}

inline void callVideo(Registers& r) {
  asm volatile("pushw %%bp; int $0x10; popw %%bp"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
               :
               : "cc", "memory");
}

inline uint8_t peekByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("pushw %%es; movw %1, %%es; movb %%es:(%%bx), %0; popw %%es"
               : "=q"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

inline uint16_t peekWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("pushw %%es; movw %1, %%es; movw %%es:(%%bx), %0; popw %%es"
               : "=r"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

inline void pokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("pushw %%es; movw %0, %%es; movw %2, %%es:(%%bx); popw %%es"
               :
               : "r"(segment), "b"(offset), "r"(value)
               : "memory");
}

inline uint8_t inPort(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "d"(port));
  return value;
}

// The program's own segment (CS = DS = SS = the PSP's).
inline uint16_t ownSegment() {
  uint16_t segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

}  // namespace selfdoc::dos
