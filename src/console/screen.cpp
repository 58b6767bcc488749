/*
 * Draws text, boxes and frames into the display's character cells, and saves and restores screen
 * areas and the cursor. Rows and columns count from 1, and rectangles include both borders.
 * Callers first fill windowArgs through one of the set functions, and openWindow or
 * drawWindowFrame then draws from them. Printing also records its arguments in textArgs, from
 * which the short printAt can repeat it. Rectangles are clipped to the screen, while text runs on
 * from row to row.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace selfdoc {
namespace {

struct FrameCharacters {
  uint8_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};

// Styles 1 to 4 pick code page 437 line characters: single, double, double horizontals with single
// verticals, and the reverse. Any other style is itself the character, by its low byte: 42 frames
// with asterisks, and -37 (0xFFDB) with 0xDB.
FrameCharacters frameCharacters(int16_t style) {
  switch (style) {
    case 1: return {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
    case 2: return {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};
    case 3: return {0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE};
    case 4: return {0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD};
    default: {
      const auto c = static_cast<uint8_t>(static_cast<uint16_t>(style) & 0xFFu);
      return {c, c, c, c, c, c};
    }
  }
}

uint8_t lowByte(int16_t value) { return static_cast<uint8_t>(static_cast<uint16_t>(value) & 0xFFu); }

// Both 255 and -1 have the low byte 0xFF, so either one means "leave the colours as they are".
bool keepsAttribute(int16_t attribute) { return lowByte(attribute) == 0xFF; }

bool onScreen(int row, int column) {
  return row >= 1 && row <= screenRows && column >= 1 && column <= screenColumns;
}

// The one place a cell is written; anything off the screen goes nowhere.
void putCell(Display& display, int row, int column, uint8_t character, int16_t attribute) {
  if (!onScreen(row, column)) return;
  const int index = cellIndex(row, column);
  // The old cell is read first so that its attribute survives when the new one says to keep it.
  ScreenCell cell = display.cell(index);
  cell.character = character;
  if (!keepsAttribute(attribute)) cell.attribute = lowByte(attribute);
  display.setCell(index, cell);
}

// A rectangle cut down to the screen; empty when nothing of it is on it.
struct Clipped {
  int top, left, bottom, right;
  bool empty() const { return top > bottom || left > right; }
};

// Reversed borders stay reversed after clipping, so such a rectangle comes out empty too.
Clipped clip(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  return {std::max<int>(top, 1), std::max<int>(left, 1), std::min<int>(bottom, screenRows),
          std::min<int>(right, screenColumns)};
}

void writeText(Display& display, std::string_view text, int16_t row, int16_t column,
               int16_t attribute) {
  // Cells follow each other row by row, so the text wraps from column 80 to
  // column 1 of the next row; whatever falls before the first or after the
  // last cell is dropped.
  const long long start = static_cast<long long>(cellIndex(row, column));
  const uint8_t cellAttribute = lowByte(attribute);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const long long index = start + static_cast<long long>(i);
    // Indexes only rise, so past the last cell nothing more can land, whereas a negative index may
    // still climb onto the screen.
    if (index >= screenCellCount) break;
    if (index < 0) continue;
    display.setCell(static_cast<int>(index),
                    ScreenCell{static_cast<uint8_t>(text[i]), cellAttribute});
  }
}

}  // namespace

void printAt(Console& console, std::string_view text, int16_t row, int16_t column,
             int16_t attribute) {
  writeText(console.display, text, row, column, attribute);
  // Recorded after the write: text may be a view of textArgs.text itself.
  console.textArgs.text = std::string(text);
  console.textArgs.row = row;
  console.textArgs.column = column;
  console.textArgs.attribute = attribute;
}

void printAt(Console& console) {
  const TextArgs& args = console.textArgs;
  writeText(console.display, args.text, args.row, args.column, args.attribute);
}

void printRow(Console& console, std::string_view text, int16_t row, int16_t attribute) {
  printAt(console, text, row, 1, attribute);
}

// With a keep attribute (low byte 0xFF) this blanks the characters and leaves the colours.
void clearWindow(Console& console, int16_t top, int16_t left, int16_t bottom, int16_t right,
                 int16_t attribute) {
  const Clipped area = clip(top, left, bottom, right);
  if (area.empty()) return;
  for (int r = area.top; r <= area.bottom; ++r)
    for (int c = area.left; c <= area.right; ++c) putCell(console.display, r, c, ' ', attribute);
}

void drawFrame(Console& console, int16_t top, int16_t left, int16_t bottom, int16_t right,
               int16_t style, int16_t attribute) {
  if (bottom < top || right < left) return;
  const FrameCharacters chars = frameCharacters(style);
  const Clipped area = clip(top, left, bottom, right);
  if (area.empty()) return;
  Display& display = console.display;
  // Drawn in this order (top edge, sides, bottom edge) so that a frame of one
  // row or column still ends with the characters drawn last.
  const auto edge = [&](int row, uint8_t leftCorner, uint8_t rightCorner) {
    for (int c = area.left; c <= area.right; ++c) {
      // Corners are matched against the unclipped columns: a frame over columns 70 to 90 runs to
      // column 80 as a plain line, with no false corner there. The right corner is tested first,
      // so it wins in a frame one column wide.
      const uint8_t ch = c == right ? rightCorner : c == left ? leftCorner : chars.horizontal;
      putCell(display, row, c, ch, attribute);
    }
  };
  edge(top, chars.topLeft, chars.topRight);
  // The corner rows are left out; with a height of one or two rows the loop does not run.
  for (int r = std::max(area.top, top + 1); r <= std::min(area.bottom, bottom - 1); ++r) {
    putCell(display, r, left, chars.vertical, attribute);
    putCell(display, r, right, chars.vertical, attribute);
  }
  edge(bottom, chars.bottomLeft, chars.bottomRight);
}

void openWindow(Console& console) {
  const WindowArgs& w = console.windowArgs;
  // Clearing has to come first, as it covers the border cells too and would wipe out the frame.
  clearWindow(console, w.top, w.left, w.bottom, w.right, w.attribute);
  drawFrame(console, w.top, w.left, w.bottom, w.right, w.frameStyle, w.attribute);
}

void drawWindowFrame(Console& console) {
  const WindowArgs& w = console.windowArgs;
  drawFrame(console, w.top, w.left, w.bottom, w.right, w.frameStyle, w.attribute);
}

// This and the three setters below only fill windowArgs; nothing shows until a draw function uses
// them.
void setDialogFrame(Console& console, int16_t bottom) {
  console.windowArgs = WindowArgs{6, 16, bottom, 64, panelAttribute, 1};
}

void setPromptBox(Console& console) { console.windowArgs = WindowArgs{9, 15, 11, 65, panelAttribute, 1}; }

void setNoticeBox(Console& console) { console.windowArgs = WindowArgs{22, 13, 24, 67, panelAttribute, 1}; }

void setTextArea(Console& console, int16_t attribute) {
  console.windowArgs = WindowArgs{2, 1, 24, 80, attribute, 0};
}

void drawDialogFrame(Console& console, int16_t secondTop, int16_t secondBottom) {
  setDialogFrame(console, dialogBottom);
  openWindow(console);
  const WindowArgs& w = console.windowArgs;
  // A box on rows 6 to 8 shares the dialog's side columns, so its bottom corners land on the
  // dialog's sides.
  drawFrame(console, w.top, w.left, 8, w.right, w.frameStyle, w.attribute);
  if (secondTop != 0) drawFrame(console, secondTop, w.left, secondBottom, w.right, w.frameStyle, w.attribute);
  // Drawing the outer frame again turns those inner corners back into plain sides: 0xC0 at row 8,
  // column 16 becomes 0xB3 when the dialog reaches below row 8.
  drawWindowFrame(console);
}

void showMessage(Console& console) {
  // Padded to the full 80 columns, so the line covers whatever an earlier message left on the row.
  std::string line = console.blankLine;
  line.resize(static_cast<std::size_t>(screenColumns), ' ');
  // Index 0 stays as a margin, leaving 79 places: a message of 100 characters loses its last 21.
  // Without the limit, replace would make the line longer than the row.
  const std::size_t shown = std::min<std::size_t>(console.messageText.size(), line.size() - 1);
  line.replace(1, shown, console.messageText, 0, shown);
  printRow(console, line, 25, panelAttribute);
  console.display.setMessageBarSpare(false);
}

// Cells are stored one after another in row order, without the rectangle's size. restoreScreen
// must therefore get the same borders: columns 1 to 10 restored as 1 to 5 would start the second
// row with the sixth saved cell.
void saveScreen(Console& console, int16_t top, int16_t left, int16_t bottom, int16_t right,
                ScreenSnapshot& snapshot, int16_t /*page*/) {
  const Clipped area = clip(top, left, bottom, right);
  if (area.empty()) return;
  std::size_t next = 0;
  for (int r = area.top; r <= area.bottom; ++r)
    for (int c = area.left; c <= area.right; ++c) {
      const ScreenCell cell = console.display.cell(cellIndex(r, c));
      // Attribute high, character low: 'A' in attribute 0x1F is stored as 0x1F41.
      snapshot.setCell(next++, static_cast<uint16_t>(cell.attribute << 8 | cell.character));
    }
}

