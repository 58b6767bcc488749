#include "document/page_index.h"

#include <cstddef>
#include <cstring>

namespace selfdoc {

namespace {

static_assert(sizeof(PageIndexEntry) == pageIndexEntrySize);

uint32_t offsetOf(int32_t k) { return static_cast<uint32_t>(k) * uint32_t{pageIndexEntrySize}; }

}  // namespace

bool PageIndex::allocate(int16_t pageCount) {
  entries_.release();
  count_ = 0;
  if (pageCount < 0 || pageCount > maxPageCount) return false;
  if (!entries_.allocate(offsetOf(int32_t{pageCount} + 1))) return false;
  count_ = pageCount;
  return true;
}

PageIndexEntry PageIndex::entry(int32_t k) const {
  PageIndexEntry e;
  if (k < 0 || k > count_ || entries_.size() == 0) return e;
  uint8_t bytes[pageIndexEntrySize];
  entries_.read(offsetOf(k), bytes, sizeof bytes);
  std::memcpy(&e, bytes, sizeof e);
  return e;
}

void PageIndex::setEntry(int32_t k, const PageIndexEntry& value) {
  if (k < 1 || k > count_) return;
  uint8_t bytes[pageIndexEntrySize];
  std::memcpy(bytes, &value, sizeof bytes);
  entries_.write(offsetOf(k), bytes, sizeof bytes);
}

bool PageIndex::readEntries(DosServices& dos, int16_t fileNumber) {
  // The entries are kept in memory as the file has them, little-endian
  // fields in file order, so they are read into the block as they stand:
  // to its start, then moved up behind element 0.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  static_assert(offsetof(PageIndexEntry, byteLength) == 4 && offsetof(PageIndexEntry, lineCount) == 6);
  if (count_ == 0) return true;
  const auto bytes = static_cast<uint16_t>(offsetOf(count_));
  dos.readInto(fileNumber, entries_, bytes);
  if (dos.errorState() != errorNone) {
    clear();
    return false;
  }
  entries_.move(offsetOf(1), 0, bytes);
  const uint8_t zero[pageIndexEntrySize] = {};
  entries_.write(0, zero, sizeof zero);
  return true;
}

void PageIndex::clear() { entries_.fill(0); }

}  // namespace selfdoc
