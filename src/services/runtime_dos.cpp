// The little runtime a freestanding -m16 program needs: the memory routines
// the compiler calls, a heap inside the program's own segment behind the bss,
// the C++ ABI entry points that static objects and virtual classes refer to,
// the library's error hooks (there are no exceptions, so each ends the
// program with a message), and 64-bit division compiled for 16-bit mode (the
// host's 32-bit libgcc would run 32-bit code in a 16-bit segment).
#include <cstddef>
#include <cstdint>
#include <new>

#include "services/runtime_dos.h"

extern "C" {
extern char __heap_start[];
extern char __heap_end[];

void* memcpy(void* to, const void* from, size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  auto* s = static_cast<const unsigned char*>(from);
  while (n-- != 0) *d++ = *s++;
  return to;
}

void* memmove(void* to, const void* from, size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  auto* s = static_cast<const unsigned char*>(from);
  if (d < s) {
    while (n-- != 0) *d++ = *s++;
  } else {
    while (n != 0) {
      --n;
      d[n] = s[n];
    }
  }
  return to;
}

void* memset(void* to, int value, size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  while (n-- != 0) *d++ = static_cast<unsigned char>(value);
  return to;
}

int memcmp(const void* a, const void* b, size_t n) {
  auto* x = static_cast<const unsigned char*>(a);
  auto* y = static_cast<const unsigned char*>(b);
  for (; n != 0; --n, ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* where, int value, size_t n) {
  auto* p = static_cast<const unsigned char*>(where);
  for (; n != 0; --n, ++p) {
    if (*p == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(p);
  }
  return nullptr;
}

size_t strlen(const char* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Static destructors would run at an exit that never comes back here: the
// program ends through INT 21h 4Ch, and DOS frees everything.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;
void __cxa_pure_virtual() { selfdoc::dos::fatal("pure virtual call"); }
}

namespace selfdoc::dos {

void writeText(const char* text) {
  const uint16_t n = static_cast<uint16_t>(strlen(text));
  uint16_t ax = 0x4000;
  asm volatile("int $0x21" : "+a"(ax) : "b"(uint16_t{1}), "c"(n), "d"(text) : "cc", "memory");
}

[[noreturn]] void endProcess(uint8_t code) {
  asm volatile("int $0x21" ::"a"(static_cast<uint16_t>(0x4C00u | code)) : "memory");
  __builtin_unreachable();
}

[[noreturn]] void fatal(const char* why) {
  writeText("\r\nselfdoc: ");
  writeText(why);
  writeText("\r\n");
  endProcess(255);
}

}  // namespace selfdoc::dos

// The heap: first fit over a list of blocks in address order, each with a
// 2-byte header (size in bytes including the header, bit 0 set while in use).
// Freed neighbours merge when the list is walked, so std::string growth does
// not fragment the few kilobytes there are.
namespace {

// The heap ends where the start-up code lies (above it only the main
// program's stack); lowered once, when the copy goes resident (keepHeapBelow).
uint16_t heapEnd = 0;

uint16_t* heapFirst = nullptr;

uint16_t* blockAt(uint16_t* block, uint16_t bytes) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(block) + bytes);
}

void heapStart() {
  uintptr_t start = reinterpret_cast<uintptr_t>(__heap_start);
  start = (start + 1u) & ~uintptr_t{1};
  heapFirst = reinterpret_cast<uint16_t*>(start);
  heapEnd = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__heap_end));
  *heapFirst = static_cast<uint16_t>(heapEnd - start);
}

void* heapAllocate(size_t wanted) {
  if (heapFirst == nullptr) heapStart();
  if (wanted > 0xF000u) return nullptr;
  const uint16_t need = static_cast<uint16_t>((wanted + 3u) & ~size_t{1});
  uint16_t* block = heapFirst;
  const uint16_t* end = reinterpret_cast<const uint16_t*>(static_cast<uintptr_t>(heapEnd));
  while (block < end) {
    uint16_t size = static_cast<uint16_t>(*block & ~1u);
    if ((*block & 1u) == 0) {
      // Merge the free blocks that follow before judging the size.
      uint16_t* next = blockAt(block, size);
      while (next < end && (*next & 1u) == 0) {
        size = static_cast<uint16_t>(size + *next);
        next = blockAt(block, size);
      }
      *block = size;
      if (size >= need) {
        if (size - need >= 4) {
          *blockAt(block, need) = static_cast<uint16_t>(size - need);
          size = need;
        }
        *block = static_cast<uint16_t>(size | 1u);
        return block + 1;
      }
    }
    block = blockAt(block, size);
  }
  return nullptr;
}