void restoreScreen(Console& console, int16_t top, int16_t left, int16_t bottom, int16_t right,
                   const ScreenSnapshot& snapshot, int16_t /*page*/) {
  const Clipped area = clip(top, left, bottom, right);
  if (area.empty()) return;
  std::size_t next = 0;
  for (int r = area.top; r <= area.bottom; ++r)
    for (int c = area.left; c <= area.right; ++c) {
      const uint16_t word = snapshot.cell(next++);
      console.display.setCell(cellIndex(r, c), ScreenCell{static_cast<uint8_t>(word & 0xFFu),
                                                          static_cast<uint8_t>(word >> 8)});
    }
}

// Position goes in the high 16 bits and shape in the low: position 0x163F with shape 0x0607 gives
// 0x163F0607.
CursorState saveCursor(Console& console) {
  return static_cast<CursorState>(console.display.cursorPosition()) << 16 |
         console.display.cursorShape();
}

void restoreCursor(Console& console, CursorState state) {
  console.display.setCursorPosition(static_cast<uint16_t>(state >> 16));
  console.display.setCursorShape(static_cast<uint16_t>(state & 0xFFFFu));
}

// Bit 0x2000 switches the text cursor off and leaves the scan lines in place: 0x0607 becomes
// 0x2607, and showCursor's mask brings back 0x0607. Hiding twice changes nothing more.
void hideCursor(Console& console) {
  console.display.setCursorShape(static_cast<uint16_t>(console.display.cursorShape() | 0x2000u));
}

void showCursor(Console& console) {
  console.display.setCursorShape(static_cast<uint16_t>(console.display.cursorShape() & 0x1FFFu));
}

void setCursorShape(Console& console, uint8_t start, uint8_t end) {
  console.display.setCursorShape(static_cast<uint16_t>(start << 8 | end));
}

// Converts to the zero-based row and column bytes of a cursor position: row 23, column 64 gives
// 0x163F. Nothing is clamped, so row 0 becomes 255.
void locateCursor(Console& console, int16_t row, int16_t column) {
  const auto r = static_cast<uint16_t>(static_cast<uint16_t>(row - 1) & 0xFFu);
  const auto c = static_cast<uint16_t>(static_cast<uint16_t>(column - 1) & 0xFFu);
  console.display.setCursorPosition(static_cast<uint16_t>(r << 8 | c));
}

void beep(Console& console) { console.display.beep(); }

START_UP_CODE int16_t detectAdapter(Console& console) {
  // Zero means not yet known, so a class already set is kept and the display is not asked.
  if (console.adapterClass == 0) console.adapterClass = console.display.classifyAdapter();
  return console.adapterClass;
}

}  // namespace selfdoc
