// Keyboard and field input: key codes, the fixed-width field editor and the
// reading of a field as a number.
//
// Every key arrives as one KeyCode (0 no key, 1-255 a character, minus the PC
// scan code for a key without one). The field editor edits a string of fixed
// length in place on one screen row and hands back the key that ended it;
// inputField runs it on the Console's fieldText and leaves the results in
// lastKey, fieldValue and fieldFirstChar. Display drawing is flushed before
// every key read, so the user sees what was drawn before being asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace selfdoc {

// The key codes the viewer tests.
enum : KeyCode {
  keyNone = 0,
  keyBackspace = 8,
  keyTab = 9,
  keyEnter = 13,
  keyEscape = 27,
  keySpace = 32,
  keyShiftTab = -15,
  keyF1 = -59,
  keyF2 = -60,
  keyF3 = -61,
  keyF4 = -62,
  keyF10 = -68,
  keyHome = -71,
  keyUp = -72,
  keyPageUp = -73,
  keyLeft = -75,
  keyRight = -77,
  keyEnd = -79,
  keyDown = -80,
  keyPageDown = -81,
  keyInsert = -82,
  keyDelete = -83,
  keyCtrlLeft = -115,
  keyCtrlRight = -116,
};

// A waiting key, taken out of the buffer, or 0 at once when none waits.
KeyCode readKey(Console& console);
// The next key other than 0 (an entry such as Ctrl+Break's reads as 0 and is
// waited past); also stored in lastKey.
KeyCode waitKey(Console& console);

// Edits the field in place at (row, column) in the attribute until Enter or
// Esc, and returns that key (13 or 27). The field keeps its length; the
// cursor is put back as it was. An empty field takes no characters and only
// waits for Enter or Esc.
KeyCode editField(Console& console, std::string& field, int16_t row, int16_t column,
                  int16_t attribute);
// editField on fieldText at the textArgs row, column and attribute; then
// lastKey is the key that ended it, fieldValue the low 16 bits of
// parseNumber(fieldText) and fieldFirstChar charCodeAt(fieldText, 1).
void inputField(Console& console);

// The text read as a number: leading blanks skipped, one optional "-",
// then digits with blanks anywhere between them, up to the first other
// character ("+" included). Wraps modulo 2^32; never fails.
int32_t parseNumber(std::string_view text);
// The code 0-255 of the character at the 1-based position, or -1 when the
// position is 0 or past the end.
int16_t charCodeAt(std::string_view text, int16_t position);
// How many characters the value takes in decimal, the minus sign included:
// the width a number field needs to show it whole.
int16_t decimalWidth(int32_t value);
// The width of a page number field (go to page, the print dialog's range):
// three characters, or as many as the page count needs, so that every page
// of the document can be typed.
int16_t pageFieldWidth(int16_t pageCount);

}  // namespace selfdoc
