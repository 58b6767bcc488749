/*
 * Checks the two conversions between the Windows console and the PC model: keyCodeFor, from a key
 * event to a KeyCode, and consoleCellFor, from a grid cell to what the console shows. Each test
 * loops over a table of hand-made inputs, so no console is needed, and a wrong row is reported
 * with its label or values while the rows after it still run.
 */
#include "console/console_keys_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace selfdoc {
namespace {

constexpr uint32_t shift = SHIFT_PRESSED;
constexpr uint32_t ctrl = LEFT_CTRL_PRESSED;
constexpr uint32_t alt = LEFT_ALT_PRESSED;
// Windows reports AltGr as right Alt plus left Ctrl, so a character typed with it must not be
// taken for a Ctrl or Alt combination.
constexpr uint32_t altGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

TEST(ConsoleKeys, KeysAsTheBiosGivesThem) {
  struct Case {
    const char* what;
    // In order: key down, virtual key, scan code, UTF-16 character, control key state.
    ConsoleKeyEvent event;
    KeyCode code;
  };
  // F1 has scan code 0x3B in all four of its rows, yet Shift, Ctrl and Alt each expect a code of
  // their own. A release gives 0, except that of Alt when it carries a character, which is how
  // Alt+numpad input arrives.
  const Case cases[] = {
      {"a", {true, 'A', 0x1E, u'a', 0}, 'a'},
      {"Shift+A", {true, 'A', 0x1E, u'A', shift}, 'A'},
      {"Enter", {true, VK_RETURN, 0x1C, u'\r', 0}, 13},
      {"Esc as wine gives it, without a character", {true, VK_ESCAPE, 0x01, 0, 0}, 27},
      {"Backspace", {true, VK_BACK, 0x0E, u'\b', 0}, 8},
      {"Tab", {true, VK_TAB, 0x0F, u'\t', 0}, 9},
      {"Shift+Tab", {true, VK_TAB, 0x0F, u'\t', shift}, -15},
      {"Space", {true, VK_SPACE, 0x39, u' ', 0}, 32},
      {"F1", {true, VK_F1, 0x3B, 0, 0}, -59},
      {"F10", {true, VK_F10, 0x44, 0, 0}, -68},
      {"Shift+F1 (the event's scan code is F1's)", {true, VK_F1, 0x3B, 0, shift}, -0x54},
      {"Ctrl+F1", {true, VK_F1, 0x3B, 0, ctrl}, -0x5E},
      {"Alt+F1", {true, VK_F1, 0x3B, 0, alt}, -0x68},
      {"F12", {true, VK_F12, 0x58, 0, 0}, -0x86},
      {"Home", {true, VK_HOME, 0x47, 0, ENHANCED_KEY}, -71},
      {"Up", {true, VK_UP, 0x48, 0, 0}, -72},
      {"PgUp", {true, VK_PRIOR, 0x49, 0, 0}, -73},
      {"Left", {true, VK_LEFT, 0x4B, 0, 0}, -75},
      {"Right", {true, VK_RIGHT, 0x4D, 0, 0}, -77},
      {"End", {true, VK_END, 0x4F, 0, 0}, -79},
      {"Down", {true, VK_DOWN, 0x50, 0, 0}, -80},
      {"PgDn", {true, VK_NEXT, 0x51, 0, 0}, -81},
      {"Ins", {true, VK_INSERT, 0x52, 0, 0}, -82},
      {"Del", {true, VK_DELETE, 0x53, 0, 0}, -83},
      {"Shift+Left is Left", {true, VK_LEFT, 0x4B, 0, shift}, -75},
      {"Ctrl+Left", {true, VK_LEFT, 0x4B, 0, ctrl}, -115},
      {"Ctrl+Right", {true, VK_RIGHT, 0x4D, 0, RIGHT_CTRL_PRESSED}, -116},
      {"Ctrl+PgUp", {true, VK_PRIOR, 0x49, 0, ctrl}, -0x84},
      {"Alt+X", {true, 'X', 0x2D, u'x', alt}, -45},
      {"Ctrl+C as a key", {true, 'C', 0x2E, 0x03, ctrl}, 3},
      {"Ctrl+Enter", {true, VK_RETURN, 0x1C, u'\n', ctrl}, 10},
      {"AltGr+Q on a German keyboard types @", {true, 'Q', 0x10, u'@', altGr}, '@'},
      {"e acute is code page 437's 0x82", {true, 0xDE, 0x28, u'\u00E9', 0}, 0x82},
      {"a box corner typed as a character", {true, 0, 0, u'\u2554', 0}, 0xC9},
      {"a character code page 437 lacks", {true, 0, 0, u'\u20AC', 0}, 0},
      {"half a surrogate pair", {true, 0, 0, 0xD83D, 0}, 0},
      {"Shift alone", {true, VK_SHIFT, 0x2A, 0, shift}, 0},
      {"Alt alone", {true, VK_MENU, 0x38, 0, alt}, 0},
      {"a key let go", {false, 'A', 0x1E, u'a', 0}, 0},
      {"Alt let go after Alt+numpad 130", {false, VK_MENU, 0x38, u'\u00E9', 0}, 0x82},
  };
  for (const Case& c : cases) EXPECT_EQ(keyCodeFor(c.event), c.code) << c.what;
}

TEST(ConsoleKeys, CellsKeepTheAttributeButBlinkAndShowNothingWhereForegroundIsBackground) {
  struct Case {
    ScreenCell cell;
    ConsoleCell shown;
  };
  // Foreground and background are compared after bit 7 is dropped: 0x99 has equal nibbles but
  // becomes 0x19, 9 on 1, and keeps its A, while 0x11 stays 1 on 1 and becomes a space.
  const Case cases[] = {
      {{'A', 0x1F}, {u'A', 0x1F}},
      {{0xC9, 0x70}, {u'\u2554', 0x70}},
      {{0x04, 0x07}, {u'\u2666', 0x07}},  // the control range shows its glyphs
      {{0x00, 0x07}, {u' ', 0x07}},
      {{0xFF, 0x07}, {u'\u00A0', 0x07}},
      {{'A', 0x9F}, {u'A', 0x1F}},  // blink dropped: no bright background
      {{'A', 0x11}, {u' ', 0x11}},  // blue on blue: nothing
      {{'A', 0x99}, {u'A', 0x19}},  // bright blue on blue is seen
      {{'A', 0x00}, {u' ', 0x00}},
  };
  for (const Case& c : cases) {
    // A uint8_t would be streamed as a raw character; int{} prints the number.
    EXPECT_EQ(consoleCellFor(c.cell), c.shown) << int{c.cell.character} << " " << int{c.cell.attribute};
  }
}

}  // namespace
}  // namespace selfdoc
