// PageIndex: the in-memory page index, elements 0 to pageCount, element 0
// always zero (page 0 loads as a page of empty lines). Entries are reached by
// number and handed out as copies, never as pointers, so that a platform with
// a small data segment can keep the block elsewhere (a FarBlock: 8,191
// entries of 8 bytes take 65,528 bytes).
#pragma once

#include <cstdint>
#include "document/format.h"
#include "services/dos_services.h"
#include "services/far_block.h"

namespace selfdoc {

class PageIndex {
 public:
  // Makes room for pages 1 to pageCount, all entries zero. False, and an
  // empty index, for a count outside 0 to maxPageCount.
  bool allocate(int16_t pageCount);
  // The page count the index was allocated for (0 before allocate).
  int16_t count() const { return count_; }
  // A copy of element k; a zero entry for k outside 0 to count().
  PageIndexEntry entry(int32_t k) const;
  // Element k, 1 to count(); anything else, element 0 included, is ignored.
  void setEntry(int32_t k, const PageIndexEntry& value);
  // Reads elements 1 to count() from the file, from where it stands, as the
  // file holds them (pageIndexEntrySize bytes each), straight into the index
  // (no second buffer of its size). False, and every element zero, when
  // they cannot all be read.
  bool readEntries(DosServices& dos, int16_t fileNumber);
  // Every element back to zero, the count kept.
  void clear();

 private:
  FarBlock entries_;
  int16_t count_ = 0;
};

}  // namespace selfdoc
