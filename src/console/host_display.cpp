/*
 * Works out the adapter class, the cursor's look and the row placement from the arguments alone;
 * no state is kept, so the three functions can be called in any order.
 */
#include "console/host_display.h"

#include "console/display.h"

namespace selfdoc {

int16_t adapterClassFor(bool terminalHasColours, const char* noColor, const char* adapterOverride) {
  if (adapterOverride != nullptr) {
    int value = 0;
    // Reading stops once the value passes 11, so it never exceeds 119 and a long run of digits
    // cannot overflow.
    const char* p = adapterOverride;
    while (*p >= '0' && *p <= '9' && value <= 11) value = value * 10 + (*p++ - '0');
    if (*p == '\0' && p != adapterOverride && value >= 1 && value <= 11) return static_cast<int16_t>(value);
  }
  const bool colourRefused = noColor != nullptr && noColor[0] != '\0';
  return terminalHasColours && !colourRefused ? 7 : 1;
}

CursorLook cursorLookFor(uint16_t shape, uint16_t position) {
  const unsigned start = shape >> 8;
  const unsigned end = shape & 0xFFu;
  if (start & 0x20u) return CursorLook::hidden;
  // A PC program hides the cursor by moving it off the screen, too.
  if ((position >> 8) >= screenRows || (position & 0xFFu) >= screenColumns) return CursorLook::hidden;
  const unsigned top = start & 0x1Fu;
  const unsigned bottom = end & 0x1Fu;
  // Testing the order first keeps the unsigned subtraction from wrapping: 0x0701 has top 7 above
  // bottom 1 and gives a block.
  return top <= bottom && bottom - top < 3 ? CursorLook::underline : CursorLook::block;
}

int terminalRowFor(int gridRow, int terminalRows, bool barWanted) {
  if (gridRow < 0 || gridRow >= screenRows || terminalRows < screenRows - 1) return -1;
  // An odd spare row falls below the grid: 30 rows leave two above and three below.
  if (terminalRows >= screenRows) return (terminalRows - screenRows) / 2 + gridRow;
  // One row short: the last row shows row 24 or the message bar.
  const int lastRow = screenRows - 2;
  if (gridRow < lastRow) return gridRow;
  // Only grid rows 23 and 24 get here, and the comparison lets exactly one through.
  return (gridRow == screenRows - 1) == barWanted ? lastRow : -1;
}

}  // namespace selfdoc
