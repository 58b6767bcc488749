#include "console/keyboard_bios.h"

#include <gtest/gtest.h>

namespace selfdoc {
namespace {

// The BIOS keystroke words as INT 16h hands them out, scan code high.
TEST(KeyboardBios, KeyCodeIsTheCharacterOrMinusTheScanCode) {
  struct Case {
    uint16_t word;
    KeyCode expected;
  };
  const Case cases[] = {
      {0x1C0D, 13},    // Enter
      {0x011B, 27},    // Esc
      {0x0E08, 8},     // Backspace
      {0x1E61, 97},    // a
      {0x3B00, -59},   // F1
      {0x0F00, -15},   // Shift+Tab
      {0x2D00, -45},   // Alt+X
      {0x7400, -116},  // Ctrl+Right
      {0x0000, 0},     // Ctrl+Break's entry: read, but no key
      {0x48E0, 224},   // a grey cursor key's character byte E0h counts as a character
      {0x00FF, 255},
      {0xFF00, -255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyCodeOfBiosWord(c.word), c.expected) << std::hex << c.word;
  }
}

}  // namespace
}  // namespace selfdoc
