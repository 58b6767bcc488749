// Go to page and the text search in a real terminal: the prompt box, the
// outcomes of the page numbers, a match on the first row, the next match
// with the space bar, no match with the screen put back, and Esc stopping a
// long search.
#include <gtest/gtest.h>

#include "e2e/viewer_e2e_support.h"

namespace selfdoc::e2e {
namespace {

// 10 pages of 60 lines, separators on; "needle" on page 1 line 24 (in
// upper case) and on page 4 line 7.
std::string searchText() {
  std::string text = numberedText(10, 60);
  const auto put = [&](const std::string& line, const std::string& replacement) {
    const std::size_t at = text.find(line + "\n");
    text.replace(at, line.size(), replacement);
  };
  put("Page 1 line 24", "Page 1 line 24 has a NEEDLE in it");
  put("Page 4 line 7", "Page 4 line 7: needles and pins");
  return text;
}

class ViewerSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string doc = buildDocument(tmux_.directory(), "doc", searchText(),
                                          {"--title", "Search Test", "--separators", "--start-in-pager"});
    ASSERT_TRUE(tmux_.start({doc}));
    ASSERT_TRUE(tmux_.waitForText("Page  1 of 10"));
  }
  void goToPage(const std::string& typed) {
    tmux_.sendKeys({"F1"});
    ASSERT_TRUE(tmux_.waitForText("Enter Page Number:"));
    if (!typed.empty()) tmux_.sendLiteral(typed);
    tmux_.sendKeys({"Enter"});
    ASSERT_TRUE(tmux_.waitForNoText("Enter Page Number:"));
  }
  void search(const std::string& typed) {
    tmux_.sendKeys({"F3"});
    ASSERT_TRUE(tmux_.waitForText("Text to Search For:"));
    tmux_.sendLiteral(typed);
    tmux_.sendKeys({"Enter"});
  }
  std::string row(int r) { return tmux_.capture().at(static_cast<std::size_t>(r - 1)); }
  std::string status() { return row(1).substr(62); }
  Tmux tmux_;
};

TEST_F(ViewerSearch, PromptBox) {
  tmux_.sendKeys({"F1"});
  ASSERT_TRUE(tmux_.waitForText("Enter Page Number:"));
  const Cells cells = tmux_.captureCells();
  EXPECT_EQ(at(cells, 9, 15), "\u250C");
  EXPECT_EQ(at(cells, 11, 65), "\u2518");
  EXPECT_EQ(text(cells, 10, 17, 35), " Enter Page Number:");
  EXPECT_EQ(cellAt(cells, 10, 40).background, 7);
  EXPECT_EQ(tmux_.command({"display-message", "-p", "-t", "main", "#{cursor_y},#{cursor_x},#{cursor_flag}"}),
            "9,36,1\n");
  tmux_.sendKeys({"Escape"});
  ASSERT_TRUE(tmux_.waitForNoText("Enter Page Number:"));
}

TEST_F(ViewerSearch, GoToPageOutcomes) {
  tmux_.sendKeys({"NPage"});
  ASSERT_TRUE(waitForRow(tmux_, 2, "Page 1 line 23"));
  goToPage("0");  // no move, the box is gone
  EXPECT_EQ(row(2), padded("Page 1 line 23"));
  EXPECT_EQ(row(10), padded("Page 1 line 31"));
  goToPage("2");  // the separator after page 1 on row 2, page 2 from row 3
  ASSERT_TRUE(waitForRow(tmux_, 3, "Page 2 line 1"));
  EXPECT_EQ(row(2).substr(0, 79), std::string(79, '='));
  EXPECT_EQ(status(), padded("Page  2 of 10", 18));
  goToPage("1");
  ASSERT_TRUE(waitForRow(tmux_, 2, "Page 1 line 1"));
  EXPECT_EQ(status(), padded("Page  1 of 10", 18));
  goToPage("999");  // beyond the last page: the last screen
  ASSERT_TRUE(waitForRow(tmux_, 24, "Page 10 line 60"));
  EXPECT_EQ(row(2), padded("Page 10 line 38"));
  goToPage("-5");  // negative: the start
  ASSERT_TRUE(waitForRow(tmux_, 2, "Page 1 line 1"));
  goToPage("");  // blank: no move
  EXPECT_EQ(row(2), padded("Page 1 line 1"));
}

