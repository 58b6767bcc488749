/*
 * Drives the screen layer through a Console bound to a CellDisplay and reads back the cells, the
 * cursor and the console's records. Most drawing tests fill the screen with a pattern, run an
 * operation, check the cells it should touch, and then count the cells that differ from the
 * pattern to show that nothing else was written. Parameterised suites repeat such checks over
 * frame styles, odd rectangles and dialog layouts. The remaining tests cover the cursor,
 * snapshots, the message bar, the adapter class and the bell.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scripted_keys.h"

namespace selfdoc {
namespace {

// gtest builds a new fixture object for each test, so no cell, cursor or recorded argument carries
// over. The console is constructed from the display and the keys, so those two must stay declared
// before it.
class ScreenTest : public ::testing::Test {
 protected:
  CellDisplay display;
  ScriptedKeys keys;
  Console console{display, keys};

  ScreenCell at(int row, int column) const { return display.cell(cellIndex(row, column)); }
  uint8_t charAt(int row, int column) const { return at(row, column).character; }
  uint8_t attrAt(int row, int column) const { return at(row, column).attribute; }
  std::string text(int row, int column, int length) const {
    std::string s;
    for (int c = column; c < column + length; ++c) s.push_back(static_cast<char>(charAt(row, c)));
    return s;
  }
  // Every cell different, so that a stray write shows.
  void fillPattern() {
    // Letters repeat every 26 cells and attributes every 251. The two numbers share no factor, so
    // a pair first recurs after 26 * 251 = 6526 cells, well past the 2000 on the screen. Only a-z
    // and attributes 0-250 occur, so a written blank, capital or line character differs from what
    // was there.
    for (int i = 0; i < screenCellCount; ++i)
      display.setCell(i, ScreenCell{static_cast<uint8_t>('a' + i % 26), static_cast<uint8_t>(i % 251)});
  }
  // Has to keep the same formula as fillPattern, because the tests take this as the value of an
  // untouched cell.
  static ScreenCell patternCell(int row, int column) {
    const int i = cellIndex(row, column);
    return ScreenCell{static_cast<uint8_t>('a' + i % 26), static_cast<uint8_t>(i % 251)};
  }
  // Cells that differ from the pattern, as (row, column) pairs.
  std::vector<std::pair<int, int>> changedCells() const {
    // A cell counts when its character or its attribute differs, and the pairs come out in row
    // order. A cell rewritten with its own pattern value would not be noticed.
    std::vector<std::pair<int, int>> changed;
    for (int r = 1; r <= screenRows; ++r)
      for (int c = 1; c <= screenColumns; ++c)
        if (!(at(r, c) == patternCell(r, c))) changed.emplace_back(r, c);
    return changed;
  }
};

TEST_F(ScreenTest, PrintAtWrapsFromColumn80ToColumn1OfTheNextRow) {
  fillPattern();
  printAt(console, "ABCDEFGHIJ", 3, 75, 30);
  EXPECT_EQ(text(3, 75, 6), "ABCDEF");
  EXPECT_EQ(text(4, 1, 4), "GHIJ");
  for (int c = 75; c <= 80; ++c) EXPECT_EQ(attrAt(3, c), 30);
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(attrAt(4, c), 30);
  EXPECT_EQ(changedCells().size(), 10u);
}

TEST_F(ScreenTest, PrintAtWithEmptyTextWritesNothing) {
  fillPattern();
  printAt(console, "", 10, 10, 112);
  EXPECT_TRUE(changedCells().empty());
}

TEST_F(ScreenTest, PrintAtUsesTheAttributesLowByte) {
  // The high byte 0x11 is dropped and 0x70 remains.
  printAt(console, "x", 1, 1, 0x1170);
  EXPECT_EQ(attrAt(1, 1), 0x70);
}

TEST_F(ScreenTest, PrintAtDropsTextPastTheLastCell) {
  fillPattern();
  // Row 25, column 78 is cell 1997 counting from 0, so only 1997, 1998 and 1999 are left for the
  // seven characters.
  printAt(console, "ABCDEFG", 25, 78, 7);
  EXPECT_EQ(text(25, 78, 3), "ABC");
  EXPECT_EQ(changedCells().size(), 3u);  // nothing wrapped round to row 1

  fillPattern();
  // Row 26, column 1 would be cell 2000, the first one past the screen. The second call starts at
  // 32766 * 80 + 32766 = 2654046, which needs more than 16 bits.
  printAt(console, "ABC", 26, 1, 7);
  printAt(console, "ABC", 32767, 32767, 7);
  EXPECT_TRUE(changedCells().empty());

  // The first 2000 characters fill the screen and the other 3000 have nowhere to go. ASSERT stops
  // at the first wrong cell instead of reporting up to 2000 of them.
  printAt(console, std::string(5000, 'Z'), 1, 1, 7);
  for (const ScreenCell& cell : display.cells()) ASSERT_EQ(cell, (ScreenCell{'Z', 7}));
}

TEST_F(ScreenTest, PrintAtBeforeTheFirstCellKeepsOnlyWhatLandsOnTheScreen) {
  fillPattern();
  // Row 0 lies before the screen: the first 80 characters go nowhere, the
  // rest follow on in row 1 as they would in the cells' row-by-row order.
  printAt(console, std::string(80, 'Q') + "RS", 0, 1, 7);
  EXPECT_EQ(text(1, 1, 2), "RS");
  EXPECT_EQ(changedCells().size(), 2u);
  fillPattern();
  printAt(console, "ABC", -32768, -32768, 7);
  EXPECT_TRUE(changedCells().empty());
}

TEST_F(ScreenTest, PrintAtPastColumn80StartsOnTheNextRow) {
  fillPattern();
  // Column 85 of row 1 is cell 84 counting from 0, which is 80 + 4, so row 2, column 5.
  printAt(console, "AB", 1, 85, 7);
  EXPECT_EQ(text(2, 5, 2), "AB");
  EXPECT_EQ(changedCells().size(), 2u);
}

TEST_F(ScreenTest, PrintAtRecordsItsArgumentsAndPrintRowStartsInColumn1) {
  printAt(console, "label", 10, 17, 112);
  EXPECT_EQ(console.textArgs.text, "label");
  EXPECT_EQ(console.textArgs.row, 10);
  EXPECT_EQ(console.textArgs.column, 17);
  EXPECT_EQ(console.textArgs.attribute, 112);

  printRow(console, "row", 4, 23);
  EXPECT_EQ(text(4, 1, 3), "row");
  EXPECT_EQ(console.textArgs.column, 1);
  EXPECT_EQ(console.textArgs.row, 4);
}

TEST_F(ScreenTest, PrintAtFromTextArgsAndOfItsOwnText) {
  console.textArgs = TextArgs{"hello", 5, 3, 31};
  printAt(console);
  EXPECT_EQ(text(5, 3, 5), "hello");
  EXPECT_EQ(attrAt(5, 7), 31);
  // The call takes its text from textArgs and also records it there, so both the cells and the
  // record are checked afterwards.
  printAt(console, console.textArgs.text, 6, 3, 31);  // a view of the recorded text itself
  EXPECT_EQ(text(6, 3, 5), "hello");
  EXPECT_EQ(console.textArgs.text, "hello");
}

TEST_F(ScreenTest, ClearWindowBlanksTheRectangleCornersIncluded) {
  fillPattern();
  clearWindow(console, 3, 4, 5, 10, 0x1E);
  for (int r = 3; r <= 5; ++r)
    for (int c = 4; c <= 10; ++c) {
      EXPECT_EQ(charAt(r, c), ' ');
      EXPECT_EQ(attrAt(r, c), 0x1E);
    }
  // Three rows of seven columns. The pattern holds no blank, so each cleared cell counts as
  // changed.
  EXPECT_EQ(changedCells().size(), 21u);
}

TEST_F(ScreenTest, ClearWindowWithAttribute255KeepsEveryAttribute) {
  fillPattern();
  // The pattern's attributes stop at 250, so a literal 255 written to a cell would fail the
  // comparison below.
  clearWindow(console, 1, 1, 25, 80, 255);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(charAt(r, c), ' ');
      ASSERT_EQ(attrAt(r, c), patternCell(r, c).attribute);
    }
}

// One style with the characters expected for it. They are single bytes, as in the cells, so a
// style wider than a byte is compared by what reaches the screen.
struct FrameCase {
  int16_t style;
  uint8_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};

class FrameStyleTest : public ScreenTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameStyleTest, DrawsTheStylesCharactersAndLeavesTheInside) {
  const FrameCase& f = GetParam();
  fillPattern();
  drawFrame(console, 4, 10, 8, 20, f.style, 0x4F);
  EXPECT_EQ(charAt(4, 10), f.topLeft);
  EXPECT_EQ(charAt(4, 20), f.topRight);
  EXPECT_EQ(charAt(8, 10), f.bottomLeft);
  EXPECT_EQ(charAt(8, 20), f.bottomRight);
  for (int c = 11; c <= 19; ++c) {
    EXPECT_EQ(charAt(4, c), f.horizontal);
    EXPECT_EQ(charAt(8, c), f.horizontal);
  }
  for (int r = 5; r <= 7; ++r) {
    EXPECT_EQ(charAt(r, 10), f.vertical);
    EXPECT_EQ(charAt(r, 20), f.vertical);
  }
  // Each changed cell must lie on an edge row or an edge column, which shows that rows 5-7,
  // columns 11-19 kept the pattern.
  for (const auto& [r, c] : changedCells()) {
    EXPECT_TRUE(r == 4 || r == 8 || c == 10 || c == 20) << r << "," << c;
    EXPECT_EQ(attrAt(r, c), 0x4F);
  }
  // Two edges of 11 cells (columns 10-20) and two sides of three (rows 5-7) make 28; the corners
  // belong to the edges.
  EXPECT_EQ(changedCells().size(), 2u * 11u + 2u * 3u);
}

// Styles 1-4 expect the line characters of code page 437; the other rows expect one character in
// all six positions. Style -1 is FFFFh as 16 bits, so its low byte is FFh.
INSTANTIATE_TEST_SUITE_P(
    Styles, FrameStyleTest,
    ::testing::Values(FrameCase{1, 0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9},
                      FrameCase{2, 0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC},
                      FrameCase{3, 0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE},
                      FrameCase{4, 0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD},
                      FrameCase{0, 0, 0, 0, 0, 0, 0},  // shows as blanks
                      FrameCase{65, 65, 65, 65, 65, 65, 65},
                      FrameCase{0x0141, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41},  // low byte
                      FrameCase{5, 5, 5, 5, 5, 5, 5},
                      FrameCase{-1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

TEST_F(ScreenTest, DrawFrameWithAttribute255ChangesCharactersOnly) {
  fillPattern();
  drawFrame(console, 2, 2, 6, 9, 2, 255);
  const auto changed = changedCells();
  // Without this check the loop below would pass on an empty list, that is, if nothing had been
  // drawn.
  EXPECT_FALSE(changed.empty());
  for (const auto& [r, c] : changed) EXPECT_EQ(attrAt(r, c), patternCell(r, c).attribute);
  EXPECT_EQ(charAt(2, 2), 0xC9);
}

TEST_F(ScreenTest, SmallestFrameHasOneInnerRow) {
  fillPattern();
  // These are the rows and columns of the title band that drawDialogFrame draws. Row 7 is the only
  // inner row, and its inside must keep the pattern.
  drawFrame(console, 6, 16, 8, 64, 1, 112);
  EXPECT_EQ(charAt(6, 16), 0xDA);
  EXPECT_EQ(charAt(6, 64), 0xBF);
  EXPECT_EQ(charAt(8, 16), 0xC0);
  EXPECT_EQ(charAt(8, 64), 0xD9);
  EXPECT_EQ(charAt(7, 16), 0xB3);
  EXPECT_EQ(charAt(7, 64), 0xB3);
  for (int c = 17; c <= 63; ++c) {
    EXPECT_EQ(charAt(6, c), 0xC4);
    EXPECT_EQ(charAt(8, c), 0xC4);
    EXPECT_EQ(at(7, c), patternCell(7, c));
  }
}

// Frames the viewer never asks for: no inner row or column, or reversed.
struct DegenerateFrame {
  int16_t top, left, bottom, right;
  // Lists the final character of each distinct cell, once per position, because the list's size is
  // compared with the number of changed cells. Where edges fall on the same cell, only the
  // character drawn last belongs here.
  std::vector<std::pair<std::pair<int, int>, uint8_t>> cells;  // ((row, column), character)
};

class DegenerateFrameTest : public ScreenTest, public ::testing::WithParamInterface<DegenerateFrame> {};

TEST_P(DegenerateFrameTest, DrawsTopEdgeSidesThenBottomEdge) {
  const DegenerateFrame& f = GetParam();
  fillPattern();
  drawFrame(console, f.top, f.left, f.bottom, f.right, 1, 7);
  for (const auto& [pos, ch] : f.cells) EXPECT_EQ(charAt(pos.first, pos.second), ch) << pos.first << "," << pos.second;
  // For the reversed rectangles the list is empty and the loop checks nothing, so this count of 0
  // is the whole test.
  EXPECT_EQ(changedCells().size(), f.cells.size());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DegenerateFrameTest,
    ::testing::Values(
        // Two rows: top edge, then bottom edge; no sides.
        DegenerateFrame{5, 1, 6, 3, {{{5, 1}, 0xDA}, {{5, 2}, 0xC4}, {{5, 3}, 0xBF},
                                     {{6, 1}, 0xC0}, {{6, 2}, 0xC4}, {{6, 3}, 0xD9}}},
        // One row: the bottom edge is drawn last.
        DegenerateFrame{5, 1, 5, 2, {{{5, 1}, 0xC0}, {{5, 2}, 0xD9}}},
        // One column: the right corners, drawn after the left ones, and a side.
        DegenerateFrame{5, 4, 7, 4, {{{5, 4}, 0xBF}, {{6, 4}, 0xB3}, {{7, 4}, 0xD9}}},
        // Reversed rectangles draw nothing.
        DegenerateFrame{7, 4, 5, 9, {}},
        DegenerateFrame{5, 9, 7, 4, {}}));

TEST_F(ScreenTest, RectanglesPastTheScreenAreClippedToIt) {
  fillPattern();
  // Only rows 24-25 and columns 79-80 are on the screen, so four cells change.
  clearWindow(console, 24, 79, 30, 200, 7);
  EXPECT_EQ(changedCells().size(), 4u);
  EXPECT_EQ(charAt(25, 80), ' ');

  fillPattern();
  // The rectangle spans 65536 rows and columns, more than an int16_t can count. Attribute 255
  // keeps the attributes, yet all 2000 cells change, because no pattern character is a blank.
  clearWindow(console, -32768, -32768, 32767, 32767, 255);
  EXPECT_EQ(changedCells().size(), static_cast<size_t>(screenCellCount));

  fillPattern();
  drawFrame(console, 0, 0, 26, 81, 1, 7);  // the whole border lies off the screen
  EXPECT_TRUE(changedCells().empty());

  fillPattern();
  // Clipping cuts the frame off and does not pull its edges in. The right side (column 85) and the
  // bottom edge (row 27) are lost, so column 80 shows a plain horizontal and not a corner. What
  // remains is three cells of the top edge and one of the left side.
  drawFrame(console, 24, 78, 27, 85, 1, 7);
  EXPECT_EQ(charAt(24, 78), 0xDA);
  EXPECT_EQ(charAt(24, 79), 0xC4);
  EXPECT_EQ(charAt(24, 80), 0xC4);
  EXPECT_EQ(charAt(25, 78), 0xB3);
  EXPECT_EQ(changedCells().size(), 4u);

  fillPattern();
  // One check covers three calls: a frame below the screen, a window to the right of it, and a
  // window whose bottom lies above its top.
  drawFrame(console, 30, 1, 40, 10, 1, 7);
  clearWindow(console, 1, 81, 25, 90, 7);
  clearWindow(console, 5, 5, 4, 10, 7);
  EXPECT_TRUE(changedCells().empty());
}

// A preset and the arguments it should leave behind. The lambdas capture nothing and so convert to
// this plain function pointer, which lets presets with an extra parameter share the table.
struct PresetCase {
  const char* name;
  void (*apply)(Console&);
  WindowArgs expected;
};

TEST_F(ScreenTest, PresetsFillTheWindowArgs) {
  const PresetCase cases[] = {
      {"dialog frame", [](Console& c) { setDialogFrame(c, 20); }, {6, 16, 20, 64, 112, 1}},
      {"dialog frame 18", [](Console& c) { setDialogFrame(c, 18); }, {6, 16, 18, 64, 112, 1}},
      {"prompt box", [](Console& c) { setPromptBox(c); }, {9, 15, 11, 65, 112, 1}},
      {"notice box", [](Console& c) { setNoticeBox(c); }, {22, 13, 24, 67, 112, 1}},
      {"text area", [](Console& c) { setTextArea(c, 0x17); }, {2, 1, 24, 80, 0x17, 0}},
  };
  // The presets run one after another on the same console, so a field that one of them failed to
  // set would still hold the previous preset's value. The text area, for example, has to turn the
  // notice box's style 1 into 0.
  for (const PresetCase& p : cases) {
    p.apply(console);
    const WindowArgs& w = console.windowArgs;
    EXPECT_EQ(w.top, p.expected.top) << p.name;
    EXPECT_EQ(w.left, p.expected.left) << p.name;
    EXPECT_EQ(w.bottom, p.expected.bottom) << p.name;
    EXPECT_EQ(w.right, p.expected.right) << p.name;
    EXPECT_EQ(w.attribute, p.expected.attribute) << p.name;
    EXPECT_EQ(w.frameStyle, p.expected.frameStyle) << p.name;
  }
}

TEST_F(ScreenTest, OpenWindowBlanksAndFramesInTheWindowAttribute) {
  fillPattern();
  setPromptBox(console);
  openWindow(console);
  EXPECT_EQ(charAt(9, 15), 0xDA);
  EXPECT_EQ(charAt(11, 65), 0xD9);
  EXPECT_EQ(charAt(10, 15), 0xB3);
  EXPECT_EQ(text(10, 16, 49), std::string(49, ' '));
  for (int r = 9; r <= 11; ++r)
    for (int c = 15; c <= 65; ++c) EXPECT_EQ(attrAt(r, c), 112);
  // Rows 9-11 by columns 15-65: 3 * 51 = 153 cells, border and inside together.
  EXPECT_EQ(changedCells().size(), 3u * 51u);
}

TEST_F(ScreenTest, TextAreaIsBlankedWithAFrameOfCharacter0) {
  fillPattern();
  setTextArea(console, 0x1E);
  // Blanking comes first and the frame second, so the border ends up as character 0 while the cell
  // next to it, (13, 2), keeps its blank (32).
  openWindow(console);
  EXPECT_EQ(charAt(2, 1), 0);
  EXPECT_EQ(charAt(24, 80), 0);
  EXPECT_EQ(charAt(13, 1), 0);
  EXPECT_EQ(charAt(13, 2), ' ');
  EXPECT_EQ(attrAt(13, 40), 0x1E);
  EXPECT_EQ(at(1, 1), patternCell(1, 1));
  EXPECT_EQ(at(25, 80), patternCell(25, 80));
}

// The second frame's rows, and whether row 18 should show a line. It does when that frame has its
// top there (18, 20) or its bottom there (6, 18); secondTop 0 means no second frame.
struct DialogCase {
  const char* name;
  int16_t secondTop, secondBottom;
  bool separator18;
};

class DialogFrameTest : public ScreenTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogFrameTest, SeparatorsMeetPlainVerticals) {
  const DialogCase& d = GetParam();
  fillPattern();
  drawDialogFrame(console, d.secondTop, d.secondBottom);
  EXPECT_EQ(charAt(6, 16), 0xDA);
  EXPECT_EQ(charAt(6, 64), 0xBF);
  EXPECT_EQ(charAt(20, 16), 0xC0);
  EXPECT_EQ(charAt(20, 64), 0xD9);
  // Rows 8 and 18 are the ones at stake: the inner frames put corners there in columns 16 and 64,
  // and only the final drawing of the outer frame replaces them with verticals.
  for (int r = 7; r <= 19; ++r) {
    EXPECT_EQ(charAt(r, 16), 0xB3) << "row " << r;
    EXPECT_EQ(charAt(r, 64), 0xB3) << "row " << r;
  }
  for (int c = 17; c <= 63; ++c) {
    EXPECT_EQ(charAt(8, c), 0xC4);
    EXPECT_EQ(charAt(18, c), d.separator18 ? 0xC4 : ' ');
    EXPECT_EQ(charAt(7, c), ' ');
    EXPECT_EQ(charAt(12, c), ' ');
  }
  for (int r = 6; r <= 20; ++r)
    for (int c = 16; c <= 64; ++c) EXPECT_EQ(attrAt(r, c), 112);
  // Rows 6-20 by columns 16-64: 15 * 49 = 735 cells, all of them rewritten by openWindow's blanks
  // or by a frame.
  EXPECT_EQ(changedCells().size(), 15u * 49u);
  // The inner frames end at row 8 or 18, so 20 shows that the record describes the whole dialog
  // again.
  EXPECT_EQ(console.windowArgs.bottom, 20);
}

INSTANTIATE_TEST_SUITE_P(Uses, DialogFrameTest,
                         ::testing::Values(DialogCase{"main menu", 18, 20, true},
                                           DialogCase{"hot key menu", 6, 18, true},
                                           DialogCase{"print dialog", 0, 0, false}),
                         [](const auto& test) {
                           // gtest accepts only letters, digits and underscores in a parameterised
                           // test's name, so "main menu" becomes main_menu.
                           std::string name = test.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST_F(ScreenTest, MainMenuSeparatorEndsAreVerticals) {
  drawDialogFrame(console, 18, 20);
  EXPECT_EQ(charAt(8, 16), 0xB3);
  EXPECT_EQ(charAt(8, 64), 0xB3);
  EXPECT_EQ(charAt(18, 16), 0xB3);
  EXPECT_EQ(charAt(18, 64), 0xB3);
}

TEST_F(ScreenTest, ShowMessageCutsALongTextAt79Characters) {
  std::string message;
  // Neighbouring characters differ, so a text shifted by one column would not match. Of the 85
  // characters, 79 fit in columns 2-80 and six are cut.
  for (int i = 0; i < 85; ++i) message.push_back(static_cast<char>('A' + i % 26));
  console.messageText = message;
  // Starting from another row shows that showMessage itself sets row 25.
  console.textArgs.row = 3;
  showMessage(console);
  EXPECT_EQ(charAt(25, 1), ' ');
  EXPECT_EQ(text(25, 2, 79), message.substr(0, 79));
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(attrAt(25, c), 112);
  EXPECT_EQ(console.textArgs.row, 25);
  EXPECT_EQ(console.textArgs.attribute, 112);
  EXPECT_EQ(console.messageText, message);  // the bar's text is not changed
}

TEST_F(ScreenTest, ShowMessagePadsAShortTextWithBlanks) {
  fillPattern();
  console.messageText = "Searching....";
  showMessage(console);
  // One leading blank, 13 characters and 66 blanks make the 80 columns.
  EXPECT_EQ(text(25, 1, 80), " Searching...." + std::string(66, ' '));
  // An empty message must still write the full row, or the previous text would stay on the bar.
  console.messageText.clear();
  showMessage(console);
  EXPECT_EQ(text(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(at(24, 80), patternCell(24, 80));
}

TEST_F(ScreenTest, HideThenShowKeepsTheScanLines) {
  setCursorShape(console, 6, 7);
  hideCursor(console);
  EXPECT_EQ(display.cursorShape(), 0x2607);
  showCursor(console);
  EXPECT_EQ(display.cursorShape(), 0x0607);

  setCursorShape(console, 11, 12);
  hideCursor(console);
  // Hiding twice has to leave 0Bh + 20h = 2Bh; an operation that flipped the bit would make the
  // cursor visible again.
  hideCursor(console);
  EXPECT_EQ(display.cursorShape(), 0x2B0C);
  showCursor(console);
  EXPECT_EQ(display.cursorShape(), 0x0B0C);

  // E6h is 1110 0110 in binary; clearing bits 5-7 leaves 06h.
  display.setCursorShape(0xE607);  // bits 5-7 of the start line all set
  showCursor(console);
  EXPECT_EQ(display.cursorShape(), 0x0607);
}

TEST_F(ScreenTest, CursorStatePacksShapeLowAndPositionHigh) {
  setCursorShape(console, 6, 7);
  locateCursor(console, 19, 46);
  // Both parts are stored from 0: row 19 becomes 18 = 12h and column 46 becomes 45 = 2Dh.
  EXPECT_EQ(display.cursorPosition(), 0x122D);
  const CursorState state = saveCursor(console);
  EXPECT_EQ(state, 0x122D0607u);

  // Shape and position are both changed first, so the restore has to bring back each of them.
  hideCursor(console);
  locateCursor(console, 1, 1);
  restoreCursor(console, state);
  EXPECT_EQ(display.cursorPosition(), 0x122D);
  EXPECT_EQ(display.cursorShape(), 0x0607);

  restoreCursor(console, 0x18002000u);  // hidden, parked at row 25
  EXPECT_EQ(display.cursorPosition(), 0x1800);
  EXPECT_EQ(display.cursorShape(), 0x2000);
}

TEST_F(ScreenTest, DrawingDoesNotMoveTheCursor) {
  locateCursor(console, 5, 6);
  printAt(console, "text", 10, 10, 7);
  clearWindow(console, 1, 1, 25, 80, 7);
  drawDialogFrame(console, 18, 20);
  showMessage(console);
  EXPECT_EQ(display.cursorPosition(), 0x0405);
}

TEST_F(ScreenTest, SaveAndRestoreTheWholeScreen) {
  fillPattern();
  ScreenSnapshot snapshot;
  saveScreen(console, 1, 1, 25, 80, snapshot, activePage);
  // The attribute goes into the high byte. Cell 0 of the pattern is 'a' (61h) with attribute 0, so
  // the word is 0061h.
  EXPECT_EQ(snapshot.cell(0), patternCell(1, 1).attribute << 8 | patternCell(1, 1).character);
  clearWindow(console, 1, 1, 25, 80, 0x70);
  drawDialogFrame(console, 18, 20);
  restoreScreen(console, 1, 1, 25, 80, snapshot, activePage);
  EXPECT_TRUE(changedCells().empty());
}

TEST_F(ScreenTest, SnapshotOfARectangleIsPacked) {
  fillPattern();
  ScreenSnapshot snapshot;
  // The save names the page as 255 and the restore below as -1; both must reach the same active
  // page.
  saveScreen(console, 2, 79, 3, 80, snapshot, 255);
  // The 2 by 2 rectangle takes indices 0-3, so row 3 starts at index 2, right after row 2's two
  // cells and not 80 cells on.
  const int order[][2] = {{2, 79}, {2, 80}, {3, 79}, {3, 80}};
  for (int i = 0; i < 4; ++i) {
    const ScreenCell cell = patternCell(order[i][0], order[i][1]);
    EXPECT_EQ(snapshot.cell(static_cast<size_t>(i)), cell.attribute << 8 | cell.character);
  }
  clearWindow(console, 1, 1, 25, 80, 7);
  restoreScreen(console, 2, 79, 3, 80, snapshot, -1);
  EXPECT_EQ(at(2, 79), patternCell(2, 79));
  EXPECT_EQ(at(3, 80), patternCell(3, 80));
  // The cell left of the rectangle and the cell that follows (3, 80) in screen order must keep the
  // cleared value, so the restore wrote no further than its rectangle.
  EXPECT_EQ(at(2, 78), (ScreenCell{' ', 7}));
  EXPECT_EQ(at(4, 1), (ScreenCell{' ', 7}));
}

TEST_F(ScreenTest, SnapshotOfARectanglePastTheScreenHoldsItsVisiblePart) {
  fillPattern();
  ScreenSnapshot snapshot;
  // Save and restore have to clip alike. If one of them counted the cells outside the screen, the
  // packed indices would no longer match and the pattern would come back shifted.
  saveScreen(console, 0, 0, 100, 100, snapshot, activePage);  // the whole screen, clipped
  clearWindow(console, 1, 1, 25, 80, 7);
  restoreScreen(console, 0, 0, 100, 100, snapshot, activePage);
  EXPECT_TRUE(changedCells().empty());
}

// Counts the requests for the adapter class but still answers through CellDisplay, so the value
// given to setAdapterClass is what detectAdapter receives.
class CountingDisplay : public CellDisplay {
 public:
  int16_t classifyAdapter() override {
    ++asked;
    return CellDisplay::classifyAdapter();
  }
  int asked = 0;
};

TEST(DetectAdapterTest, AsksTheDisplayOnceAndCaches) {
  CountingDisplay display;
  ScriptedKeys keys;
  Console console{display, keys};
  display.setAdapterClass(2);
  EXPECT_EQ(detectAdapter(console), 2);
  // The display would answer 7 from here on, so a second result of 2 can only come from the cached
  // value.
  display.setAdapterClass(7);
  EXPECT_EQ(detectAdapter(console), 2);
  EXPECT_EQ(console.adapterClass, 2);
  EXPECT_EQ(display.asked, 1);
}

TEST_F(ScreenTest, BeepDrawsNothing) {
  fillPattern();
  beep(console);
  beep(console);
  EXPECT_EQ(display.beeps(), 2);
  EXPECT_TRUE(changedCells().empty());
}

TEST_F(ScreenTest, BlankLineIs80Blanks) { EXPECT_EQ(console.blankLine, std::string(80, ' ')); }

}  // namespace
}  // namespace selfdoc
