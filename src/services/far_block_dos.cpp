// The DOS build's FarBlock: a DOS memory block (INT 21h 48h, freed with 49h)
// outside the program's segment. Copies go through rep movsb with the far
// side in FS (reads) or ES (writes); ES is put back, since the compiler
// takes it to equal DS. The string instructions run with 32-bit counts and
// indexes (the code is 16-bit code with 32-bit addressing), so every
// register is passed whole.
#include "services/far_block.h"

#include "services/real_mode_dos.h"

namespace selfdoc {

namespace {

// The block's place is its segment.
uint16_t segmentOf(uintptr_t place) { return static_cast<uint16_t>(place); }

bool inside(uint32_t size, uint32_t offset, uint32_t count) {
  return offset <= size && count <= size - offset;
}

void copyFromFar(uint16_t segment, uint32_t offset, void* to, uint32_t count) {
  uint32_t si = offset;
  uint32_t di = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(to));
  uint32_t cx = count;
  asm volatile("pushw %%fs; movw %3, %%fs; rep movsb %%fs:(%%esi), %%es:(%%edi); popw %%fs"
               : "+S"(si), "+D"(di), "+c"(cx)
               : "r"(segment)
               : "memory");
}

void copyToFar(uint16_t segment, uint32_t offset, const void* from, uint32_t count) {
  uint32_t si = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(from));
  uint32_t di = offset;
  uint32_t cx = count;
  asm volatile("pushw %%es; movw %3, %%es; rep movsb; popw %%es"
               : "+S"(si), "+D"(di), "+c"(cx)
               : "r"(segment)
               : "memory");
}

void fillFar(uint16_t segment, uint32_t offset, uint8_t value, uint32_t count) {
  uint32_t di = offset;
  uint32_t cx = count;
  asm volatile("pushw %%es; movw %2, %%es; rep stosb; popw %%es"
               : "+D"(di), "+c"(cx)
               : "r"(segment), "a"(value)
               : "memory");
}

// Within one block, either direction: forwards when the target lies lower,
// backwards (direction flag set, then cleared again) otherwise.
void moveFar(uint16_t segment, uint32_t to, uint32_t from, uint32_t count) {
  if (count == 0 || to == from) return;
  uint32_t si = from;
  uint32_t di = to;
  uint32_t cx = count;
  if (to < from) {
    asm volatile("pushw %%es; pushw %%fs; movw %3, %%es; movw %3, %%fs;"
                 "rep movsb %%fs:(%%esi), %%es:(%%edi); popw %%fs; popw %%es"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(segment)
                 : "memory");
  } else {
    si += count - 1;
    di += count - 1;
    asm volatile("pushw %%es; pushw %%fs; movw %3, %%es; movw %3, %%fs; std;"
                 "rep movsb %%fs:(%%esi), %%es:(%%edi); cld; popw %%fs; popw %%es"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(segment)
                 : "memory");
  }
}

}  // namespace

bool FarBlock::allocate(uint32_t bytes) {
  release();
  if (bytes > farBlockLimit) return false;
  if (bytes == 0) return true;
  dos::Registers r;
  r.ax = 0x4800;
  r.bx = static_cast<uint16_t>((bytes + 15u) / 16u);
  dos::callDos(r);
  if (r.carry) return false;
  place_ = r.ax;
  size_ = bytes;
  fill(0);
  return true;
}

void FarBlock::release() {
  if (segmentOf(place_) != 0) {
    uint16_t ax = 0x4900;
    asm volatile("pushw %%es; movw %1, %%es; int $0x21; popw %%es"
                 : "+a"(ax)
                 : "r"(segmentOf(place_))
                 : "cc", "memory");
  }
  place_ = 0;
  size_ = 0;
}

bool FarBlock::resize(uint32_t bytes) {
  if (bytes > farBlockLimit) return false;
  if (segmentOf(place_) == 0 || bytes == 0) return allocate(bytes);
  uint16_t ax = 0x4A00;
  uint16_t bx = static_cast<uint16_t>((bytes + 15u) / 16u);
  bool carry;
  asm volatile("pushw %%es; movw %3, %%es; int $0x21; popw %%es"
               : "+a"(ax), "+b"(bx), "=@ccc"(carry)
               : "r"(segmentOf(place_))
               : "memory");
  if (carry) return false;
  size_ = bytes;
  return true;
}

void FarBlock::fill(uint8_t value) {
  if (segmentOf(place_) != 0) fillFar(segmentOf(place_), 0, value, size_);
}

void FarBlock::read(uint32_t offset, void* to, uint16_t count) const {
  if (segmentOf(place_) == 0 || !inside(size_, offset, count)) {
    auto* d = static_cast<uint8_t*>(to);
    for (uint16_t i = 0; i < count; ++i) d[i] = 0;
    return;
  }
  copyFromFar(segmentOf(place_), offset, to, count);
}

void FarBlock::write(uint32_t offset, const void* from, uint16_t count) {
  if (segmentOf(place_) != 0 && inside(size_, offset, count)) copyToFar(segmentOf(place_), offset, from, count);
}

uint8_t FarBlock::at(uint32_t offset) const {
  if (segmentOf(place_) == 0 || offset >= size_) return 0;
  uint8_t value = 0;
  copyFromFar(segmentOf(place_), offset, &value, 1);
  return value;
}

const uint8_t* FarBlock::view(uint32_t offset, uint16_t count, uint8_t* scratch) const {
  read(offset, scratch, count);
  return scratch;
}

void FarBlock::move(uint32_t to, uint32_t from, uint16_t count) {
  if (segmentOf(place_) != 0 && inside(size_, to, count) && inside(size_, from, count)) {
    moveFar(segmentOf(place_), to, from, count);
  }
}

// Through a small buffer in the program's segment, since DOS reads to DS:DX.
// A short or failed read ends it; what was not read keeps its bytes.
void FarBlock::readFile(DosServices& dos, int16_t fileNumber, uint16_t count) {
  if (count > size_) count = static_cast<uint16_t>(size_);
  uint8_t buffer[512];
  uint32_t done = 0;
  while (done < count) {
    const uint32_t left = count - done;
    const uint16_t want = static_cast<uint16_t>(left < sizeof buffer ? left : sizeof buffer);
    const uint16_t got = dos.read(fileNumber, buffer, want);
    if (got > want) break;
    write(done, buffer, got);
    done += got;
    if (got < want || dos.errorState() != errorNone) break;
  }
}

}  // namespace selfdoc
