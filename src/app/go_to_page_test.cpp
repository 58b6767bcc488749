#include "app/go_to_page.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "app/viewer_test_rig.h"

namespace selfdoc {
namespace {

std::string padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

// Pages of 60 lines; the pager scrolled down one screen (topLine 23), then
// F1 with the typed keys.
std::unique_ptr<ViewerRig> goTo(int pages, std::string_view typed, KeyCode end = 13) {
  DocumentTrailer t = rigTrailer(60);
  t.startInPager = -1;
  t.pageSeparators = -1;
  auto rig = std::make_unique<ViewerRig>(t, numberedPages(pages, 60));
  rig->keys.press({keyPageDown, keyF1});
  rig->keys.type(typed);
  rig->keys.press(end);
  rig->run();
  return rig;
}

TEST(GoToPage, PromptBoxLayout) {
  auto rig = goTo(10, "");
  const ScreenShot& box = rig->shot(2);  // waiting for the first key of the field
  EXPECT_EQ(box.at(9, 15).character, 0xDA);
  EXPECT_EQ(box.at(11, 65).character, 0xD9);
  EXPECT_EQ(box.text(10, 16, 36), "  Enter Page Number: ");
  EXPECT_EQ(box.text(10, 37, 39), "   ");
  EXPECT_EQ(box.text(10, 40, 64), std::string(25, ' '));
  for (int row = 9; row <= 11; ++row)
    for (int c = 15; c <= 65; ++c) EXPECT_EQ(box.at(row, c).attribute, 112);
  EXPECT_EQ(box.cursorRow(), 10);
  EXPECT_EQ(box.cursorColumn(), 37);
  EXPECT_FALSE(box.cursorHidden());
}

TEST(GoToPage, TableOfOutcomes) {
  struct Case {
    const char* typed;
    KeyCode end;
    int32_t topLine;     // after the pager's clamp
    const char* row2;    // what row 2 shows then
  };
  // 10 pages of 60 lines: topLimit 588, the last screen starts at 587.
  const Case cases[] = {
      {"", 13, 23, "P1 L23"},           // blank: unchanged
      {"0", 13, 23, "P1 L23"},
      {"ab", 13, 23, "P1 L23"},         // no digits
      {"1", 13, 1, "P1 L1"},            // 0, clamped to 1
      {"2", 13, 61, "="},               // the separator after page 1
      {"7", 13, 366, "="},
      {"7", 27, 366, "="},              // Esc ends the field like Enter
      {"1 2", 13, 587, "P10 L38"},      // read as 12: past the last page
      {"-5", 13, 1, "P1 L1"},
      {"999", 13, 587, "P10 L38"},      // beyond pageCount: the last screen
      {"10", 13, 549, "="},             // the last page from row 3
  };
  for (const Case& c : cases) {
    auto rig = goTo(10, c.typed, c.end);
    const std::size_t keys = 3 + std::string_view(c.typed).size();
    const ScreenShot& s = rig->shot(keys);
    EXPECT_EQ(rig->program.viewer.topLine, c.topLine) << c.typed;
    const std::string row2 = c.row2;
    if (row2 == "=") {
      EXPECT_EQ(s.text(2, 1, 79), std::string(79, '=')) << c.typed;
      const int page = static_cast<int>(c.topLine / 61 + 1);
      EXPECT_EQ(s.text(3), padded(numberedLine(page, 1))) << c.typed;
      EXPECT_EQ(s.text(1, 63, 63 + 5 + static_cast<int>(std::to_string(page).size())),
                "Page  " + std::to_string(page)) << c.typed;
    } else {
      EXPECT_EQ(s.text(2), padded(row2)) << c.typed;
    }
    // The box is gone: rows 9-11 are text rows again.
    EXPECT_EQ(s.at(9, 15).attribute, 0x1E) << c.typed;
    EXPECT_EQ(s.at(10, 17).attribute, 0x1E) << c.typed;
    EXPECT_TRUE(s.cursorHidden()) << c.typed;
  }
}

TEST(GoToPage, LargeDocuments) {
  // 999 in 161 pages of 64 lines: the last screen. 600 of 700: page 600.
  for (auto [pages, typed, topLine] : {std::tuple{161, "999", 161 * 65 - 23}, std::tuple{700, "600", 599 * 65}}) {
    DocumentTrailer t = rigTrailer(64);
    t.startInPager = -1;
    ViewerRig rig(t, numberedPages(pages, 64));
    rig.keys.press(keyF1);
    rig.keys.type(typed);
    rig.keys.press(13);
    rig.run();
    EXPECT_EQ(rig.program.viewer.topLine, topLine) << typed;
    EXPECT_EQ(rig.program.viewer.statusPage, topLine / 65 + 1) << typed;
  }
}

TEST(GoToPage, TheFieldIsAsWideAsThePageCountNeeds) {
  // 8190 pages of 22 lines: page p starts at (p - 1) x 23 and the last page
  // fills the last screen, so every page can be put at the top.
  DocumentTrailer t = rigTrailer(22);
  t.startInPager = -1;
  const std::vector<PageLines> pages = numberedPages(maxPageCount, 22);
  for (auto [typed, page] : {std::pair{"8190", 8190}, std::pair{"1000", 1000}, std::pair{"999", 999}}) {
    ViewerRig rig(t, pages);
    rig.keys.press(keyF1);
    rig.keys.type(typed);
    rig.keys.press(13);
    rig.run();
    const ScreenShot& box = rig.shot(1);  // waiting for the first key of the field
    EXPECT_EQ(box.text(10, 16, 36), "  Enter Page Number: ");
    EXPECT_EQ(box.text(10, 37, 64), std::string(28, ' ')) << "a field of four, then the box";
    std::string field = typed;
    field.resize(4, ' ');
    EXPECT_EQ(rig.shot(1 + std::string_view(typed).size()).text(10, 37, 40), field) << "every character typed";
    EXPECT_EQ(rig.program.viewer.topLine, (page - 1) * 23) << typed;
    EXPECT_EQ(rig.program.viewer.statusPage, page) << typed;
  }
}

}  // namespace
}  // namespace selfdoc
