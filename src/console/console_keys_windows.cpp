#include "console/console_keys_windows.h"

#include <windows.h>

#include "services/code_page_437.h"

namespace selfdoc {

namespace {

// The BIOS codes of a key without a character: plain, with Shift, with
// Ctrl, with Alt (0 where the BIOS has none).
struct BiosCodes {
  uint16_t virtualKey;
  uint8_t plain, shifted, control, alt;
};

constexpr BiosCodes functionKeys[] = {
    {VK_F1, 0x3B, 0x54, 0x5E, 0x68},  {VK_F2, 0x3C, 0x55, 0x5F, 0x69},  {VK_F3, 0x3D, 0x56, 0x60, 0x6A},
    {VK_F4, 0x3E, 0x57, 0x61, 0x6B},  {VK_F5, 0x3F, 0x58, 0x62, 0x6C},  {VK_F6, 0x40, 0x59, 0x63, 0x6D},
    {VK_F7, 0x41, 0x5A, 0x64, 0x6E},  {VK_F8, 0x42, 0x5B, 0x65, 0x6F},  {VK_F9, 0x43, 0x5C, 0x66, 0x70},
    {VK_F10, 0x44, 0x5D, 0x67, 0x71}, {VK_F11, 0x85, 0x87, 0x89, 0x8B}, {VK_F12, 0x86, 0x88, 0x8A, 0x8C},
    {VK_HOME, 0x47, 0x47, 0x77, 0x97}, {VK_UP, 0x48, 0x48, 0x8D, 0x98},    {VK_PRIOR, 0x49, 0x49, 0x84, 0x99},
    {VK_LEFT, 0x4B, 0x4B, 0x73, 0x9B}, {VK_CLEAR, 0x4C, 0x4C, 0x8F, 0},    {VK_RIGHT, 0x4D, 0x4D, 0x74, 0x9D},
    {VK_END, 0x4F, 0x4F, 0x75, 0x9F},  {VK_DOWN, 0x50, 0x50, 0x91, 0xA0},  {VK_NEXT, 0x51, 0x51, 0x76, 0xA1},
    {VK_INSERT, 0x52, 0x52, 0x92, 0xA2}, {VK_DELETE, 0x53, 0x53, 0x93, 0xA3},
};

// Keys that type a control character the BIOS gives as is, but whose
// combinations it gives as scan codes.
struct ControlKey {
  uint16_t virtualKey;
  uint8_t plain, shiftedScan, control, altScan;  // control: a character, or 0 for none
};
constexpr ControlKey controlKeys[] = {
    {VK_TAB, 9, 0x0F, 0, 0xA5},      // Shift+Tab 0Fh, Ctrl+Tab 94h (below), Alt+Tab A5h
    {VK_ESCAPE, 27, 0, 27, 0x01},    // wine reports Esc with no character
    {VK_RETURN, 13, 0, 10, 0x1C},
    {VK_BACK, 8, 0, 127, 0x0E},
};

constexpr uint32_t altKeys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr uint32_t controlKeysDown = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

bool isShiftKey(uint16_t virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL:
    case VK_RCONTROL: case VK_LMENU: case VK_RMENU: case VK_LWIN: case VK_RWIN: case VK_APPS:
    case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

KeyCode scan(uint8_t code) { return static_cast<KeyCode>(-static_cast<int>(code)); }

}  // namespace

KeyCode keyCodeFor(const ConsoleKeyEvent& event) {
  const bool alt = (event.controlState & altKeys) != 0;
  const bool control = (event.controlState & controlKeysDown) != 0;
  const bool shift = (event.controlState & SHIFT_PRESSED) != 0;
  // A character typed with Alt and the digits of the keypad arrives as Alt
  // is let go.
  if (!event.down) {
    if (event.virtualKey == VK_MENU && event.character != 0) {
      const int byte = unicodeToCp437(static_cast<char32_t>(event.character));
      return byte > 0 ? static_cast<KeyCode>(byte) : 0;
    }
    return 0;
  }
  if (isShiftKey(event.virtualKey)) return 0;
  for (const BiosCodes& key : functionKeys) {
    if (key.virtualKey != event.virtualKey) continue;
    return scan(alt ? key.alt : control ? key.control : shift ? key.shifted : key.plain);
  }
  for (const ControlKey& key : controlKeys) {
    if (key.virtualKey != event.virtualKey) continue;
    if (alt && !control) return scan(key.altScan);
    if (control) return event.virtualKey == VK_TAB ? scan(0x94) : static_cast<KeyCode>(key.control);
    if (shift && key.shiftedScan != 0) return scan(key.shiftedScan);
    return static_cast<KeyCode>(key.plain);
  }
  // Alt with a key is its scan code; Alt with Ctrl is AltGr where it types
  // a character.
  if (alt && !(control && event.character != 0)) {
    return event.scanCode > 0 && event.scanCode < 0x100 ? scan(static_cast<uint8_t>(event.scanCode)) : 0;
  }
  const char16_t c = event.character;
  if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  if (c < 0x20 || c == 0x7F) return static_cast<KeyCode>(c);
  const int byte = unicodeToCp437(static_cast<char32_t>(c));
  return byte > 0 ? static_cast<KeyCode>(byte) : 0;
}

ConsoleCell consoleCellFor(ScreenCell cell) {
  const uint16_t attributes = cell.attribute & 0x7F;
  const bool invisible = (attributes & 0x0F) == (attributes >> 4);
  return ConsoleCell{invisible ? u' ' : static_cast<char16_t>(cp437ToUnicode(cell.character)), attributes};
}

}  // namespace selfdoc
