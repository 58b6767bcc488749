// The DOS build's LineSlots: the window's text in a far block, so that two
// decoded pages do not take the few kilobytes of heap in the program's
// segment.
#include "document/line_slots.h"

#include "dos/start_up_code.h"

namespace selfdoc {

namespace {

constexpr uint32_t firstTextBytes = 0x2000;

}  // namespace

void LineSlots::assign(int32_t count) {
  spans_.assign(static_cast<std::size_t>(count), Span{});
  top_ = 0;
  // Kept once there, at the size it has grown to.
  if (text_.size() == 0) text_.allocate(firstTextBytes);
}

const std::string& LineSlots::at(int32_t slot) const {
  const Span& span = spans_[index(slot)];
  shown_.resize(span.length);
  text_.read(span.offset, shown_.data(), span.length);
  return shown_;
}

std::string& LineSlots::decodeTarget(int32_t) {
  decoded_.clear();
  return decoded_;
}

void LineSlots::commit(int32_t slot) {
  set(slot, decoded_);
  // A long line's buffer is not kept in the small heap.
  if (decoded_.capacity() > 512) std::string().swap(decoded_);
}

void LineSlots::clear(int32_t slot) { spans_[index(slot)] = Span{}; }

void LineSlots::set(int32_t slot, const std::string& text) {
  clear(slot);
  uint32_t capacity = text_.size();
  if (capacity == 0) {
    text_.allocate(firstTextBytes);
    capacity = text_.size();
  }
  uint32_t length = static_cast<uint32_t>(text.size());
  if (length > 0xFFFFu) length = 0xFFFFu;
  if (length == 0) return;
  if (length > capacity - top_) {
    compact();
    // A quarter of the block free at least, so that the lines are not moved
    // together again at every line.
    if (!sizeKept_ && top_ + length > capacity - capacity / 4) grow(top_ + length + capacity / 4);
  }
  if (length > text_.size() - top_) length = text_.size() - top_;
  if (length == 0) return;
  text_.write(top_, text.data(), static_cast<uint16_t>(length));
  spans_[index(slot)] = Span{static_cast<uint16_t>(top_), static_cast<uint16_t>(length)};
  top_ += length;
}

// Moves the live lines down to the start of the block in the order they lie,
// which closes every hole without a second block.
void LineSlots::compact() {
  std::vector<uint16_t> order;
  order.reserve(spans_.size());
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    if (spans_[i].length != 0) order.push_back(static_cast<uint16_t>(i));
  }
  // Insertion sort: small, and the lines mostly lie in slot order already.
  for (std::size_t i = 1; i < order.size(); ++i) {
    const uint16_t moving = order[i];
    std::size_t j = i;
    for (; j > 0 && spans_[order[j - 1]].offset > spans_[moving].offset; --j) order[j] = order[j - 1];
    order[j] = moving;
  }
  uint32_t next = 0;
  for (const uint16_t i : order) {
    Span& span = spans_[i];
    text_.move(next, span.offset, span.length);
    span.offset = static_cast<uint16_t>(next);
    next += span.length;
  }
  top_ = next;
}

// Called with the lines together at the start of the block: in place when
// the memory behind the block is free, else into a new block (the lines
// copied through the near heap a piece at a time).
void LineSlots::grow(uint32_t needed) {
  uint32_t bytes = text_.size() == 0 ? firstTextBytes : text_.size();
  while (bytes < needed && bytes < farBlockLimit) bytes *= 2;
  if (bytes > farBlockLimit) bytes = farBlockLimit;
  if (bytes <= text_.size()) return;
  resizeText(bytes);
}

START_UP_CODE void LineSlots::keepTextFor(uint32_t bytes) {
  compact();
  // A quarter more, so that the lines are not moved together at every line
  // when the fullest pages are shown.
  uint32_t kept = bytes + bytes / 4;
  if (kept < top_) kept = top_;
  if (kept > farBlockLimit) kept = farBlockLimit;
  kept = (kept + 15u) & ~uint32_t{15};
  if (kept == 0) kept = 16;
  if (kept != text_.size()) resizeText(kept);
  sizeKept_ = true;
}

// With the lines together at the start of the block.
void LineSlots::resizeText(uint32_t bytes) {
  if (text_.resize(bytes)) return;
  FarBlock moved;
  if (!moved.allocate(bytes)) return;
  uint8_t piece[256];
  for (uint32_t at = 0; at < top_; at += sizeof piece) {
    const uint32_t left = top_ - at;
    const auto count = static_cast<uint16_t>(left < sizeof piece ? left : sizeof piece);
    text_.read(at, piece, count);
    moved.write(at, piece, count);
  }
  text_.swap(moved);
}

}  // namespace selfdoc
