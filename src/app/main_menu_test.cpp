/*
 * Runs the whole viewer with scripted keys and checks the recorded screens of the menu, its notice
 * and the background around its panel. A ViewerRig is given a document and a key list, run() plays
 * them, and a shot is kept at each wait for a key, so shot(0) is the screen before the first key
 * and shot(k) the one after k keys. A closing '4' lets the menu itself end the run.
 */
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include "app/background.h"
#include "app/viewer_test_rig.h"
#include "console/notice.h"

namespace selfdoc {
namespace {

constexpr uint8_t diamondCharacter = 4;

// The menu screen of a document, as it waits for its first key.
ScreenShot menuScreen(const DocumentTrailer& trailer, ViewerRig** keep = nullptr) {
  // The rig is static so that the pointer handed out through keep outlives the call. The next call
  // replaces the rig, and a pointer kept from before then dangles.
  static std::unique_ptr<ViewerRig> rig;
  rig = std::make_unique<ViewerRig>(trailer, numberedPages(3, 60));
  rig->keys.press('4');
  rig->run();
  if (keep != nullptr) *keep = rig.get();
  return rig->shot(0);
}

// Columns count from 1, as on the screen, so the results compare directly with printed positions.
std::vector<int> columnsHolding(const ScreenShot& shot, int row, uint8_t character) {
  std::vector<int> columns;
  for (int c = 1; c <= screenColumns; ++c)
    if (shot.at(row, c).character == character) columns.push_back(c);
  return columns;
}

TEST(MainMenu, LayoutOfPanelAndChoices) {
  const ScreenShot s = menuScreen(rigTrailer(60, "Rig Document"));
  EXPECT_EQ(s.text(10, 28, 45), "1) - View Document");
  EXPECT_EQ(s.text(12, 28, 46), "2) - Print Document");
  EXPECT_EQ(s.text(14, 28, 46), "3) - Install as TSR");
  EXPECT_EQ(s.text(16, 28, 44), "4) - Exit Program");
  EXPECT_EQ(s.text(19, 29, 44), "Enter Selection:");
  // Frame corners, the separators on rows 8 and 18 meeting plain verticals.
  EXPECT_EQ(s.at(6, 16).character, 0xDA);
  EXPECT_EQ(s.at(6, 64).character, 0xBF);
  EXPECT_EQ(s.at(20, 16).character, 0xC0);
  EXPECT_EQ(s.at(20, 64).character, 0xD9);
  for (int row : {8, 18}) {
    EXPECT_EQ(s.at(row, 16).character, 0xB3) << row;
    EXPECT_EQ(s.at(row, 64).character, 0xB3) << row;
    EXPECT_EQ(s.at(row, 17).character, 0xC4) << row;
    EXPECT_EQ(s.at(row, 63).character, 0xC4) << row;
  }
  for (int row = 6; row <= 20; ++row)
    for (int c = 16; c <= 64; ++c) EXPECT_EQ(s.at(row, c).attribute, 112) << row << "," << c;
  // The cursor waits visible after "Enter Selection:".
  EXPECT_EQ(s.cursorRow(), 19);
  EXPECT_EQ(s.cursorColumn(), 46);
  EXPECT_FALSE(s.cursorHidden());
  // Row 25 is pattern only (row 1 again): a short display may leave it out.
  EXPECT_TRUE(s.messageBarSpare);
}

TEST(MainMenu, TitleIsCentredOnRowSeven) {
  struct Case {
    const char* title;
    int column;
  };
  // The start column is 40 minus half the length, rounded down: 40 - 5 for 10 and for 11
  // characters, 40 - 17 for 35.
  const Case cases[] = {{"ABCDEFGHIJ", 35}, {"ABCDEFGHIJK", 35}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678", 23}};
  for (const Case& c : cases) {
    const ScreenShot s = menuScreen(rigTrailer(60, c.title));
    const std::string title = c.title;
    EXPECT_EQ(s.text(7, c.column, c.column + static_cast<int>(title.size()) - 1), title);
    EXPECT_EQ(s.at(7, c.column - 1).character, c.column - 1 == 16 ? 0xB3 : ' ');
  }
  // An empty title writes nothing: the band stays blank.
  const ScreenShot empty = menuScreen(rigTrailer(60, ""));
  // Columns 17 to 63 are the 47 cells between the frame's verticals at 16 and 64.
  EXPECT_EQ(empty.text(7, 17, 63), std::string(47, ' '));
}

TEST(Background, NotesPatternRows) {
  const ScreenShot s = menuScreen(rigTrailer(60, "T", "NOTES"));
  // The unit for five letters is 17 cells long, so each list is made of steps of 17: the N stands
  // at 5, 22, 39, and the diamonds interleave 3, 20, 37 with 11, 28, 45.
  EXPECT_EQ(columnsHolding(s, 1, diamondCharacter), (std::vector<int>{3, 11, 20, 28, 37, 45, 54, 62, 71, 79}));
  EXPECT_EQ(columnsHolding(s, 1, 'N'), (std::vector<int>{5, 22, 39, 56, 73}));
  EXPECT_EQ(columnsHolding(s, 3, diamondCharacter), (std::vector<int>{2, 11, 19, 28, 36, 45, 53, 62, 70, 79}));
  EXPECT_EQ(columnsHolding(s, 3, 'N'), (std::vector<int>{13, 30, 47, 64}));
  EXPECT_EQ(s.text(1, 5, 9), "NOTES");
  EXPECT_EQ(s.text(2), std::string(80, ' '));
  EXPECT_EQ(s.text(4), std::string(80, ' '));
  // The pattern repeats every four rows: 5 and 25 match row 1, and 23 matches row 3.
  EXPECT_EQ(s.text(5), s.text(1));
  EXPECT_EQ(s.text(25), s.text(1));
  EXPECT_EQ(s.text(23), s.text(3));
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(s.at(25, c).attribute, 0x13);
}

TEST(Background, EmptyTextGivesBlankRowsInThePatternAttribute) {
  const ScreenShot s = menuScreen(rigTrailer(60, "T", ""));
  // These rows lie outside the panel, which covers rows 6 to 20.
  for (int row : {1, 2, 3, 4, 5, 21, 25}) {
    EXPECT_EQ(s.text(row), std::string(80, ' ')) << row;
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(s.at(row, c).attribute, 0x13) << row;
  }
}

TEST(Background, LongestTextMakesAStripOfThreeUnits) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678";  // 35
  // Twelve cells go with the text in a unit: 35 + 12 = 47.
  EXPECT_EQ(makePatternUnit(text).size(), 47u);
  const ScreenShot s = menuScreen(rigTrailer(60, "T", text));
  // U = 47, strip of 141, S = 31: row 3 begins with strip character 31, in
  // unit position 30, which is the text's 25th character.
  EXPECT_EQ(s.text(3, 1, 11), "YZ012345678");
  EXPECT_EQ(s.at(3, 13).character, diamondCharacter);
  // Row 1 begins 23 characters later, at unit position 53 - 47 = 6: the text.
  EXPECT_EQ(s.text(1, 1, 35), text);
  EXPECT_EQ(s.at(1, 37).character, diamondCharacter);
}

TEST(Background, PatternRowsAreEmptiedAfterDrawing) {
  ViewerRig* rig = nullptr;
  // The returned shot is dropped; what counts is the rig's own state after the drawing.
  menuScreen(rigTrailer(60), &rig);
  for (const std::string& row : rig->program.viewer.patternRows) EXPECT_TRUE(row.empty());
}

TEST(MainMenu, KeysThatAreNoChoiceLeaveTheScreenUntouched) {
  ViewerRig rig(rigTrailer(60), numberedPages(3, 60));
  // Six keys give six shots, and the first five keys must leave the screen equal to the first
  // shot. The '4' is then read from the same untouched menu.
  rig.keys.press({'x', keyDown, '5', keyF10, 13, '4'});
  rig.run();
  ASSERT_EQ(rig.keys.shots.size(), 6u);
  for (std::size_t k = 1; k < 6; ++k) EXPECT_EQ(rig.shot(k), rig.shot(0)) << k;
  EXPECT_EQ(rig.lastShot().beeps, 0);
}

TEST(MainMenu, SwitchedOffChoiceGivesTheNoticeWithTheBell) {
  DocumentTrailer t = rigTrailer(60);
  t.printAllowed = 0;
  ViewerRig rig(t, numberedPages(3, 60));
  // The '2' brings the notice, 'z' dismisses it and '4' leaves from the redrawn menu.
  rig.keys.press({'2', 'z', '4'});
  rig.run();
  ASSERT_EQ(rig.keys.shots.size(), 3u);
  const ScreenShot& notice = rig.shot(1);
  EXPECT_EQ(notice.text(23, 18, 62), std::string(noticeText));
  EXPECT_EQ(notice.at(22, 13).character, 0xDA);
  EXPECT_EQ(notice.at(24, 67).character, 0xD9);
  EXPECT_EQ(notice.cursorRow(), 23);
  EXPECT_EQ(notice.cursorColumn(), 64);
  EXPECT_EQ(notice.beeps, 1);
  // Any key brings back the whole menu.
  EXPECT_EQ(rig.shot(2).cells, rig.shot(0).cells);
}

TEST(MainMenu, ResidentChoiceGetsTheNoticeInThisBuild) {
  // With 0 the document refuses the choice; with -1 it allows it, so the notice then comes from
  // program.residentHost being null. The label stays at Install since it depends on residentFlag
  // alone.
  for (int16_t resident : {int16_t{0}, int16_t{-1}}) {
    DocumentTrailer t = rigTrailer(60);
    t.residentAllowed = resident;
    ViewerRig rig(t, numberedPages(3, 60));
    rig.keys.press({keyF3, 13, '4'});
    rig.run();
    ASSERT_EQ(rig.keys.shots.size(), 3u);
    EXPECT_EQ(rig.shot(1).text(23, 18, 62), std::string(noticeText));
    EXPECT_EQ(rig.shot(0).text(14, 28, 46), "3) - Install as TSR");
  }
}

TEST(MainMenu, DigitsFunctionKeysAndEscAreEquivalent) {
  for (KeyCode view : {KeyCode{'1'}, KeyCode{keyF1}}) {
    ViewerRig rig(rigTrailer(60), numberedPages(3, 60));
    // Shot 1 is the pager, shot 2 the menu after Esc. Waiting in the menu clears inPager, hence
    // the 0 below.
    rig.keys.press({view, 27, '4'});
    rig.run();
    ASSERT_EQ(rig.keys.shots.size(), 3u);
    EXPECT_EQ(rig.shot(1).text(25, 3, 10), "F1-Page#");
    EXPECT_EQ(rig.shot(2).text(10, 28, 45), "1) - View Document");
    EXPECT_EQ(rig.program.viewer.inPager, 0);
  }
  for (KeyCode exit : {KeyCode{'4'}, KeyCode{keyF4}, KeyCode{27}}) {
    ViewerRig rig(rigTrailer(60), numberedPages(3, 60));
    rig.keys.press(exit);
    EXPECT_EQ(rig.run(), 0);
    EXPECT_EQ(rig.keys.shots.size(), 1u);
    EXPECT_NE(rig.program.viewer.exitRequested, 0);
  }
}

TEST(MainMenu, PrintChoiceRunsTheDialogAndComesBack) {
  ViewerRig rig(rigTrailer(60), numberedPages(3, 60));
  rig.keys.press({'2', 27});
  rig.keys.press('4');
  rig.run();
  // The dialog's own screens come in between; the menu is drawn afresh after.
  ASSERT_GE(rig.keys.shots.size(), 2u);
  // lastShot() is used because the number of dialog screens is not fixed here.
  EXPECT_EQ(rig.lastShot().cells, rig.shot(0).cells);
  EXPECT_EQ(rig.program.viewer.drawnTop, redrawAll);
}

}  // namespace
}  // namespace selfdoc
