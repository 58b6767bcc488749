// FarBlock: a block of bytes reached only through copies in and out, never
// through pointers, so that a platform with one small data segment can keep
// it in memory of its own (the DOS build takes a DOS memory block outside the
// program's 64 KB segment). Elsewhere it is an ordinary vector. At most
// 65,536 bytes; every copy is checked against the block's size.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "services/dos_services.h"

namespace selfdoc {

constexpr uint32_t farBlockLimit = 0x10000u;

#if defined(SELFDOC_FAR_SEGMENTS)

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
  void swap(FarBlock& other) {
    std::swap(segment_, other.segment_);
    std::swap(size_, other.size_);
  }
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
  // Reads up to `count` bytes of the file into the block from offset 0.
  void readFile(DosServices& dos, int16_t fileNumber, uint16_t count);

 private:
  uint16_t segment_ = 0;
  uint32_t size_ = 0;
};

#else

class FarBlock {
 public:
  bool allocate(uint32_t bytes) {
    bytes_.clear();
    if (bytes > farBlockLimit) return false;
    bytes_.assign(bytes, 0);
    return true;
  }
  void release() { bytes_.clear(); }
  bool resize(uint32_t bytes) {
    if (bytes > farBlockLimit) return false;
    bytes_.resize(bytes);
    return true;
  }
  void swap(FarBlock& other) { bytes_.swap(other.bytes_); }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  void fill(uint8_t value) {
    if (!bytes_.empty()) std::memset(bytes_.data(), value, bytes_.size());
  }
  void read(uint32_t offset, void* to, uint16_t count) const {
    if (!inside(offset, count)) {
      if (count != 0) std::memset(to, 0, count);
      return;
    }
    if (count != 0) std::memcpy(to, bytes_.data() + offset, count);
  }
  void write(uint32_t offset, const void* from, uint16_t count) {
    if (inside(offset, count) && count != 0) std::memcpy(bytes_.data() + offset, from, count);
  }
  uint8_t at(uint32_t offset) const { return offset < bytes_.size() ? bytes_[offset] : uint8_t{0}; }
  const uint8_t* view(uint32_t offset, uint16_t count, uint8_t* scratch) const {
    if (!inside(offset, count)) {
      if (count != 0) std::memset(scratch, 0, count);
      return scratch;
    }
    return bytes_.data() + offset;
  }
  void move(uint32_t to, uint32_t from, uint16_t count) {
    if (inside(to, count) && inside(from, count) && count != 0) {
      std::memmove(bytes_.data() + to, bytes_.data() + from, count);
    }
  }
  void readFile(DosServices& dos, int16_t fileNumber, uint16_t count) {
    if (count > bytes_.size()) count = static_cast<uint16_t>(bytes_.size());
    dos.read(fileNumber, bytes_.data(), count);
  }

 private:
  bool inside(uint32_t offset, uint32_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  std::vector<uint8_t> bytes_;
};

#endif

}  // namespace selfdoc
