// PageRecord: one page record of the open document (file number 2) as the
// window walks its lines: the table of line lengths first, then the encoded
// lines. It reads as if it had been filled with spaces before the read, so
// that an early end of the file gives lengths 32 and blank text, and a
// record that was never read (an unreachable position) is all spaces.
//
// Where memory is flat the whole record is read at once
// (page_record_flat.cpp). The DOS build reads it at once too, into a DOS
// block taken for the page and given back after it, where DOS has one; a
// pop-up of a resident copy runs over a program that may hold all free
// memory, where no block for a whole record (up to 64 KB) is to be had, and
// then it reads the record a piece at a time as its lines are walked
// (page_record_dos.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "services/dos_services.h"
#include "services/far_block.h"

namespace selfdoc {

class PageRecord {
 public:
  PageRecord(DosServices& dos, uint16_t length);
  // Reads the record at 1-based file position `position`; of its table of
  // lengths only the first `lengthCount` are ever asked for.
  void readFrom(uint32_t position, uint16_t lengthCount);
  uint16_t size() const { return size_; }
  // Byte i of the table of lengths (0-based).
  uint8_t at(int32_t i) const;
  // Bytes i to i + count - 1 of the record, readable at the pointer returned
  // until the next call: the record's own bytes, or a copy in `scratch`
  // (count bytes long). An encoded line is at most 255 bytes (its length is
  // one byte).
  const uint8_t* from(int32_t i, uint16_t count, uint8_t* scratch);

 private:
  // Reads `count` bytes from `offset` on of the record at position_.
  void readAt(uint32_t offset, uint16_t count, uint8_t* into);

  DosServices& dos_;
  uint16_t size_;
  uint32_t position_ = 0;  // 0: not read
  // What is held in memory: the whole record where memory is flat, its
  // table of lengths on DOS when no block was to be had.
  std::string held_;
  // On DOS, the whole record, where DOS had a block for it.
  FarBlock whole_;
};

}  // namespace selfdoc