TEST_F(ViewerSearch, MatchOnTheFirstRowThenTheNextWithSpaceThenNoMatch) {
  tmux_.sendKeys({"NPage", "Down"});  // topLine 24: the match is on row 2
  ASSERT_TRUE(waitForRow(tmux_, 2, "Page 1 line 24"));
  const std::string before = tmux_.captureWithEscapes();
  search("needle");
  ASSERT_TRUE(waitForRow(tmux_, 3, "Page 1 line 24 has a NEEDLE"));
  Cells cells = tmux_.captureCells();
  EXPECT_EQ(cellAt(cells, 3, 22).background, 7);  // highlighted in 112: black on grey
  EXPECT_EQ(cellAt(cells, 3, 27).background, 7);
  EXPECT_EQ(cellAt(cells, 3, 20).background, 4);
  EXPECT_EQ(text(cells, 25, 2, 27), "SPACE BAR-Continue Search ");

  tmux_.sendKeys({"Space"});
  ASSERT_TRUE(waitForRow(tmux_, 3, "Page 4 line 7: needles"));
  cells = tmux_.captureCells();
  EXPECT_EQ(cellAt(cells, 3, 16).background, 7);
  EXPECT_EQ(status(), padded("Page  4 of 10", 18));

  tmux_.sendKeys({"Space"});
  ASSERT_TRUE(tmux_.waitForText("Search found no match.  Press Return."));
  EXPECT_EQ(tmux_.command({"display-message", "-p", "-t", "main", "#{cursor_flag}"}), "0\n");  // still hidden
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(tmux_.waitForNoText("Search found no match."));
  // Back where the last search began: the screen of the second match.
  EXPECT_EQ(row(3), padded("Page 4 line 7: needles and pins"));
  EXPECT_EQ(cellAt(tmux_.captureCells(), 3, 16).background, 4);
  EXPECT_EQ(row(25).substr(0, 10), "  F1-Page#");

  // A search from the first screen that finds nothing puts it back exactly.
  tmux_.sendKeys({"Home"});
  ASSERT_TRUE(waitForRow(tmux_, 2, "Page 1 line 1"));
  tmux_.sendKeys({"NPage", "Down"});
  ASSERT_TRUE(waitForRow(tmux_, 2, "Page 1 line 24"));
  search("haystack");
  ASSERT_TRUE(tmux_.waitForText("Search found no match.  Press Return."));
  tmux_.sendKeys({"x"});
  ASSERT_TRUE(tmux_.waitForNoText("Search found no match."));
  EXPECT_EQ(tmux_.captureWithEscapes(), before);
}

TEST(ViewerLongSearch, EscStopsTheWalk) {
  // Nearly a million lines, the only match on the very last one: Esc typed
  // right after Enter stops the walk long before it gets there.
  Tmux tmux;
  std::string text;
  const int lines = 8190 * 120;
  text.reserve(static_cast<std::size_t>(lines) * 50);
  for (int i = 1; i < lines; ++i) text += "Line " + std::to_string(i) + " of the long search test\n";
  text += "the needle at the very end\n";
  const std::string doc = buildDocument(tmux.directory(), "long", text, {"--lines-per-page", "120", "--start-in-pager"});
  ASSERT_TRUE(tmux.start({doc}));
  ASSERT_TRUE(tmux.waitForText("Page  1 of 8190"));
  tmux.sendKeys({"F3"});
  ASSERT_TRUE(tmux.waitForText("Text to Search For:"));
  tmux.sendLiteral("needle");
  tmux.sendKeys({"Enter", "Escape"});
  ASSERT_TRUE(tmux.waitForNoText("Searching...."));
  ASSERT_TRUE(tmux.waitForText("F1-Page#"));
  const TmuxRows rows = tmux.capture();
  EXPECT_EQ(rows.at(1).rfind("Line 1 of", 0), 0u);
  EXPECT_EQ(rows.at(0).find("Page  1 of 8190"), 62u);
  EXPECT_EQ(tmux.capture().at(24).find("no match"), std::string::npos);
  // The pager is still there and answers keys.
  tmux.sendKeys({"End"});
  EXPECT_TRUE(tmux.waitForText("the needle at the very end"));
}

}  // namespace
}  // namespace selfdoc::e2e
