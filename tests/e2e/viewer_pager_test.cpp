// The pager in a real terminal: title bar and status, the rows after the
// scrolling keys, the sideways offsets with their markers, and the colour
// keys as the terminal shows them.
#include <gtest/gtest.h>

#include "e2e/viewer_e2e_support.h"

namespace selfdoc::e2e {
namespace {

std::string digits(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + (i + 1) % 10);
  return s;
}

// Page 1 begins with a line of 81 characters and one of 80; every other
// line is "Page p line k". Separators on, so the separator line after page 1
// (108 equals signs) can be brought to the top.
std::string pagerText() {
  std::string text = digits(81) + "\n" + digits(80) + "\n";
  for (int k = 3; k <= 60; ++k) text += "Page 1 line " + std::to_string(k) + "\n";
  const std::string rest = numberedText(5, 60);
  return text + rest.substr(rest.find("Page 2 line 1\n"));
}

class ViewerPager : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string doc = buildDocument(tmux_.directory(), "doc", pagerText(),
                                          {"--title", "Pager Test", "--separators", "--start-in-pager",
                                           "--colour-attr", "0x1F"});
    ASSERT_TRUE(tmux_.start({doc}));
    ASSERT_TRUE(tmux_.waitForText("Page  1 of 5"));
  }
  // Sends the keys and waits until row 2 begins with `row2`.
  void keys(const std::vector<std::string>& names, const std::string& row2) {
    tmux_.sendKeys(names);
    ASSERT_TRUE(waitForRow(tmux_, 2, row2)) << "row 2 never began with " << row2;
  }
  std::string row(int r) { return tmux_.capture().at(static_cast<std::size_t>(r - 1)); }
  Tmux tmux_;
};

TEST_F(ViewerPager, TitleBarStatusAndKeyHelp) {
  const Cells cells = tmux_.captureCells();
  EXPECT_EQ(text(cells, 1), padded(" Pager Test" + std::string(51, ' ') + "Page  1 of 5"));
  EXPECT_EQ(text(cells, 25), padded("  F1-Page#   F2-Print Page   F3-Search   F/B-Colors                   ESC-Menu"));
  EXPECT_EQ(cellAt(cells, 1, 70).background, 7);
  EXPECT_EQ(cellAt(cells, 25, 3).background, 7);
  EXPECT_EQ(text(cells, 24), padded("Page 1 line 23"));
  EXPECT_EQ(tmux_.command({"display-message", "-p", "-t", "main", "#{cursor_flag}"}), "0\n");
}

TEST_F(ViewerPager, KeysTypedAheadAreAllTaken) {
  // Presses sent at once, more than the key decoder's queue holds: every one
  // must move the pager. 40 Down from line 1 put line 41 on row 2.
  keys(std::vector<std::string>(40, "Down"), "Page 1 line 41");
  // 45 more cross into page 2: line 86 is page 2's line 25.
  keys(std::vector<std::string>(45, "Down"), "Page 2 line 25");
}

TEST_F(ViewerPager, ScrollingKeys) {
  keys({"Down"}, digits(80));
  EXPECT_EQ(row(24), padded("Page 1 line 24"));
  keys({"NPage"}, "Page 1 line 24");
  keys({"Up"}, "Page 1 line 23");
  keys({"End"}, "Page 5 line 38");
  EXPECT_EQ(row(24), padded("Page 5 line 60"));
  EXPECT_EQ(row(1).substr(62), padded("Page  5 of 5", 18));
  keys({"NPage", "Down", "Home"}, digits(79));
  EXPECT_EQ(row(1).substr(62), padded("Page  1 of 5", 18));
  keys({"PPage", "Up", "NPage"}, "Page 1 line 23");
}

TEST_F(ViewerPager, SidewaysOffsetsAndMarkers) {
  // Offset 1: the 81-character line ends in the marker, the 80-character one fits.
  Cells cells = tmux_.captureCells();
  EXPECT_EQ(text(cells, 2, 1, 79), digits(79));
  EXPECT_EQ(at(cells, 2, 80), rightMarker);
  EXPECT_EQ(text(cells, 3), digits(80));
  // Offset 2: « and characters 3 to 81.
  keys({"Right"}, leftMarker);
  cells = tmux_.captureCells();
  EXPECT_EQ(text(cells, 2, 2, 80), digits(81).substr(2));
  EXPECT_EQ(text(cells, 3, 2, 80), padded(digits(80).substr(2), 79));
  // The separator after page 1 on the top row, at offsets 30 and 28.
  tmux_.sendKeys({"F1"});
  ASSERT_TRUE(tmux_.waitForText("Enter Page Number:"));
  tmux_.sendKeys({"2", "Enter"});
  ASSERT_TRUE(tmux_.waitForText("Page  2 of 5"));
  const auto separatorMarked = [&](bool marked) {
    return tmux_.waitFor([&](const TmuxRows&) {
      const Cells now = tmux_.captureCells();
      return text(now, 2, 1, 79) == leftMarker + std::string(78, '=') && (at(now, 2, 80) == rightMarker) == marked;
    });
  };
  EXPECT_TRUE(separatorMarked(true));  // offset 2
  tmux_.sendKeys({"C-Right"});
  EXPECT_TRUE(separatorMarked(false));  // offset 30: characters 31-108 fit
  tmux_.sendKeys({"Left", "Left"});
  EXPECT_TRUE(separatorMarked(true));  // offset 28: cut again
  EXPECT_EQ(text(tmux_.captureCells(), 3), leftMarker + std::string(79, ' '));
  tmux_.sendKeys({"Tab"});
  EXPECT_TRUE(separatorMarked(false));  // 28 + 5, at most 30
  tmux_.sendKeys({"BTab"});
  EXPECT_TRUE(separatorMarked(true));  // 25
  tmux_.sendKeys({"C-Left"});
  ASSERT_TRUE(waitForRow(tmux_, 3, "Page 2 line 1"));
  EXPECT_EQ(text(tmux_.captureCells(), 2, 1, 80), std::string(79, '=') + rightMarker);
}

