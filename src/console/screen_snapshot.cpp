// ScreenSnapshot: the saved cells in a FarBlock, two bytes a cell.
#include "console/screen.h"

namespace selfdoc {

uint16_t ScreenSnapshot::cell(std::size_t index) const {
  uint16_t word = 0x0720;  // a blank in light grey on black
  if (cells.size() != 0) cells.read(static_cast<uint32_t>(index * 2), &word, sizeof word);
  return word;
}

void ScreenSnapshot::setCell(std::size_t index, uint16_t word) {
  if (cells.size() == 0 && !cells.allocate(screenCellCount * 2)) return;
  cells.write(static_cast<uint32_t>(index * 2), &word, sizeof word);
}

}  // namespace selfdoc
