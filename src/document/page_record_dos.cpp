// PageRecord in the DOS build. Where DOS has a block for the whole record,
// the record is read into it in one read, as the page loader wants, and the
// block is given back with the record. Where it has none (a pop-up over a
// program that holds all free memory), the record is read a piece at a time
// as its lines are walked: the table of lengths, then one line at a time.
// Either way what is not read reads as spaces, so that an early end of the
// file reads the same; after a failed read nothing more of the record is
// read.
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
  // A failure left by another record's read does not stop this one.
  dos_.clearError();
  held_.assign(lengthCount, ' ');
  // The table of lengths is asked for a byte at a time: it is kept here
  // either way.
  if (size_ != 0 && whole_.allocate(size_)) {
    whole_.fill(' ');
    if (position_ > static_cast<uint32_t>(INT32_MAX)) return;
    dos_.seek(documentFileNumber, static_cast<int32_t>(position_));
    if (dos_.errorState() == errorNone) dos_.readInto(documentFileNumber, whole_, size_);
    whole_.read(0, held_.data(), lengthCount);
    return;
  }
  readAt(0, lengthCount, reinterpret_cast<uint8_t*>(held_.data()));
}

uint8_t PageRecord::at(int32_t i) const {
  return static_cast<std::size_t>(i) < held_.size() ? static_cast<uint8_t>(held_[static_cast<std::size_t>(i)]) : ' ';
}

const uint8_t* PageRecord::from(int32_t i, uint16_t count, uint8_t* scratch) {
  if (whole_.size() != 0) return whole_.view(static_cast<uint32_t>(i), count, scratch);
  for (uint16_t n = 0; n < count; ++n) scratch[n] = ' ';
  readAt(static_cast<uint32_t>(i), count, scratch);
  return scratch;
}

}  // namespace selfdoc
