// The Windows console's key events and cells in the PC's terms. Pure, so
// that the unit tests check them without a console.
//
// A key event (KEY_EVENT_RECORD) carries a virtual key, the key's scan code,
// the UTF-16 character it typed and the state of the shift keys. The viewer
// wants what the PC keyboard BIOS gives: the code page 437 byte of the
// character, or minus the scan code for a key without one. The codes of the
// keys without a character come from the virtual key and the shift state,
// as the BIOS numbers them (Shift+F1 is 54h, Ctrl+Left 73h, Alt+F1 68h),
// not from the event's scan code, which is the key's own (3Bh for F1 with
// or without Shift). doc/windows.md has the table.
#pragma once

#include <cstdint>

#include "console/display.h"

namespace selfdoc {

struct ConsoleKeyEvent {
  bool down = true;
  uint16_t virtualKey = 0;
  uint16_t scanCode = 0;
  char16_t character = 0;
  uint32_t controlState = 0;  // dwControlKeyState
};

// The key code of the event, or 0 for an event that is no key of the PC's
// (a key released, a shift key on its own).
KeyCode keyCodeFor(const ConsoleKeyEvent& event);

// One grid cell as the console shows it.
struct ConsoleCell {
  char16_t glyph = u' ';
  uint16_t attributes = 7;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};
// The glyph of the code page 437 byte and the attribute unchanged but for
// bit 7: the console's bits are the PC's (blue 1 ... background intensity
// 80h), and bit 7, which the PC shows as blinking over a background of
// 0-7, has no blink there and would brighten the background instead, so
// it is dropped. A cell whose foreground is its background shows nothing
// on a PC and is a blank here too.
ConsoleCell consoleCellFor(ScreenCell cell);

}  // namespace selfdoc
