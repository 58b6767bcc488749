// PageRecord in the DOS build: read from the file a piece at a time as its
// lines are walked, the table of lengths, then one line at a time. Every
// piece is filled with spaces before its read, so that an early end of the
// file reads as a whole-record read would; after a failed read nothing more
// is read.
#include "document/page_record.h"

#include <cstdint>

namespace selfdoc {

PageRecord::PageRecord(DosServices& dos, uint16_t length) : dos_(dos), size_(length) {}

void PageRecord::readAt(uint32_t offset, uint16_t count, uint8_t* into) {
  if (position_ == 0 || count == 0 || position_ + offset > static_cast<uint32_t>(INT32_MAX)) return;
  if (dos_.errorState() != errorNone) return;
  dos_.seek(documentFileNumber, static_cast<int32_t>(position_ + offset));
  if (dos_.errorState() == errorNone) dos_.read(documentFileNumber, into, count);
}

void PageRecord::readFrom(uint32_t position, uint16_t lengthCount) {
  position_ = position;
  held_.assign(lengthCount, ' ');
  readAt(0, lengthCount, reinterpret_cast<uint8_t*>(held_.data()));
}

uint8_t PageRecord::at(int32_t i) const {
  return static_cast<std::size_t>(i) < held_.size() ? static_cast<uint8_t>(held_[static_cast<std::size_t>(i)]) : ' ';
}

const uint8_t* PageRecord::from(int32_t i, uint16_t count, uint8_t* scratch) {
  for (uint16_t n = 0; n < count; ++n) scratch[n] = ' ';
  readAt(static_cast<uint32_t>(i), count, scratch);
  return scratch;
}

}  // namespace selfdoc
