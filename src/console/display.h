// The two platform seams of the text screen and keyboard.
//
// Display is the PC's text display as the screen layer sees it: 80 x 25 cells
// of character and attribute, the hardware cursor (shape in scan lines,
// position), the bell and the adapter class. The screen operations in
// screen.h draw only through it, so the same code draws into the terminal
// binding's grid on Linux, into a plain grid in tests, and into the PC's
// video memory in the DOS build.
//
// KeySource is the keyboard: PC key codes, one at a time.
#pragma once

#include <array>
#include <cstdint>

namespace selfdoc {

// 0 no key; 1-255 the character of the key; minus the PC scan code for a key
// without a character (F1 = -59, Up = -72).
using KeyCode = int16_t;

struct ScreenCell {
  uint8_t character = ' ';  // a code page 437 byte, shown as its glyph
  uint8_t attribute = 7;    // low nibble foreground, high nibble background, bit 7 blink
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

constexpr int screenRows = 25;
constexpr int screenColumns = 80;
constexpr int screenCellCount = screenRows * screenColumns;

// Index of the cell at a 1-based row and column, row by row.
constexpr int cellIndex(int row, int column) { return (row - 1) * screenColumns + (column - 1); }

class Display {
 public:
  virtual ~Display() = default;

  virtual ScreenCell cell(int index) const = 0;  // 0 .. screenCellCount - 1
  virtual void setCell(int index, ScreenCell value) = 0;

  // Start scan line in the high byte, end scan line in the low byte; bit 5 of
  // the start line set means hidden.
  virtual uint16_t cursorShape() const = 0;
  virtual void setCursorShape(uint16_t shape) = 0;
  // Row - 1 in the high byte, column - 1 in the low byte.
  virtual uint16_t cursorPosition() const = 0;
  virtual void setCursorPosition(uint16_t position) = 0;

  virtual void beep() = 0;
  // The adapter class 1-11 (1 and 2 monochrome). Asked once and cached by
  // detectAdapter.
  virtual int16_t classifyAdapter() = 0;
  // True where text goes to the colour buffer (the CRT controller is not the
  // monochrome one); it chooses the field editor's cursor scan lines.
  virtual bool colourBuffer() const = 0;
  // Makes everything drawn so far visible. Called before every key read.
  virtual void flush() {}
  // Whether row 25, the message bar, holds only what the user can do without
  // for now (the pager's key help, the menu's pattern) rather than a message
  // or a prompt. A display one row short may show row 24 in its place then;
  // a display of 25 rows has no use for it.
  virtual void setMessageBarSpare(bool /*spare*/) {}
};

// A display that is plain memory: the screen model that tests read directly,
// and the base of the terminal binding, which presents it.
class CellDisplay : public Display {
 public:
  ScreenCell cell(int index) const override { return cells_[static_cast<unsigned>(index)]; }
  void setCell(int index, ScreenCell value) override { cells_[static_cast<unsigned>(index)] = value; }
  uint16_t cursorShape() const override { return shape_; }
  void setCursorShape(uint16_t shape) override { shape_ = shape; }
  uint16_t cursorPosition() const override { return position_; }
  void setCursorPosition(uint16_t position) override { position_ = position; }
  void beep() override { ++beeps_; }
  int16_t classifyAdapter() override { return adapterClass_; }
  bool colourBuffer() const override { return adapterClass_ > 2; }
  void setMessageBarSpare(bool spare) override { messageBarSpare_ = spare; }

  bool messageBarSpare() const { return messageBarSpare_; }
  void setAdapterClass(int16_t value) { adapterClass_ = value; }
  int beeps() const { return beeps_; }
  const std::array<ScreenCell, screenCellCount>& cells() const { return cells_; }

 protected:
  std::array<ScreenCell, screenCellCount> cells_{};
  uint16_t shape_ = 0x0607;
  uint16_t position_ = 0;
  int beeps_ = 0;
  int16_t adapterClass_ = 7;
  bool messageBarSpare_ = false;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // A waiting key, taken out of the buffer, or 0 at once when none waits.
  virtual KeyCode readKey() = 0;
  // Blocks until input arrives and returns its key, which may be 0 for input
  // that is no key (the caller then waits again). The default polls; bindings
  // block on their input instead of spinning.
  virtual KeyCode nextKey() {
    KeyCode key;
    while ((key = readKey()) == 0) {
    }
    return key;
  }
};

}  // namespace selfdoc