void heapFree(void* p) {
  if (p == nullptr) return;
  uint16_t* block = static_cast<uint16_t*>(p) - 1;
  *block = static_cast<uint16_t>(*block & ~1u);
}

void* allocateOrEnd(size_t n) {
  void* p = heapAllocate(n);
  if (p == nullptr) selfdoc::dos::fatal("out of memory");
  return p;
}

}  // namespace

namespace selfdoc::dos {

uint16_t heapFreeBytes() {
  if (heapFirst == nullptr) heapStart();
  uint16_t total = 0;
  const uint16_t* end = reinterpret_cast<const uint16_t*>(static_cast<uintptr_t>(heapEnd));
  for (uint16_t* block = heapFirst; block < end; block = blockAt(block, static_cast<uint16_t>(*block & ~1u))) {
    if ((*block & 1u) == 0) total = static_cast<uint16_t>(total + *block);
  }
  return total;
}

START_UP_CODE uint16_t keepHeapBelow(uint16_t spareBytes) {
  if (heapFirst == nullptr) heapStart();
  const uint16_t* end = reinterpret_cast<const uint16_t*>(static_cast<uintptr_t>(heapEnd));
  // The end of the last block in use: every block from there on is free.
  uint16_t used = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(heapFirst));
  for (uint16_t* block = heapFirst; block < end; block = blockAt(block, static_cast<uint16_t>(*block & ~1u))) {
    if ((*block & 1u) != 0) used = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(block) + (*block & ~1u));
  }
  const uint32_t wanted = (uint32_t{used} + spareBytes + 15u) & ~uint32_t{15};
  if (wanted + 2u > heapEnd) return heapEnd;
  // The free blocks above become one, ending at the new end.
  *reinterpret_cast<uint16_t*>(static_cast<uintptr_t>(used)) = static_cast<uint16_t>(wanted - used);
  heapEnd = static_cast<uint16_t>(wanted);
  return heapEnd;
}

}  // namespace selfdoc::dos

void* operator new(size_t n) { return allocateOrEnd(n); }
void* operator new[](size_t n) { return allocateOrEnd(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return heapAllocate(n); }
void operator delete(void* p) noexcept { heapFree(p); }
void operator delete[](void* p) noexcept { heapFree(p); }
void operator delete(void* p, size_t) noexcept { heapFree(p); }
void operator delete[](void* p, size_t) noexcept { heapFree(p); }

// What the library calls where it would throw.
namespace std {
[[noreturn]] void __throw_length_error(const char*) { selfdoc::dos::fatal("length error"); }
[[noreturn]] void __throw_logic_error(const char*) { selfdoc::dos::fatal("logic error"); }
[[noreturn]] void __throw_out_of_range(const char*) { selfdoc::dos::fatal("out of range"); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { selfdoc::dos::fatal("out of range"); }
[[noreturn]] void __throw_invalid_argument(const char*) { selfdoc::dos::fatal("invalid argument"); }
[[noreturn]] void __throw_bad_alloc() { selfdoc::dos::fatal("out of memory"); }
[[noreturn]] void __throw_bad_array_new_length() { selfdoc::dos::fatal("out of memory"); }
[[noreturn]] void __throw_bad_function_call() { selfdoc::dos::fatal("bad function call"); }
}  // namespace std

// 64-bit division by shift and subtract.
extern "C" {
uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder) {
  if (d == 0) selfdoc::dos::fatal("division by zero");
  uint64_t q = 0;
  uint64_t r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    r = (r << 1) | ((n >> bit) & 1u);
    if (r >= d) {
      r -= d;
      q |= uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = r;
  return q;
}
uint64_t __udivdi3(uint64_t n, uint64_t d) { return __udivmoddi4(n, d, nullptr); }
uint64_t __umoddi3(uint64_t n, uint64_t d) {
  uint64_t r;
  __udivmoddi4(n, d, &r);
  return r;
}
int64_t __divdi3(int64_t n, int64_t d) {
  const bool negative = (n < 0) != (d < 0);
  const uint64_t un = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const uint64_t ud = d < 0 ? 0u - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
  const uint64_t q = __udivmoddi4(un, ud, nullptr);
  return static_cast<int64_t>(negative ? 0u - q : q);
}
int64_t __moddi3(int64_t n, int64_t d) {
  const uint64_t un = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const uint64_t ud = d < 0 ? 0u - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
  uint64_t r;
  __udivmoddi4(un, ud, &r);
  return static_cast<int64_t>(n < 0 ? 0u - r : r);
}
}
