// The main menu in a real terminal: the panel and its choices over the
// background pattern, the notice of a switched-off choice, and keys that are
// no choice.
#include <gtest/gtest.h>

#include "e2e/viewer_e2e_support.h"

namespace selfdoc::e2e {
namespace {

// Runs a freshly built three-page document in tmux and checks it through the screen, the cursor
// and the keys. Each test calls start first, which returns normally only once the menu's prompt is
// on the screen, so the captures that follow see a drawn menu. After sending keys a test waits for
// a text to appear or go before it reads cells again, because the viewer draws in its own time.
class ViewerMenu : public ::testing::Test {
 protected:
  // The ASSERT macros return from this helper only, so a test whose start failed still runs on to
  // its own checks.
  void start(const std::vector<std::string>& options) {
    std::vector<std::string> all = {"--title", "Menu Test", "--background", "NOTES", "--pattern-attr", "0x1B"};
    all.insert(all.end(), options.begin(), options.end());
    ASSERT_TRUE(tmux_.start({buildDocument(tmux_.directory(), "doc", numberedText(3, 60), all)}));
    ASSERT_TRUE(tmux_.waitForText("Enter Selection:"));
  }
  Tmux tmux_;
};

TEST_F(ViewerMenu, PanelChoicesAndCursor) {
  start({});
  const Cells cells = tmux_.captureCells();
  EXPECT_EQ(text(cells, 7, 36, 44), "Menu Test");  // 9 characters from column 40 - 4
  EXPECT_EQ(text(cells, 10, 28, 45), "1) - View Document");
  EXPECT_EQ(text(cells, 12, 28, 46), "2) - Print Document");
  EXPECT_EQ(text(cells, 14, 28, 46), "3) - Install as TSR");
  EXPECT_EQ(text(cells, 16, 28, 44), "4) - Exit Program");
  EXPECT_EQ(text(cells, 19, 29, 44), "Enter Selection:");
  EXPECT_EQ(at(cells, 6, 16), "\u250C");
  EXPECT_EQ(at(cells, 20, 64), "\u2518");
  for (int row : {8, 18}) {
    EXPECT_EQ(at(cells, row, 16), "\u2502") << row;
    // The substr counts bytes, and this line glyph takes three in UTF-8, so only the cell at
    // column 17 is compared.
    EXPECT_EQ(text(cells, row, 17, 63).substr(0, 3), "\u2500") << row;
  }
  // Black on light grey: the panel's attribute 112.
  const TmuxCell panel = cellAt(cells, 10, 28);
  // 112 is 0x70: the low four bits give foreground 0, the next three background 7.
  EXPECT_EQ(panel.foreground, 0);
  EXPECT_EQ(panel.background, 7);
  // tmux counts from 0, so 18,45 is row 19, column 46: one blank after the prompt, which ends at
  // column 44. The last 1 means the cursor is shown.
  EXPECT_EQ(tmux_.command({"display-message", "-p", "-t", "main", "#{cursor_y},#{cursor_x},#{cursor_flag}"}),
            "18,45,1\n");
}

TEST_F(ViewerMenu, BackgroundPatternOfNotes) {
  start({});
  const Cells cells = tmux_.captureCells();
  EXPECT_EQ(columnsOf(cells, 1, diamond), (std::vector<int>{3, 11, 20, 28, 37, 45, 54, 62, 71, 79}));
  EXPECT_EQ(columnsOf(cells, 1, "N"), (std::vector<int>{5, 22, 39, 56, 73}));
  // Row 3 is row 1 moved 8 columns right: the N at 5 comes to 13, and the one at 73 would come to
  // 81, off the row, which leaves four.
  EXPECT_EQ(columnsOf(cells, 3, diamond), (std::vector<int>{2, 11, 19, 28, 36, 45, 53, 62, 70, 79}));
  EXPECT_EQ(columnsOf(cells, 3, "N"), (std::vector<int>{13, 30, 47, 64}));
  EXPECT_EQ(text(cells, 2), padded(""));
  EXPECT_EQ(text(cells, 4), padded(""));
  EXPECT_EQ(text(cells, 25), text(cells, 1));
  // Pattern attribute 0x1B: light cyan (bright 3, ANSI 6 + 8) on blue (ANSI 4).
  const TmuxCell n = cellAt(cells, 1, 5);
  EXPECT_EQ(n.foreground, 14);
  EXPECT_EQ(n.background, 4);
}

TEST_F(ViewerMenu, SwitchedOffChoiceShowsTheNotice) {
  start({"--no-print"});
  tmux_.sendKeys({"2"});
  ASSERT_TRUE(tmux_.waitForText("This feature has been disabled.  Press Return"));
  const Cells cells = tmux_.captureCells();
  EXPECT_EQ(text(cells, 23, 18, 62), "This feature has been disabled.  Press Return");
  EXPECT_EQ(at(cells, 22, 13), "\u250C");
  EXPECT_EQ(at(cells, 24, 67), "\u2518");
  // Counted from 0 again: row 23, column 64, one blank after the notice's last character at column
  // 62.
  EXPECT_EQ(tmux_.command({"display-message", "-p", "-t", "main", "#{cursor_y},#{cursor_x}"}), "22,63\n");
  tmux_.sendKeys({"x"});
  ASSERT_TRUE(tmux_.waitForNoText("This feature has been disabled."));
  EXPECT_EQ(text(tmux_.captureCells(), 23, 1, 10), text(cells, 23, 1, 10));  // the background again
}

TEST_F(ViewerMenu, ResidentChoiceOpensTheHotKeyMenuAndEscReturns) {
  start({});
  tmux_.sendKeys({"F3"});
  ASSERT_TRUE(tmux_.waitForText("TSR Hot Keys"));
  const TmuxRows rows = tmux_.capture();
  EXPECT_NE(rows.at(9).find("1) - Ctrl+Alt-D"), std::string::npos);
  EXPECT_NE(rows.at(15).find("4) - Ctrl+Alt-BackSpace"), std::string::npos);
  tmux_.sendKeys({"5", "Enter", "F5", "Escape"});
  ASSERT_TRUE(tmux_.waitForNoText("TSR Hot Keys"));
  // The heading's absence alone would not prove that the main menu is back, so one of its choices
  // is awaited too.
  EXPECT_TRUE(tmux_.waitForText("3) - Install as TSR"));
}

TEST_F(ViewerMenu, KeysThatAreNoChoiceChangeNothing) {
  start({});
  const std::string before = tmux_.captureWithEscapes();
  tmux_.sendKeys({"x", "Down", "5", "F10"});
  // Then a real choice, whose screen shows that the keys before it were read.
  tmux_.sendKeys({"1"});
  ASSERT_TRUE(tmux_.waitForText("Page  1 of 3"));
  tmux_.sendKeys({"Escape"});
  ASSERT_TRUE(tmux_.waitForText("Enter Selection:"));
  // The menu has been drawn anew after the pager, so this also checks that the way back restores
  // the same screen.
  EXPECT_EQ(tmux_.captureWithEscapes(), before);
}

}  // namespace
}  // namespace selfdoc::e2e
