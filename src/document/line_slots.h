// LineSlots: the storage of the window's lines, slot by slot. A document
// line is handed over as its encoded bytes (setEncoded), a separator line as
// text (set), and either is read back decoded with at(slot), so that a
// platform with a small data segment can keep the encoded bytes in a
// FarBlock and decode a line only when it is read (line_slots_dos.cpp);
// where memory is flat the slots are the decoded strings themselves
// (line_slots_flat.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace selfdoc {

class LineSlots {
 public:
  LineSlots();
  ~LineSlots();
  LineSlots(const LineSlots&) = delete;
  LineSlots& operator=(const LineSlots&) = delete;

  // `count` empty slots in place of the old ones.
  void assign(int32_t count);
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Valid until the next at() of any slot.
  const std::string& at(int32_t slot) const;
  void setEncoded(int32_t slot, const uint8_t* codes, uint16_t count);
  void set(int32_t slot, const std::string& text);
  void clear(int32_t slot);
  void swap(int32_t a, int32_t b);
  // Sizes the storage for at most `bytes` of lines at once and keeps it at
  // that size from then on, where the platform has to (line_slots_dos.cpp:
  // a resident copy's pop-up runs over a program that may hold all other
  // memory); elsewhere nothing changes.
  void keepTextFor(uint32_t bytes);

 private:
  // The platform's storage, declared in its half: line_slots_flat.cpp keeps
  // the decoded strings, line_slots_dos.cpp the encoded bytes in a FarBlock.
  struct Lines;
  Lines* lines_;
};

}  // namespace selfdoc
