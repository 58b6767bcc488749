// FarBlock: a block of bytes reached only through copies in and out, never
// through pointers, so that a platform with one small data segment can keep
// it in memory of its own: the DOS build takes a DOS memory block outside the
// program's 64 KB segment (far_block_dos.cpp); where memory is one flat
// address space it is a block of the C heap (far_block_flat.cpp). At most
// 65,536 bytes; every copy is checked against the block's size.
#pragma once

#include <cstdint>

namespace selfdoc {

constexpr uint32_t farBlockLimit = 0x10000u;

class FarBlock {
 public:
  FarBlock() = default;
  FarBlock(const FarBlock&) = delete;
  FarBlock& operator=(const FarBlock&) = delete;
  ~FarBlock() { release(); }

  // A block of `bytes` zero bytes in place of the old one. False, and an
  // empty block, when the memory is not there or bytes exceeds the limit.
  bool allocate(uint32_t bytes);
  void release();
  // Longer or shorter in place, the bytes kept (new ones undefined); false,
  // and the block unchanged, when the memory behind it is taken.
  bool resize(uint32_t bytes);
  void swap(FarBlock& other);
  uint32_t size() const { return size_; }
  void fill(uint8_t value);
  // Copies that do not lie wholly inside the block copy nothing (a read
  // leaves zeros).
  void read(uint32_t offset, void* to, uint16_t count) const;
  void write(uint32_t offset, const void* from, uint16_t count);
  uint8_t at(uint32_t offset) const;
  // Bytes offset to offset + count - 1, readable at the pointer returned
  // until the next call: the block's own bytes, or a copy in `scratch`
  // (count bytes long).
  const uint8_t* view(uint32_t offset, uint16_t count, uint8_t* scratch) const;
  // Moves count bytes within the block (the ranges may overlap).
  void move(uint32_t to, uint32_t from, uint16_t count);
  // Where the platform keeps the bytes (see place_), for a binding that
  // hands the block to the system to fill (DosServices::readInto).
  uintptr_t place() const { return place_; }

  // Moves every block in use down into the lowest free memory that holds
  // it, so that the memory above them is one free piece, where blocks come
  // from memory that other programs share (far_block_dos.cpp: a resident
  // copy's install, once its program block has given back the top of its
  // segment); elsewhere nothing changes. The bytes and every copy of them
  // stay as they were.
  static void moveAllDown();

 private:
  // Where the platform keeps the bytes: the DOS block's segment, or the
  // address of the first byte where memory is flat; 0 while there are none.
  uintptr_t place_ = 0;
  uint32_t size_ = 0;
};

}  // namespace selfdoc
