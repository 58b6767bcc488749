// PageRecord where memory is flat: the whole record, read at once.
#include "document/page_record.h"

namespace selfdoc {

// Filling with spaces here means that bytes a read does not reach still read as blanks.
PageRecord::PageRecord(DosServices& dos, uint16_t length) : dos_(dos), size_(length), held_(length, ' ') {}

void PageRecord::readAt(uint32_t offset, uint16_t count, uint8_t* into) {
  dos_.seek(documentFileNumber, static_cast<int32_t>(position_ + offset));
  if (dos_.errorState() == errorNone) dos_.read(documentFileNumber, into, count);
}

// The count of lengths goes unused because the table sits at the start of the whole record, where
// at() finds it.
void PageRecord::readFrom(uint32_t position, uint16_t) {
  position_ = position;
  readAt(0, size_, reinterpret_cast<uint8_t*>(held_.data()));
}

uint8_t PageRecord::at(int32_t i) const {
  return static_cast<std::size_t>(i) < held_.size() ? static_cast<uint8_t>(held_[static_cast<std::size_t>(i)]) : uint8_t{0};
}

// A negative i becomes a huge offset and fails the first test. The second test subtracts so that
// the sum cannot wrap: with 100 bytes held, i 90 and count 20 give 20 > 10, so zeros go to
// scratch.
const uint8_t* PageRecord::from(int32_t i, uint16_t count, uint8_t* scratch) {
  const auto offset = static_cast<std::size_t>(i);
  if (offset > held_.size() || count > held_.size() - offset) {
    for (uint16_t n = 0; n < count; ++n) scratch[n] = 0;
    return scratch;
  }
  return reinterpret_cast<const uint8_t*>(held_.data()) + offset;
}

}  // namespace selfdoc
