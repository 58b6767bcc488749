// LineSlots: the storage of the window's lines, slot by slot. A document
// line is handed over as its encoded bytes (setEncoded), a separator line as
// text (set), and either is read back decoded with at(slot), so that a
// platform with a small data segment can keep the encoded bytes in a
// FarBlock and decode a line only when it is read; elsewhere the slots are
// the decoded strings themselves.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/format.h"
#include "services/far_block.h"

namespace selfdoc {

#if defined(SELFDOC_FAR_SEGMENTS)

// The lines lie one after another in one far block, document lines as
// their encoded bytes; a near table gives each slot's offset and length. A
// line replaced leaves a hole; when the block is full the live lines are
// moved together, and when that is not enough the block grows, doubling
// from 8 KB to at most 64 KB, so that a document of short pages keeps little
// memory (until keepTextFor fixes its size). A line that does not fit even
// then shows empty (a separator line keeps what fits).
class LineSlots {
 public:
  void assign(int32_t count);
  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  // Valid until the next at() of any slot.
  const std::string& at(int32_t slot) const;
  void setEncoded(int32_t slot, const uint8_t* codes, uint16_t count);
  void set(int32_t slot, const std::string& text);
  void clear(int32_t slot);
  void swap(int32_t a, int32_t b) { std::swap(spans_[index(a)], spans_[index(b)]); }
  // Sizes the text block for at most `bytes` of lines at once (a quarter
  // more) and keeps it at that size from then on: a resident copy's pop-up
  // runs over a program that may hold all other memory.
  void keepTextFor(uint32_t bytes);

 private:
  // 4 bytes a slot in the near heap: a line starts below 65,536. The
  // length's top bit marks a line kept as text, not encoded.
  struct Span {
    uint16_t offset = 0;
    uint16_t length = 0;
  };
  static std::size_t index(int32_t slot) { return static_cast<std::size_t>(slot); }
  void compact();
  void put(int32_t slot, const uint8_t* bytes, uint16_t count, uint16_t kind);
  void grow(uint32_t needed);
  void resizeText(uint32_t bytes);

  std::vector<Span> spans_;
  FarBlock text_;
  uint32_t top_ = 0;
  bool sizeKept_ = false;
  mutable std::string shown_;
  mutable std::string codes_;
};

#else

class LineSlots {
 public:
  void assign(int32_t count) { lines_.assign(static_cast<std::size_t>(count), std::string()); }
  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  const std::string& at(int32_t slot) const { return lines_[index(slot)]; }
  void setEncoded(int32_t slot, const uint8_t* codes, uint16_t count) {
    decodeLineInto(codes, count, lines_[index(slot)]);
  }
  void set(int32_t slot, const std::string& text) { lines_[index(slot)] = text; }
  void clear(int32_t slot) { lines_[index(slot)].clear(); }
  void swap(int32_t a, int32_t b) { std::swap(lines_[index(a)], lines_[index(b)]); }

 private:
  static std::size_t index(int32_t slot) { return static_cast<std::size_t>(slot); }
  std::vector<std::string> lines_;
};

#endif

}  // namespace selfdoc
