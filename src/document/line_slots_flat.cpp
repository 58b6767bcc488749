// LineSlots where memory is flat: each slot is its line's decoded text, so
// a line is decoded once, when its page is loaded, and any page length fits.
#include "document/line_slots.h"

#include <utility>
#include <vector>

#include "document/format.h"

namespace selfdoc {

struct LineSlots::Lines {
  std::vector<std::string> text;
};

namespace {

std::size_t index(int32_t slot) { return static_cast<std::size_t>(slot); }

}  // namespace

LineSlots::LineSlots() : lines_(new Lines) {}
LineSlots::~LineSlots() { delete lines_; }
void LineSlots::assign(int32_t count) { lines_->text.assign(static_cast<std::size_t>(count), std::string()); }
std::size_t LineSlots::size() const { return lines_->text.size(); }
const std::string& LineSlots::at(int32_t slot) const { return lines_->text[index(slot)]; }
void LineSlots::setEncoded(int32_t slot, const uint8_t* codes, uint16_t count) {
  decodeLineInto(codes, count, lines_->text[index(slot)]);
}
void LineSlots::set(int32_t slot, const std::string& text) { lines_->text[index(slot)] = text; }
void LineSlots::clear(int32_t slot) { lines_->text[index(slot)].clear(); }
void LineSlots::swap(int32_t a, int32_t b) { std::swap(lines_->text[index(a)], lines_->text[index(b)]); }
void LineSlots::keepTextFor(uint32_t) {}

}  // namespace selfdoc
