// The DOS build's FarBlock: a DOS memory block (INT 21h 48h, freed with 49h)
// outside the program's segment. Copies go through rep movsb with the far
// side in FS (reads) or ES (writes); ES is put back, since the compiler
// takes it to equal DS. The string instructions run with 32-bit counts and
// indexes (the code is 16-bit code with 32-bit addressing), so every
// register is passed whole.
#include "services/far_block.h"

#include <cstddef>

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

uint16_t paragraphsOf(uint32_t bytes) { return static_cast<uint16_t>((bytes + 15u) / 16u); }

// INT 21h 48h: the block's segment, or 0 when DOS has none that large.
uint16_t allocateParagraphs(uint16_t paragraphs) {
  uint16_t ax = 0x4800;
  bool carry;
  asm volatile("int $0x21" : "+a"(ax), "+b"(paragraphs), "=@ccc"(carry) : : "memory");
  return carry ? 0 : ax;
}

// INT 21h 58h: the allocation strategy (0 first fit), or 0xFFFF where DOS
// has none to tell.
uint16_t allocationStrategy() {
  uint16_t ax = 0x5800;
  bool carry;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : : "memory");
  return carry ? 0xFFFF : ax;
}

void setAllocationStrategy(uint16_t strategy) {
  asm volatile("int $0x21" : : "a"(uint16_t{0x5801}), "b"(strategy) : "cc", "memory");
}

void freeSegment(uint16_t segment) {
  uint16_t ax = 0x4900;
  asm volatile("pushw %%es; movw %1, %%es; int $0x21; popw %%es" : "+a"(ax) : "r"(segment) : "cc", "memory");
}

// The blocks in use, so that moveAllDown can find them; one that finds no
// free entry is only never moved.
FarBlock* listed[8];

void list(FarBlock* block, bool inUse) {
  FarBlock** vacant = nullptr;
  for (FarBlock*& entry : listed) {
    if (entry == block) {
      if (!inUse) entry = nullptr;
      return;
    }
    if (entry == nullptr && vacant == nullptr) vacant = &entry;
  }
  if (inUse && vacant != nullptr) *vacant = block;
}

// Paragraphs from one DOS block to another, 32 KB a piece, so that the
// indexes stay inside their segments.
void copyParagraphs(uint16_t to, uint16_t from, uint16_t paragraphs) {
  while (paragraphs != 0) {
    const uint16_t n = paragraphs < 0x0800u ? paragraphs : uint16_t{0x0800};
    uint32_t si = 0;
    uint32_t di = 0;
    uint32_t cx = uint32_t{n} * 16u;
    asm volatile("pushw %%es; pushw %%fs; movw %3, %%es; movw %4, %%fs;"
                 "rep movsb %%fs:(%%esi), %%es:(%%edi); popw %%fs; popw %%es"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(to), "r"(from)
                 : "memory");
    to = static_cast<uint16_t>(to + n);
    from = static_cast<uint16_t>(from + n);
    paragraphs = static_cast<uint16_t>(paragraphs - n);
  }
}

// The block of `paragraphs` at `segment` into a new block, the old one
// given back: the new segment, or `segment` when DOS has no room.
uint16_t moveToNewBlock(uint16_t segment, uint16_t paragraphs) {
  const uint16_t moved = allocateParagraphs(paragraphs);
  if (moved == 0) return segment;
  copyParagraphs(moved, segment, paragraphs);
  freeSegment(segment);
  return moved;
}

// Moves a block as far down as free memory lets it and returns where it
// now is. With first fit in force, a new block lands at the lowest free
// place that holds it. When that is no lower than the block itself (the
// free memory right below is too small alone), the block goes up first:
// its own memory, free then, together with the free memory below it holds
// it, and the next block asked for starts there. Every copy is from one
// whole block to another.
uint16_t moveDown(uint16_t segment, uint16_t paragraphs) {
  const uint16_t moved = moveToNewBlock(segment, paragraphs);
  return moved > segment ? moveToNewBlock(moved, paragraphs) : moved;
}

}  // namespace

bool FarBlock::allocate(uint32_t bytes) {
  release();
  if (bytes > farBlockLimit) return false;
  if (bytes == 0) return true;
  const uint16_t segment = allocateParagraphs(paragraphsOf(bytes));
  if (segment == 0) return false;
  place_ = segment;
  size_ = bytes;
  list(this, true);
  fill(0);
  return true;
}

void FarBlock::release() {
  if (segmentOf(place_) != 0) {
    freeSegment(segmentOf(place_));
    list(this, false);
  }
  place_ = 0;
  size_ = 0;
}

void FarBlock::swap(FarBlock& other) {
  const uintptr_t place = place_;
  const uint32_t size = size_;
  place_ = other.place_;
  size_ = other.size_;
  other.place_ = place;
  other.size_ = size;
  list(this, place_ != 0);
  list(&other, other.place_ != 0);
}

// Lowest first, so that the blocks below one are already together under
// it when it moves, with DOS's first fit in force meanwhile (moveDown
// counts on it). The list is put in that order in place, empty entries
// last.
void FarBlock::moveAllDown() {
  const auto later = [](const FarBlock* a, const FarBlock* b) {
    return b != nullptr && (a == nullptr || a->place_ > b->place_);
  };
  constexpr std::size_t count = sizeof listed / sizeof listed[0];
  for (std::size_t i = 1; i < count; ++i) {
    for (std::size_t j = i; j > 0 && later(listed[j - 1], listed[j]); --j) {
      FarBlock* lower = listed[j];
      listed[j] = listed[j - 1];
      listed[j - 1] = lower;
    }
  }
  const uint16_t strategy = allocationStrategy();
  setAllocationStrategy(0);
  for (FarBlock* block : listed) {
    if (block != nullptr) block->place_ = moveDown(segmentOf(block->place_), paragraphsOf(block->size_));
  }
  if (strategy != 0xFFFF) setAllocationStrategy(strategy);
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

}  // namespace selfdoc
