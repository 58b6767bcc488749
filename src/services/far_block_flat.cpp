// FarBlock where memory is one flat address space: a block of the C heap,
// its address kept as the block's place. A failed allocation is an empty
// block and false, as on DOS, never an exception.
#include "services/far_block.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace selfdoc {

namespace {

uint8_t* bytesAt(uintptr_t place) { return reinterpret_cast<uint8_t*>(place); }

bool inside(uint32_t size, uint32_t offset, uint32_t count) {
  return offset <= size && count <= size - offset;
}

}  // namespace

bool FarBlock::allocate(uint32_t bytes) {
  release();
  if (bytes > farBlockLimit) return false;
  if (bytes == 0) return true;
  void* block = std::calloc(bytes, 1);
  if (block == nullptr) return false;
  place_ = reinterpret_cast<uintptr_t>(block);
  size_ = bytes;
  return true;
}

void FarBlock::release() {
  std::free(bytesAt(place_));
  place_ = 0;
  size_ = 0;
}

// New bytes are zero here, though callers may not count on it.
bool FarBlock::resize(uint32_t bytes) {
  if (bytes > farBlockLimit) return false;
  if (place_ == 0 || bytes == 0) return allocate(bytes);
  void* moved = std::realloc(bytesAt(place_), bytes);
  if (moved == nullptr) return false;
  if (bytes > size_) std::memset(static_cast<uint8_t*>(moved) + size_, 0, bytes - size_);
  place_ = reinterpret_cast<uintptr_t>(moved);
  size_ = bytes;
  return true;
}

void FarBlock::swap(FarBlock& other) {
  std::swap(place_, other.place_);
  std::swap(size_, other.size_);
}

// The C heap is this program's alone: nothing to make room for.
void FarBlock::moveAllDown() {}

void FarBlock::fill(uint8_t value) {
  if (size_ != 0) std::memset(bytesAt(place_), value, size_);
}

void FarBlock::read(uint32_t offset, void* to, uint16_t count) const {
  if (count == 0) return;
  if (!inside(size_, offset, count)) {
    std::memset(to, 0, count);
    return;
  }
  std::memcpy(to, bytesAt(place_) + offset, count);
}

void FarBlock::write(uint32_t offset, const void* from, uint16_t count) {
  if (count != 0 && inside(size_, offset, count)) std::memcpy(bytesAt(place_) + offset, from, count);
}

uint8_t FarBlock::at(uint32_t offset) const { return offset < size_ ? bytesAt(place_)[offset] : uint8_t{0}; }

const uint8_t* FarBlock::view(uint32_t offset, uint16_t count, uint8_t* scratch) const {
  if (!inside(size_, offset, count)) {
    if (count != 0) std::memset(scratch, 0, count);
    return scratch;
  }
  return bytesAt(place_) + offset;
}

void FarBlock::move(uint32_t to, uint32_t from, uint16_t count) {
  if (count != 0 && inside(size_, to, count) && inside(size_, from, count)) {
    std::memmove(bytesAt(place_) + to, bytesAt(place_) + from, count);
  }
}

}  // namespace selfdoc
