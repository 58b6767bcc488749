/*
 * Runs editField and inputField on scripted keys and a display that is plain memory, then checks
 * the returned key, the text, the cells and the cursor. WatchingKeys notes the cursor each time
 * the editor asks for a key, because editField puts the caller's cursor back before it returns. A
 * script ends the edit with Enter or Esc, or by running out, which the editor sees as Esc.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "support/scripted_keys.h"

namespace selfdoc {
namespace {

// Both count from 1, while the display's cursor position counts from 0: index 0 of the field is
// seen as 0x0924, row 9 and column 36.
constexpr int16_t fieldRow = 10;
constexpr int16_t fieldColumn = 37;

// What the user saw when the editor asked for each key.
struct Seen {
  uint16_t position;
  uint16_t shape;
};

// Keeps a reference to the display, so the display must outlive it.
class WatchingKeys : public ScriptedKeys {
 public:
  WatchingKeys(const Display& display, std::vector<KeyCode> keys)
      : ScriptedKeys(std::move(keys)), display_(display) {}
  KeyCode readKey() override {
    record();
    return ScriptedKeys::readKey();
  }
  KeyCode nextKey() override {
    // Noted before the key is handed out, so an entry shows the effect of the keys before it, not
    // of its own.
    record();
    return ScriptedKeys::nextKey();
  }
  std::vector<Seen> seen;

 private:
  void record() { seen.push_back({display_.cursorPosition(), display_.cursorShape()}); }
  const Display& display_;
};

// The cursor index the user saw at the key read.
int cursorIndex(const Seen& seen) { return (seen.position & 0xFF) + 1 - fieldColumn; }

struct Edit {
  const char* name;
  // Its length is the width of the field, which editing keeps, with blanks as filler.
  std::string field;
  std::vector<KeyCode> keys;  // Enter is added at the end
  std::string expected;
  int p;  // cursor index when Enter is read
};

class FieldEditTest : public ::testing::TestWithParam<Edit> {};

TEST_P(FieldEditTest, EditsInPlace) {
  const Edit& e = GetParam();
  CellDisplay display;
  std::vector<KeyCode> keys = e.keys;
  // The wait for this Enter records the cursor as the last key of the case left it.
  keys.push_back(keyEnter);
  WatchingKeys input(display, keys);
  Console console{display, input};
  std::string field = e.field;
  EXPECT_EQ(editField(console, field, fieldRow, fieldColumn, 112), keyEnter);
  EXPECT_EQ(field, e.expected);
  // One wait for each key, the added Enter included. ASSERT stops here on a mismatch, before
  // back() could be called on an empty vector.
  ASSERT_EQ(input.seen.size(), keys.size());
  EXPECT_EQ(cursorIndex(input.seen.back()), e.p);
  EXPECT_EQ(input.seen.back().position >> 8, fieldRow - 1);
  EXPECT_FALSE(input.exhausted());
  // The screen shows the field as edited.
  for (size_t i = 0; i < field.size(); ++i) {
    const ScreenCell cell = display.cell(cellIndex(fieldRow, fieldColumn + static_cast<int>(i)));
    // Where char is signed, 0xFF in the field would be -1 and differ from the cell's 255 without
    // the cast.
    EXPECT_EQ(cell.character, static_cast<uint8_t>(field[i]));
    EXPECT_EQ(cell.attribute, 112);
  }
}

std::vector<KeyCode> keys(std::initializer_list<KeyCode> list) { return list; }

// InsertInTheMiddle step by step: Right moves to 1; X drops the C and gives AXB, cursor 2; Y drops
// the B and gives AXY, and the cursor stays, 2 being the last index. End goes just after the last
// non-blank, index 2 for "12 "; for "123" that would be 3, so it stops at 2. The ignored keys lie
// outside 32-255 and have no case of their own in editField; on 0 nextFieldKey waits again.
INSTANTIATE_TEST_SUITE_P(
    Keys, FieldEditTest,
    ::testing::Values(
        Edit{"EndAfterLastNonBlank", "12 ", keys({keyEnd}), "12 ", 2},
        Edit{"EndInAFullFieldStaysOnTheLast", "123", keys({keyEnd}), "123", 2},
        Edit{"EndInBlanksGoesToTheStart", "   ", keys({keyRight, keyEnd}), "   ", 0},
        Edit{"EndInOneBlank", " ", keys({keyEnd}), " ", 0},
        Edit{"EndAfterOneDigit", "1  ", keys({keyEnd}), "1  ", 1},
        Edit{"EndWithLeadingBlanks", "  1", keys({keyEnd}), "  1", 2},
        Edit{"InsertIntoAFullField", "ABC", keys({keyInsert, 'X'}), "XAB", 1},
        Edit{"OverwriteInAFullField", "ABC", keys({'X'}), "XBC", 1},
        Edit{"InsertTwiceIsOverwrite", "ABC", keys({keyInsert, keyInsert, 'X'}), "XBC", 1},
        Edit{"InsertAtTheLastPositionLosesTheLast", "ABC", keys({keyEnd, keyInsert, 'X'}), "ABX", 2},
        Edit{"InsertInTheMiddle", "ABC", keys({keyRight, keyInsert, 'X', 'Y'}), "AXY", 2},
        Edit{"BackspaceAtTheStartChangesNothing", "ABC", keys({keyBackspace}), "ABC", 0},
        Edit{"BackspaceDeletesBeforeTheCursor", "ABC", keys({keyRight, keyRight, keyBackspace}), "AC ", 1},
        Edit{"DelAtTheLastPositionBlanksIt", "ABC", keys({keyEnd, keyDelete}), "AB ", 2},
        Edit{"DelAtTheStartPullsTheRestLeft", "ABC", keys({keyDelete}), "BC ", 0},
        Edit{"DelInAOneCharacterField", "A", keys({keyDelete}), " ", 0},
        Edit{"RightStopsAtTheLastPosition", "ABC", keys({keyRight, keyRight, keyRight, keyRight}), "ABC", 2},
        Edit{"LeftStopsAtTheStart", "ABC", keys({keyRight, keyLeft, keyLeft, keyLeft}), "ABC", 0},
        Edit{"Home", "ABC", keys({keyEnd, keyHome}), "ABC", 0},
        Edit{"TypingAtTheLastPositionKeepsOverwritingIt", "ABC", keys({keyEnd, 'X', 'Y', 'Z'}), "ABZ", 2},
        Edit{"TypingIntoABlankField", "   ", keys({'1', '2'}), "12 ", 2},
        Edit{"TypingFillsAndStays", "   ", typedKeys("12345"), "125", 2},
        Edit{"SpaceAndHighCodesAreCharacters", "abc", keys({' ', 255, 128}), " \xFF\x80", 2},
        Edit{"OneCharacterFieldTyping", " ", typedKeys("ab"), "b", 0},
        Edit{"KeysWithoutMeaningAreIgnored", "ABC",
             keys({keyRight, keyUp, keyDown, keyPageUp, keyPageDown, keyTab, keyShiftTab, keyF1,
                   keyF2, keyF3, keyF4, -63, -64, -65, -66, -67, keyF10, keyCtrlLeft, keyCtrlRight,
                   1, 7, 10, 31, -1, -255, 256, 1000, INT16_MIN, INT16_MAX, 0}),
             "ABC", 1},
        Edit{"EditingAfterIgnoredKeys", "ABC", keys({keyUp, 'x', keyF1, keyInsert, keyTab, 'y'}), "xyB", 2}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FieldEditorTest, EscEndsTheFieldAndKeepsTheEditedText) {
  CellDisplay display;
  // The z is left over only if editField returns at once on Esc.
  ScriptedKeys keys{'4', '2', keyEscape, 'z'};
  Console console{display, keys};
  std::string field = "   ";
  EXPECT_EQ(editField(console, field, fieldRow, fieldColumn, 112), keyEscape);
  EXPECT_EQ(field, "42 ");
  EXPECT_EQ(keys.remaining(), 1u);  // nothing read past the Esc
}

// editField has no limit on its waits, so this Esc is what keeps a test with too few keys from
// hanging.
TEST(FieldEditorTest, AnUsedUpScriptEndsTheFieldLikeEsc) {
  CellDisplay display;
  ScriptedKeys keys{'1'};
  Console console{display, keys};
  std::string field = "   ";
  EXPECT_EQ(editField(console, field, fieldRow, fieldColumn, 112), keyEscape);
  EXPECT_EQ(field, "1  ");
  EXPECT_TRUE(keys.exhausted());
}

// With length 0 no index is valid, so the keys rely on guards: n == 0 for characters, p >= size()
// in deleteAt, p > 0 for Backspace, n > 0 for End.
TEST(FieldEditorTest, AnEmptyFieldTakesNoCharactersAndWaitsForEnter) {
  CellDisplay display;
  ScriptedKeys keys{'a', keyDelete, keyBackspace, keyEnd, keyRight, keyInsert, 'b', keyEnter};
  Console console{display, keys};
  // auto without & makes a copy; a reference to cells() would compare the grid with itself.
  const auto before = display.cells();
  std::string field;
  EXPECT_EQ(editField(console, field, fieldRow, fieldColumn, 112), keyEnter);
  EXPECT_EQ(field, "");
  EXPECT_EQ(display.cells(), before);
  EXPECT_EQ(keys.remaining(), 0u);
}

struct ShapeCase {
  const char* name;
  int16_t adapterClass;
  bool insert;
  uint16_t shape;
};

class CursorShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CursorShapeTest, UnderlineForOverwriteBlockForInsert) {
  const ShapeCase& s = GetParam();
  CellDisplay display;
  // Set before the editor runs, which asks colourBuffer() once, on entry.
  display.setAdapterClass(s.adapterClass);
  std::vector<KeyCode> script;
  if (s.insert) script.push_back(keyInsert);
  script.push_back(keyEnter);
  WatchingKeys keys(display, script);
  Console console{display, keys};
  std::string field = "abc";
  editField(console, field, fieldRow, fieldColumn, 7);
  EXPECT_EQ(keys.seen.back().shape, s.shape);
}

INSTANTIATE_TEST_SUITE_P(Modes, CursorShapeTest,
                         ::testing::Values(ShapeCase{"ColourOverwrite", 7, false, 0x0607},
                                           ShapeCase{"ColourInsert", 7, true, 0x0007},
                                           ShapeCase{"CgaOverwrite", 3, false, 0x0607},
                                           ShapeCase{"MonoOverwrite", 1, false, 0x0B0C},
                                           ShapeCase{"MonoInsert", 1, true, 0x050C},
                                           ShapeCase{"HerculesInsert", 2, true, 0x050C}),
                         [](const auto& test) { return std::string(test.param.name); });

// The mode is a local of editField, so the Insert of the first field must not reach the second.
TEST(FieldEditorTest, EveryFieldStartsInOverwriteMode) {
  CellDisplay display;
  WatchingKeys keys(display, {keyInsert, keyEnter, 'X', keyEnter});
  Console console{display, keys};
  std::string first = "abc";
  editField(console, first, fieldRow, fieldColumn, 7);
  std::string second = "abc";
  editField(console, second, fieldRow, fieldColumn, 7);
  EXPECT_EQ(second, "Xbc");
  ASSERT_EQ(keys.seen.size(), 4u);
  // Entries 0 and 1 belong to the first field; 2 is the second field's first wait, before X is
  // handled.
  EXPECT_EQ(keys.seen[2].shape, 0x0607);
}

TEST(FieldEditorTest, EnterPutsBackTheCursorAsItWas) {
  CellDisplay display;
  ScriptedKeys keys{keyInsert, 'x', keyEnter};
  Console console{display, keys};
  setCursorShape(console, 6, 7);
  // Sets bit 5 of the start line, turning 0x0607 into 0x2607.
  hideCursor(console);
  locateCursor(console, 25, 16);
  const CursorState before = saveCursor(console);
  std::string field = "abc";
  editField(console, field, fieldRow, fieldColumn, 7);
  EXPECT_EQ(saveCursor(console), before);
  EXPECT_EQ(display.cursorShape(), 0x2607);  // still hidden
}

TEST(FieldEditorTest, RestoreCursorUndoesTheEditorsShape) {
  CellDisplay display;
  display.setAdapterClass(1);
  ScriptedKeys keys{keyInsert, keyEnter};
  Console console{display, keys};
  setCursorShape(console, 12, 13);
  locateCursor(console, 3, 4);
  // Two states are in play: this one, visible at row 3, column 4, and the one editField saves on
  // entry, hidden at row 10. The editor restores only its own.
  const CursorState atStart = saveCursor(console);
  hideCursor(console);
  locateCursor(console, 10, 40);
  std::string field = "abc";
  editField(console, field, fieldRow, fieldColumn, 7);
  EXPECT_EQ(display.cursorShape(), 0x2C0D);  // as the editor found it: hidden
  restoreCursor(console, atStart);
  EXPECT_EQ(display.cursorShape(), 0x0C0D);
  EXPECT_EQ(display.cursorPosition(), 0x0203);
}

TEST(FieldEditorTest, TheCursorFollowsTheIndex) {
  CellDisplay display;
  WatchingKeys keys(display, {keyRight, keyRight, keyLeft, keyEnter});
  Console console{display, keys};
  std::string field = "abcd";
  editField(console, field, 4, 70, 7);
  ASSERT_EQ(keys.seen.size(), 4u);
  // Row 4, column 70 is 3 and 69, so 0x0345. Each later entry shows the move made by the key
  // before it.
  EXPECT_EQ(keys.seen[0].position, 0x0345);
  EXPECT_EQ(keys.seen[1].position, 0x0346);
  EXPECT_EQ(keys.seen[2].position, 0x0347);
  EXPECT_EQ(keys.seen[3].position, 0x0346);
}

class InputFieldTest : public ::testing::Test {
 protected:
  CellDisplay display;
  ScriptedKeys keys;
  // Refers to display and keys, so it is declared after them.
  Console console{display, keys};

  void run(const std::string& field, const std::vector<KeyCode>& script) {
    keys.add(script);
    console.fieldText = field;
    // Loads row 10 and attribute 112 into textArgs, where inputField looks for them. The label
    // covers columns 17 to 35.
    printAt(console, " Enter Page Number:", 10, 17, 112);
    console.textArgs.column = 37;  // row and attribute carry over
    inputField(console);
  }
};

TEST_F(InputFieldTest, EditsAtTheTextArgsAndLeavesTheResults) {
  run("   ", {'1', '2', keyEnter});
  EXPECT_EQ(console.fieldText, "12 ");
  EXPECT_EQ(console.lastKey, keyEnter);
  EXPECT_EQ(console.fieldValue, 12);
  EXPECT_EQ(console.fieldFirstChar, '1');
  EXPECT_EQ(display.cell(cellIndex(10, 37)).character, '1');
  EXPECT_EQ(display.cell(cellIndex(10, 37)).attribute, 112);
  EXPECT_EQ(display.cell(cellIndex(10, 17)).character, ' ');
  EXPECT_EQ(display.cell(cellIndex(10, 18)).character, 'E');
  EXPECT_EQ(console.textArgs.row, 10);
  EXPECT_EQ(console.textArgs.column, 37);
  EXPECT_EQ(console.textArgs.attribute, 112);
}

// inputField works out the value after Esc just as after Enter, so a caller must look at lastKey
// to tell them apart.
TEST_F(InputFieldTest, EscIsReportedInLastKey) {
  run("   ", {'7', keyEscape});
  EXPECT_EQ(console.lastKey, keyEscape);
  EXPECT_EQ(console.fieldValue, 7);
}

struct ValueCase {
  std::string field;
  int16_t value;
  int16_t firstChar;
};

// InputFieldTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FieldValueTest : public InputFieldTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(FieldValueTest, KeepsTheLow16Bits) {
  run(GetParam().field, {keyEnter});
  EXPECT_EQ(console.fieldValue, GetParam().value);
  EXPECT_EQ(console.fieldFirstChar, GetParam().firstChar);
}

// 70000 - 65536 is 4464; 65535 is 0xFFFF, read as -1 in 16 bits; 32768 is 0x8000, read as -32768.
// Text without a number gives 0, but its first character is still reported. For the twenty nines,
// -1 means that the low 16 bits of parseNumber's result are all set.
INSTANTIATE_TEST_SUITE_P(Fields, FieldValueTest,
                         ::testing::Values(ValueCase{"70000", 4464, '7'}, ValueCase{"65535", -1, '6'},
                                           ValueCase{"32768", -32768, '3'}, ValueCase{"-1 ", -1, '-'},
                                           ValueCase{"1  ", 1, '1'}, ValueCase{"   ", 0, ' '},
                                           ValueCase{"I", 0, 73}, ValueCase{"i", 0, 105},
                                           ValueCase{"99999999999999999999", -1, '9'}));

}  // namespace
}  // namespace selfdoc