TEST_F(ViewerPager, ColourKeys) {
  Cells cells = tmux_.captureCells();
  EXPECT_EQ(cellAt(cells, 5, 1).foreground, 15);  // 0x1F: bright white on blue
  EXPECT_EQ(cellAt(cells, 5, 1).background, 4);
  tmux_.sendKeys({"f"});
  ASSERT_TRUE(tmux_.waitFor([&](const TmuxRows&) { return cellAt(tmux_.captureCells(), 5, 1).foreground == 0; }));
  cells = tmux_.captureCells();
  EXPECT_EQ(cellAt(cells, 5, 1).background, 4);
  EXPECT_EQ(cellAt(cells, 24, 80).foreground, 0);
  EXPECT_EQ(cellAt(cells, 1, 5).background, 7);  // the bars keep theirs
  tmux_.sendKeys({"B"});
  ASSERT_TRUE(tmux_.waitFor([&](const TmuxRows&) { return cellAt(tmux_.captureCells(), 5, 1).background == 2; }));
  tmux_.sendKeys({"b", "b", "b", "b", "b", "b", "b"});  // 3, 4, 5, 6, 7, then 0, then 1
  ASSERT_TRUE(tmux_.waitFor([&](const TmuxRows&) { return cellAt(tmux_.captureCells(), 5, 1).background == 4; }));
  EXPECT_EQ(cellAt(tmux_.captureCells(), 5, 1).foreground, 0);
}

TEST_F(ViewerPager, EscLeavesForTheMenuAndComesBackToTheSamePlace) {
  keys({"NPage", "NPage"}, "Page 1 line 45");
  tmux_.sendKeys({"Escape"});
  ASSERT_TRUE(tmux_.waitForText("Enter Selection:"));
  tmux_.sendKeys({"1"});
  ASSERT_TRUE(waitForRow(tmux_, 2, "Page 1 line 45"));
}

// Lines of 80 characters that share most of their cells with the lines next
// to them: line k has its letter every (3 + k % 10)-th column, dots between.
// A move of one line changes scattered cells of every row, with runs of
// unchanged cells between them both shorter and longer than what a frame
// sends again instead of moving the cursor.
std::string sparseLine(int k) {
  const int period = 3 + k % 10;
  std::string line(80, '.');
  for (int c = k % period; c < 80; c += period) line[static_cast<std::size_t>(c)] = static_cast<char>('a' + k % 26);
  return line;
}

TEST(ViewerFrames, ChangedCellsLeaveTheScreenAsTheDocumentSays) {
  Tmux tmux;
  std::string lines;
  for (int k = 1; k <= 60; ++k) lines += sparseLine(k) + "\n";
  const std::string doc = buildDocument(tmux.directory(), "doc", lines,
                                        {"--title", "Frames", "--start-in-pager", "--colour-attr", "0x1F"});
  ASSERT_TRUE(tmux.start({doc}));
  ASSERT_TRUE(waitForRow(tmux, 2, sparseLine(1)));
  // After each key the rows show lines top to top + 22, every cell in the
  // text colours (bright white on blue, then black on blue after F).
  struct Step {
    std::vector<std::string> keys;
    int top;
    int foreground;
  };
  const Step steps[] = {{{"Down"}, 2, 15},          {{"Down", "Down"}, 4, 15}, {{"Up"}, 3, 15},
                        {{"NPage"}, 25, 15},        {{"f"}, 25, 0},            {{"Down"}, 26, 0},
                        {{"PPage", "Down"}, 5, 0}, {{"End"}, 38, 0},          {{"Home"}, 1, 0}};
  for (const Step& step : steps) {
    tmux.sendKeys(step.keys);
    ASSERT_TRUE(tmux.waitFor([&](const TmuxRows&) {
      const Cells cells = tmux.captureCells();
      return text(cells, 2) == sparseLine(step.top) && cellAt(cells, 2, 1).foreground == step.foreground;
    })) << "never at line " << step.top;
    const Cells cells = tmux.captureCells();
    for (int row = 2; row <= 24; ++row) {
      EXPECT_EQ(text(cells, row), sparseLine(step.top + row - 2)) << "row " << row << " at line " << step.top;
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(cellAt(cells, row, column).foreground, step.foreground) << row << ", " << column;
        ASSERT_EQ(cellAt(cells, row, column).background, 4) << row << ", " << column;
      }
    }
  }
}

}  // namespace
}  // namespace selfdoc::e2e
