// The DOS build's LineSlots: the window's lines in a far block, so that two
// pages do not take the few kilobytes of heap in the program's segment.
// Document lines are kept as their encoded bytes (some two thirds of their
// text, which is what a resident copy keeps) and decoded when they are read.
#include "document/line_slots.h"

#include <utility>
#include <vector>

#include "document/format.h"
#include "services/far_block.h"

namespace selfdoc {

namespace {

constexpr uint32_t firstTextBytes = 0x2000;
// The top bit of a span's length marks a line kept as text.
constexpr uint16_t plainText = 0x8000;
constexpr uint16_t lengthBits = 0x7FFF;

}  // namespace

// The lines lie one after another in one far block, document lines as
// their encoded bytes; a near table gives each slot's offset and length. A
// line replaced leaves a hole; when the block is full the live lines are
// moved together, and when that is not enough the block grows, doubling
// from 8 KB to at most 64 KB, so that a document of short pages keeps little
// memory (until keepTextFor fixes its size). A line that does not fit even
// then shows empty (a separator line keeps what fits).
struct LineSlots::Lines {
  // 4 bytes a slot in the near heap: a line starts below 65,536. The
  // length's top bit marks a line kept as text, not encoded.
  struct Span {
    uint16_t offset = 0;
    uint16_t length = 0;
  };
  static std::size_t index(int32_t slot) { return static_cast<std::size_t>(slot); }

  void assign(int32_t count);
  const std::string& at(int32_t slot) const;
  void clear(int32_t slot) { spans_[index(slot)] = Span{}; }
  void set(int32_t slot, const std::string& text);
  void put(int32_t slot, const uint8_t* bytes, uint16_t count, uint16_t kind);
  void compact();
  void grow(uint32_t needed);
  void keepTextFor(uint32_t bytes);
  void resizeText(uint32_t bytes);

  std::vector<Span> spans_;
  FarBlock text_;
  uint32_t top_ = 0;
  bool sizeKept_ = false;
  mutable std::string shown_;
  mutable std::string codes_;
};

void LineSlots::Lines::assign(int32_t count) {
  spans_.assign(static_cast<std::size_t>(count), Span{});
  top_ = 0;
  // Kept once there, at the size it has grown to.
  if (text_.size() == 0) text_.allocate(firstTextBytes);
}

const std::string& LineSlots::Lines::at(int32_t slot) const {
  const Span& span = spans_[index(slot)];
  const uint16_t length = span.length & lengthBits;
  if ((span.length & plainText) != 0) {
    shown_.resize(length);
    text_.read(span.offset, shown_.data(), length);
    return shown_;
  }
  codes_.resize(length);
  text_.read(span.offset, codes_.data(), length);
  decodeLineInto(reinterpret_cast<const uint8_t*>(codes_.data()), length, shown_);
  return shown_;
}

void LineSlots::Lines::set(int32_t slot, const std::string& text) {
  const std::size_t length = text.size() < lengthBits ? text.size() : lengthBits;
  put(slot, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(length), plainText);
}

void LineSlots::Lines::put(int32_t slot, const uint8_t* bytes, uint16_t count, uint16_t kind) {
  clear(slot);
  uint32_t capacity = text_.size();
  if (capacity == 0) {
    text_.allocate(firstTextBytes);
    capacity = text_.size();
  }
  uint32_t length = count;
  if (length == 0) return;
  if (length > capacity - top_) {
    compact();
    // A quarter of the block free at least, so that the lines are not moved
    // together again at every line.
    if (!sizeKept_ && top_ + length > capacity - capacity / 4) grow(top_ + length + capacity / 4);
  }
  // An encoded line is kept whole or not at all: a part would decode to
  // another text.
  if (length > text_.size() - top_) length = kind == plainText ? text_.size() - top_ : 0;
  if (length == 0) return;
  text_.write(top_, bytes, static_cast<uint16_t>(length));
  spans_[index(slot)] = Span{static_cast<uint16_t>(top_), static_cast<uint16_t>(length | kind)};
  top_ += length;
}

// Moves the live lines down to the start of the block in the order they lie,
// which closes every hole without a second block.
void LineSlots::Lines::compact() {
  std::vector<uint16_t> order;
  order.reserve(spans_.size());
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    if ((spans_[i].length & lengthBits) != 0) order.push_back(static_cast<uint16_t>(i));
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
    const uint16_t length = span.length & lengthBits;
    text_.move(next, span.offset, length);
    span.offset = static_cast<uint16_t>(next);
    next += length;
  }
  top_ = next;
}

// Called with the lines together at the start of the block: in place when
// the memory behind the block is free, else into a new block (the lines
// copied through the near heap a piece at a time).
void LineSlots::Lines::grow(uint32_t needed) {
  uint32_t bytes = text_.size() == 0 ? firstTextBytes : text_.size();
  while (bytes < needed && bytes < farBlockLimit) bytes *= 2;
  if (bytes > farBlockLimit) bytes = farBlockLimit;
  if (bytes <= text_.size()) return;
  resizeText(bytes);
}

START_UP_CODE void LineSlots::Lines::keepTextFor(uint32_t bytes) {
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
void LineSlots::Lines::resizeText(uint32_t bytes) {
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

LineSlots::LineSlots() : lines_(new Lines) {}
LineSlots::~LineSlots() { delete lines_; }
void LineSlots::assign(int32_t count) { lines_->assign(count); }
std::size_t LineSlots::size() const { return lines_->spans_.size(); }
const std::string& LineSlots::at(int32_t slot) const { return lines_->at(slot); }
void LineSlots::setEncoded(int32_t slot, const uint8_t* codes, uint16_t count) { lines_->put(slot, codes, count, 0); }
void LineSlots::set(int32_t slot, const std::string& text) { lines_->set(slot, text); }
void LineSlots::clear(int32_t slot) { lines_->clear(slot); }
void LineSlots::swap(int32_t a, int32_t b) { std::swap(lines_->spans_[Lines::index(a)], lines_->spans_[Lines::index(b)]); }
START_UP_CODE void LineSlots::keepTextFor(uint32_t bytes) { lines_->keepTextFor(bytes); }

}  // namespace selfdoc
