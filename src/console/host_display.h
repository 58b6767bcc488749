// The rules every host binding of the Display follows alike: the adapter
// class it reports, how the PC cursor looks on a screen without scan lines,
// and which row of a host screen (a terminal, a console window) shows which
// row of the 80 x 25 grid. They are pure, so the bindings share them and the
// tests check them without a screen.
#pragma once

#include <cstdint>

namespace selfdoc {

// The adapter class the viewer is told about: SELFDOC_ADAPTER (1-11) when
// set to one, else 1 for a screen without colours or with NO_COLOR set to
// anything but the empty text, else 7 (VGA colour). Null pointers mean
// unset variables.
int16_t adapterClassFor(bool terminalHasColours, const char* noColor, const char* adapterOverride);
// Classes 1, 2, 4 and 6 are the adapters that put text in the monochrome
// buffer; the field editor picks its cursor lines by this.
constexpr bool monochromeBuffer(int16_t adapterClass) {
  return adapterClass == 1 || adapterClass == 2 || adapterClass == 4 || adapterClass == 6;
}

// The host screen's row (0-based) on which the grid's row `gridRow`
// (0-based) appears, or -1 when it is not shown. A screen of 25 rows or more
// shows all 25, centred. One of 24 rows shows rows 1-23 in their places and
// on its last row either row 24 or, when `barWanted`, row 25 (the message
// bar). Smaller screens show none.
int terminalRowFor(int gridRow, int terminalRows, bool barWanted);

enum class CursorLook : uint8_t { hidden, underline, block };
// From the PC cursor shape (start line high byte, end line low byte) and
// position (row - 1 high byte, column - 1 low byte): bit 5 of the start line
// hides it, as does a position off the 80 x 25 screen; a cursor of up to
// three scan lines is an underline, a taller one a block.
CursorLook cursorLookFor(uint16_t shape, uint16_t position);

}  // namespace selfdoc
