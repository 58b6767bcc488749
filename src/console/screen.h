// The text screen layer: every character the viewer shows goes through here.
//
// Text at a row and column in an attribute, blank rectangles, line frames and
// the window presets built from them, the message bar on row 25, copies of
// screen rectangles, the hardware cursor, the bell and the adapter class.
// Rows and columns are 1-based (rows 1-25, columns 1-80). The operations draw
// only through the Console's Display and never scroll or move the cursor
// unless asked to. Nothing is ever written outside the 2000 screen cells:
// rectangles that reach past the screen are clipped to it and text that runs
// past row 25, column 80 is dropped (doc/screen.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "services/far_block.h"

namespace selfdoc {

// A copy of screen cells: the character in the low byte, the attribute in the
// high byte; a rectangle's cells packed in row order, each row left to right.
// The 4,000 bytes are a FarBlock, taken at the first save and kept, since in
// the DOS build they would be a third of the program segment's heap. A block
// that cannot be had reads as blank cells.
struct ScreenSnapshot {
  uint16_t cell(std::size_t index) const;
  void setCell(std::size_t index, uint16_t word);
  FarBlock cells;
};

// Low word the cursor shape (start scan line in the high byte, end scan line
// in the low byte), high word the position (row - 1 in the high byte,
// column - 1 in the low byte).
using CursorState = uint32_t;

// Page 255 (saveScreen) and 65535 (restoreScreen) name the active display
// page; the displays here have only that one, so every page names it.
constexpr int16_t activePage = -1;

// Writes the text's characters into consecutive cells from (row, column) on;
// the cell after column 80 is column 1 of the next row. Records the text,
// row, column and attribute in textArgs.
void printAt(Console& console, std::string_view text, int16_t row, int16_t column,
             int16_t attribute);
// printAt from the current textArgs (text, row, column, attribute).
void printAt(Console& console);
// printAt at column 1: every full-width line.
void printRow(Console& console, std::string_view text, int16_t row, int16_t attribute);

// Blanks every cell of the rectangle, corners included. Attribute 255 writes
// only the blanks.
void clearWindow(Console& console, int16_t top, int16_t left, int16_t bottom, int16_t right,
                 int16_t attribute);
// Draws the rectangle's border in the style's characters; the inside is not
// touched. Style 1 single, 2 double, 3 double horizontal and single vertical,
// 4 single horizontal and double vertical; any other style's low byte is the
// character of all six positions. Attribute 255 writes only the characters.
void drawFrame(Console& console, int16_t top, int16_t left, int16_t bottom, int16_t right,
               int16_t style, int16_t attribute);
// clearWindow, then drawFrame in the same attribute, on windowArgs.
void openWindow(Console& console);
// drawFrame on windowArgs (its rectangle, style and attribute).
void drawWindowFrame(Console& console);

// The window presets: each fills windowArgs.
void setDialogFrame(Console& console, int16_t bottom);  // rows 6-bottom, columns 16-64, 112, style 1
void setPromptBox(Console& console);                    // rows 9-11, columns 15-65, 112, style 1
void setNoticeBox(Console& console);                    // rows 22-24, columns 13-67, 112, style 1
void setTextArea(Console& console, int16_t attribute);  // rows 2-24, columns 1-80, style 0

constexpr int16_t dialogBottom = 20;
// The dialog frame panel, rows 6-20, with the title band separator on row 8:
// openWindow; drawFrame on rows 6-8; the second frame on rows secondTop to
// secondBottom unless secondTop is 0; drawFrame on rows 6-20 again, whose
// sides turn the inner frames' corners in columns 16 and 64 back into plain
// verticals. Main menu: (18, 20); hot key menu: (6, 18); print dialog: none.
// Leaves windowArgs at the dialog frame.
void drawDialogFrame(Console& console, int16_t secondTop = 0, int16_t secondBottom = 0);

// The message bar: row 25, attribute 112, column 1 blank and messageText in
// columns 2-80 (a longer text is cut at 79 characters). Leaves textArgs at
// row 25, attribute 112. A message is never spare (Display::setMessageBarSpare).
void showMessage(Console& console);

// Copy the rectangle's cells of a display page into the snapshot, or back.
void saveScreen(Console& console, int16_t top, int16_t left, int16_t bottom, int16_t right,
                ScreenSnapshot& snapshot, int16_t page);
void restoreScreen(Console& console, int16_t top, int16_t left, int16_t bottom, int16_t right,
                   const ScreenSnapshot& snapshot, int16_t page);

CursorState saveCursor(Console& console);
// Sets the position from the high word, then the shape from the low word.
void restoreCursor(Console& console, CursorState state);
// Set bit 5 of the start scan line (hidden), or clear bits 5-7 (visible); the
// scan lines themselves stay as they were.
void hideCursor(Console& console);
void showCursor(Console& console);
void setCursorShape(Console& console, uint8_t start, uint8_t end);
// Moves the cursor; a position outside the screen is kept as given (the PC's
// way of parking the cursor out of sight), and a binding shows no cursor
// there.
void locateCursor(Console& console, int16_t row, int16_t column);
void beep(Console& console);

// The adapter class 1-11 (1 and 2 monochrome, 3 and above colour), asked once
// and cached in console.adapterClass. The Display answers: the terminal
// binding from what terminfo says, the PC binding by the CRT port, the
// display combination and the EGA information call.
int16_t detectAdapter(Console& console);

}  // namespace selfdoc
