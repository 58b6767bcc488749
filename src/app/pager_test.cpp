#include "app/pager.h"

#include <gtest/gtest.h>

#include "app/viewer_test_rig.h"
#include "support/scoped_env.h"

namespace selfdoc {
namespace {

DocumentTrailer pagerTrailer(int16_t linesPerPage) {
  DocumentTrailer t = rigTrailer(linesPerPage, "Pager Test");
  // The viewer opens in the pager instead of the menu, so shot(0) is the pager's first screen.
  t.startInPager = -1;
  return t;
}

// The pager over pages, with these keys pressed; the run ends when they are used up.
std::unique_ptr<ViewerRig> pagerRun(const DocumentTrailer& trailer, const std::vector<PageLines>& pages,
                                    std::initializer_list<KeyCode> keys) {
  auto rig = std::make_unique<ViewerRig>(trailer, pages);
  rig->keys.press(keys);
  rig->run();
  return rig;
}

std::string padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

TEST(PagerArithmetic, ClampKeepsTopLineOnTheDocument) {
  struct Case {
    int32_t topLine, topLimit, expected;
  };
  // A limit of 161 allows 160 at most. With -11 the upper clamp first yields -12 and the second
  // lower clamp lifts it to 1; a limit of 1 takes the same path through 0.
  const Case cases[] = {
      {1, 161, 1},      {0, 161, 1},     {-50, 161, 1},   {160, 161, 160}, {161, 161, 160},
      {9999, 161, 160}, {5, 2, 1},       {5, -11, 1},     {-3, -11, 1},    {1, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clampedTopLine(c.topLine, c.topLimit), c.expected) << c.topLine << " " << c.topLimit;
}

TEST(PagerArithmetic, StatusText) {
  EXPECT_EQ(statusText(7, 161), "Page  7 of 161   ");
  EXPECT_EQ(statusText(7, 161).size(), 17u);
  // Started at column 63, 17 characters end at column 79 and 19 reach one cell past column 80.
  EXPECT_EQ(statusText(100, 161).size(), 19u);
  EXPECT_EQ(statusText(8190, 8190), "Page  8190 of 8190   ");
}

TEST(PagerArithmetic, SeparatorLineBelongsToThePageAfterIt) {
  // Pages of 64 lines take 65 numbers: 130 / 65 = 2 makes page 3, while 129 / 65 = 1 makes page 2.
  EXPECT_EQ(pageOfLine(130, 64), 3);
  EXPECT_EQ(pageOfLine(129, 64), 2);
  EXPECT_EQ(pageOfLine(61, 60), 2);
  EXPECT_EQ(pageOfLine(60, 60), 1);
}

TEST(PagerArithmetic, TextRowsAndMarkers) {
  std::string s81;
  // The characters differ from one another, so a shift by one cell cannot pass unnoticed.
  for (int i = 0; i < 81; ++i) s81 += static_cast<char>('!' + i);
  const std::string s80 = s81.substr(0, 80);
  const std::string sep(108, '=');

  std::string row = buildTextRow(s81, 1);
  EXPECT_EQ(row.substr(0, 79), s81.substr(0, 79));
  EXPECT_EQ(static_cast<uint8_t>(row[79]), rightMarker);
  EXPECT_EQ(buildTextRow(s80, 1), s80);

  row = buildTextRow(s81, 2);
  EXPECT_EQ(static_cast<uint8_t>(row[0]), leftMarker);
  EXPECT_EQ(row.substr(1), s81.substr(2, 79));  // characters 3-81

  // At offset 28 the row reaches character 107 of 108 and needs a marker; at 30 it would reach
  // 109.
  row = buildTextRow(sep, 28);
  EXPECT_EQ(static_cast<uint8_t>(row[79]), rightMarker);
  row = buildTextRow(sep, 30);
  EXPECT_EQ(static_cast<uint8_t>(row[0]), leftMarker);
  EXPECT_EQ(row.substr(1, 78), std::string(78, '='));  // characters 31-108
  EXPECT_EQ(row[79], ' ');                             // no character 109, no marker

  EXPECT_EQ(buildTextRow("", 1), std::string(80, ' '));
  // The line ends before character 6, yet the left marker still tells that text was cut off.
  EXPECT_EQ(buildTextRow("abc", 5), padded(std::string(1, static_cast<char>(leftMarker))));
}

TEST(PagerArithmetic, ColourCycling) {
  EXPECT_EQ(nextForeground(0x1F), 0x10);  // foreground 15 -> 0, same background
  EXPECT_EQ(nextForeground(0x17), 0x18);
  EXPECT_EQ(nextForeground(0x9F), 0x90);  // blink and background stay
  EXPECT_EQ(nextBackground(0x7E), 0x0E);  // background 7 -> 0, same foreground
  EXPECT_EQ(nextBackground(0x1E), 0x2E);
  // 158 is 0x9E: the background part 9 goes to 10, which wraps to 0 and takes the blink bit with
  // it.
  EXPECT_EQ(nextBackground(158), 14);     // blink, background 1, foreground 14
  uint16_t a = 0x07;
  for (int i = 0; i < 16; ++i) a = nextForeground(a);
  EXPECT_EQ(a, 0x07);
  for (int i = 0; i < 8; ++i) a = nextBackground(a);
  EXPECT_EQ(a, 0x07);
}

TEST(Pager, FirstScreenTitleStatusRowsAndKeyHelp) {
  auto rig = pagerRun(pagerTrailer(60), numberedPages(3, 60), {});
  const ScreenShot& s = rig->shot(0);
  EXPECT_EQ(s.text(1, 1, 1), " ");
  // The title field is 35 characters wide and fills columns 2 to 36; the name takes 10 and blanks
  // the rest.
  EXPECT_EQ(s.text(1, 2, 36), "Pager Test" + std::string(25, ' '));
  EXPECT_EQ(s.text(1, 63, 80), padded("Page  1 of 3   ").substr(0, 18));
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(s.at(1, c).attribute, 112);
  for (int b = 1; b <= 23; ++b) EXPECT_EQ(s.text(b + 1), padded(numberedLine(1, b))) << b;
  EXPECT_EQ(s.at(2, 1).attribute, 0x1E);
  // The bar shows keyHelpText from column 2, so one more blank stands in front than in the
  // constant.
  EXPECT_EQ(s.text(25), padded("  F1-Page#   F2-Print Page   F3-Search   F/B-Colors                   ESC-Menu"));
  EXPECT_TRUE(s.cursorHidden());
}

TEST(Pager, TitleIsShownUntrimmed) {
  DocumentTrailer t = pagerTrailer(60);
  for (std::size_t i = 0; i < sizeof t.title; ++i) t.title[i] = static_cast<char>('a' + i % 26);
  // A zero byte ends the field, so the 34 letters fill columns 2 to 35 and the byte itself falls
  // on column 36.
  t.title[34] = '\0';
  auto rig = pagerRun(t, numberedPages(3, 60), {});
  EXPECT_EQ(rig->shot(0).text(1, 2, 35), std::string(t.title, 34));
  EXPECT_EQ(rig->shot(0).at(1, 36).character, 0);  // stored as is; shows blank
}

TEST(Pager, ScrollingKeys) {
  auto rig = pagerRun(pagerTrailer(60), numberedPages(3, 60),
                      {keyDown, keyPageDown, keyUp, keyPageUp, keyEnd, keyHome});
  EXPECT_EQ(rig->shot(1).text(2), padded(numberedLine(1, 2)));
  EXPECT_EQ(rig->shot(2).text(2), padded(numberedLine(1, 24)));
  EXPECT_EQ(rig->shot(3).text(2), padded(numberedLine(1, 23)));
  EXPECT_EQ(rig->shot(4).text(2), padded(numberedLine(1, 1)));
  // End: the last screen, whose row 24 is the last page's last line.
  EXPECT_EQ(rig->shot(5).text(24), padded(numberedLine(3, 60)));
  EXPECT_EQ(rig->shot(5).text(2), padded(numberedLine(3, 38)));
  EXPECT_EQ(rig->shot(5).text(1, 63, 79), "Page  3 of 3     ");
  EXPECT_EQ(rig->shot(6).text(2), padded(numberedLine(1, 1)));
}

TEST(Pager, NothingIsDrawnAtTheEdges) {
  // Up, PgUp and Home on the first screen; Down and PgDn on the last.
  auto rig = pagerRun(pagerTrailer(60), numberedPages(3, 60),
                      {keyUp, keyPageUp, keyHome, keyEnd, keyDown, keyPageDown, keyEnd});
  // Keys past an edge do change topLine, but the clamp brings it back to drawnTop before anything
  // is drawn: 160 + 22 = 182 becomes 160 again.
  EXPECT_EQ(rig->shot(1), rig->shot(0));
  EXPECT_EQ(rig->shot(3), rig->shot(0));
  EXPECT_EQ(rig->shot(5), rig->shot(4));
  EXPECT_EQ(rig->shot(7), rig->shot(4));
  EXPECT_EQ(rig->program.viewer.topLine, 160);
}

TEST(Pager, StatusOfLongDocumentsSpillsIntoRowTwoWhichTheRowsOverwrite) {
  DocumentTrailer t = pagerTrailer(60);
  t.pageSeparators = 0;
  auto rig = std::make_unique<ViewerRig>(t, numberedPages(161, 60));
  rig->keys.press(keyF1);
  rig->keys.type("7\r");
  rig->keys.press(keyF1);
  rig->keys.type("100\r");
  rig->run();
  // Four keys have been read by now, the second F1 included, and rows 1 to 3 still show page 7.
  const ScreenShot& seven = rig->shot(4);
  EXPECT_EQ(seven.text(1, 63, 80), "Page  7 of 161    ");
  EXPECT_EQ(seven.text(3), padded(numberedLine(7, 1)));
  EXPECT_EQ(seven.text(2), padded(""));  // the separator line after page 6
  const ScreenShot& hundred = rig->shot(8);
  EXPECT_EQ(hundred.text(1, 63, 80), "Page  100 of 161  ");
  EXPECT_EQ(hundred.at(2, 1).character, ' ');
  // The last of the 19 status characters lands on row 2, column 1 in the panel attribute 112;
  // finding 0x1E shows that the text row was drawn later.
  EXPECT_EQ(hundred.at(2, 1).attribute, 0x1E);  // the row, not the status
}

TEST(Pager, SeparatorLineOnTopShowsThePageAfterIt) {
  DocumentTrailer t = pagerTrailer(60);
  t.pageSeparators = -1;
  auto rig = std::make_unique<ViewerRig>(t, numberedPages(5, 60));
  for (int i = 0; i < 61; ++i) rig->keys.press(keyDown);  // topLine 62: page 2's first line
  rig->keys.press(keyUp);                                 // 61: the separator after page 1
  rig->run();
  const ScreenShot& s = rig->shot(62);
  EXPECT_EQ(rig->program.viewer.topLine, 61);
  EXPECT_EQ(s.text(1, 63, 76), "Page  2 of 5  ");
  // The separator is 108 characters long, so at offset 1 it is cut and column 80 holds the marker.
  EXPECT_EQ(s.text(2, 1, 79), std::string(79, '='));
  EXPECT_EQ(static_cast<uint8_t>(s.at(2, 80).character), rightMarker);
  EXPECT_EQ(rig->program.viewer.statusPage, 2);
}

std::vector<PageLines> markerPages() {
  std::string s81;
  for (int i = 0; i < 81; ++i) s81 += static_cast<char>('0' + i % 10);
  PageLines page = {s81, s81.substr(0, 80), "short"};
  for (int k = 4; k <= 20; ++k) page.push_back(numberedLine(1, k));
  return {page, numberedPages(2, 20)[1]};
}

TEST(Pager, SidewaysOffsetsAndMarkers) {
  DocumentTrailer t = pagerTrailer(20);
  t.pageSeparators = -1;  // line 21, the separator after page 1, is on row 22
  // Ten keys take the offset through 2, 30, 25, 20, 19, 18, 23, 24, 25 and 1.
  std::initializer_list<KeyCode> keys = {keyRight, keyCtrlRight, keyShiftTab, keyShiftTab, keyLeft, keyLeft,
                                         keyTab,   keyRight,     keyRight,    keyCtrlLeft};
  auto rig = pagerRun(t, markerPages(), keys);
  const uint8_t left = leftMarker, right = rightMarker;
  // Offset 1: the 81-character line is cut with a marker, the 80-character one fits.
  const ScreenShot& one = rig->shot(0);
  EXPECT_EQ(static_cast<uint8_t>(one.at(2, 80).character), right);
  EXPECT_EQ(one.text(2, 1, 79), markerPages()[0][0].substr(0, 79));
  EXPECT_EQ(one.text(3), markerPages()[0][1]);
  // Offset 2: « then characters 3-81.
  const ScreenShot& two = rig->shot(1);
  EXPECT_EQ(static_cast<uint8_t>(two.at(2, 1).character), left);
  EXPECT_EQ(two.text(2, 2, 80), markerPages()[0][0].substr(2, 79));
  EXPECT_EQ(static_cast<uint8_t>(two.at(4, 1).character), left);
  EXPECT_EQ(two.text(4, 2, 80), padded("ort").substr(0, 79));  // its character 2 is never shown
  // Offset 30: the 108 '=' separator fits without a right marker.
  const ScreenShot& thirty = rig->shot(2);
  EXPECT_EQ(thirty.text(22, 2, 79), std::string(78, '='));
  EXPECT_EQ(thirty.at(22, 80).character, ' ');
  // Shift+Tab: 25, then 20; Left: 19, 18; Tab: 23; Right 24, 25.
  EXPECT_EQ(rig->shot(3).text(22, 2, 79), std::string(78, '='));  // offset 25: cut again
  EXPECT_EQ(static_cast<uint8_t>(rig->shot(3).at(22, 80).character), right);
  EXPECT_EQ(rig->program.viewer.columnOffset, 1);  // Ctrl+Left
  EXPECT_EQ(rig->shot(10), one);
}

TEST(Pager, SidewaysLimits) {
  struct Case {
    std::vector<KeyCode> keys;
    int16_t expected;
  };
  const std::vector<Case> cases = {
      {{keyTab, keyTab, keyTab, keyTab, keyTab, keyRight, keyRight, keyTab}, 30},  // 26, 28 -> 30
      {{keyRight, keyRight, keyShiftTab}, 1},                                        // 3 -> 1
      {{keyTab, keyShiftTab}, 1},                                                    // 6 -> 1
      {{keyLeft}, 1},
      {{keyCtrlRight, keyRight}, 30},
      {{keyCtrlRight, keyShiftTab, keyShiftTab}, 20},
  };
  for (const Case& c : cases) {
    auto rig = std::make_unique<ViewerRig>(pagerTrailer(20), markerPages());
    for (KeyCode k : c.keys) rig->keys.press(k);
    rig->run();
    EXPECT_EQ(rig->program.viewer.columnOffset, c.expected);
  }
  // Tab from 28 gives 30; Right at 30 and Left at 1 draw nothing.
  auto rig = std::make_unique<ViewerRig>(pagerTrailer(20), markerPages());
  // The offsets run 30, 29, 28, 30, 30, 1, 1, so shots 5 and 7 must equal the ones before them.
  rig->keys.press({keyCtrlRight, keyLeft, keyLeft, keyTab, keyRight, keyCtrlLeft, keyLeft});
  rig->run();
  EXPECT_EQ(rig->shot(4), rig->shot(1));  // 30 after Tab from 28, as after Ctrl+Right
  EXPECT_EQ(rig->shot(5), rig->shot(4));
  EXPECT_EQ(rig->shot(7), rig->shot(6));
}

TEST(Pager, ColourKeysRedrawTheTextAreaOnly) {
  DocumentTrailer t = pagerTrailer(60);
  t.colourAttribute = 0x1F;
  // From 0x1F the keys give 0x10, 0x20, 0x30 and 0x31; either letter case works.
  auto rig = pagerRun(t, numberedPages(3, 60), {'F', 'b', 'B', 'f'});
  EXPECT_EQ(rig->shot(1).at(2, 1).attribute, 0x10);
  EXPECT_EQ(rig->shot(1).at(24, 80).attribute, 0x10);
  EXPECT_EQ(rig->shot(1).at(1, 1).attribute, 112);
  EXPECT_EQ(rig->shot(1).at(25, 1).attribute, 112);
  EXPECT_EQ(rig->shot(2).at(2, 1).attribute, 0x20);
  EXPECT_EQ(rig->shot(3).at(2, 1).attribute, 0x30);
  EXPECT_EQ(rig->shot(4).at(2, 1).attribute, 0x31);
  EXPECT_EQ(rig->program.viewer.viewAttribute, 0x31);
}

TEST(Pager, ColoursAndPlaceOutliveLeavingThePager) {
  auto rig = pagerRun(pagerTrailer(60), numberedPages(3, 60), {keyPageDown, 'F', 27, '1'});
  const ScreenShot& again = rig->shot(4);
  EXPECT_EQ(again.text(2), padded(numberedLine(1, 23)));
  EXPECT_EQ(again.at(2, 1).attribute, 0x1F);
}

TEST(Pager, KeyHelpLabels) {
  struct Case {
    int16_t print, resident;
    const char* bar;
  };
  const Case cases[] = {
      {-1, 0, "  F1-Page#   F2-Print Page   F3-Search   F/B-Colors                   ESC-Menu"},
      {0, 0, "  F1-Page#                   F3-Search   F/B-Colors                   ESC-Menu"},
      {-1, -1, "  F1-Page#   F2-Print Page   F3-Search   F/B-Colors   F10-Exit TSR    ESC-Menu"},
      {0, -1, "  F1-Page#                   F3-Search   F/B-Colors   F10-Exit TSR    ESC-Menu"},
  };
  for (const Case& c : cases) {
    DocumentTrailer t = pagerTrailer(60);
    t.printAllowed = c.print;
    ViewerRig rig(t, numberedPages(3, 60));
    // The resident copy's pop-up: the screen it reopens is the pager.
    rig.program.viewer.residentFlag = c.resident;
    rig.program.viewer.inPager = -1;
    rig.run();
    EXPECT_EQ(rig.shot(0).text(25), padded(c.bar)) << c.print << " " << c.resident;
  }
  EXPECT_EQ(keyHelpText.size(), 77u);
}

TEST(Pager, F10EndsOnlyTheResidentPopUp) {
  ViewerRig plain(pagerTrailer(60), numberedPages(3, 60));
  plain.keys.press({keyF10, keyPageDown});
  plain.run();
  EXPECT_EQ(plain.shot(2).text(2), padded(numberedLine(1, 23)));

  ViewerRig popUp(pagerTrailer(60), numberedPages(3, 60));
  popUp.program.viewer.residentFlag = -1;
  popUp.program.viewer.inPager = -1;
  popUp.keys.press({keyF10, keyPageDown});
  EXPECT_EQ(popUp.run(), 0);
  EXPECT_EQ(popUp.keys.shots.size(), 1u);
  // The page down was left unread because F10 had already ended the run.
  EXPECT_EQ(popUp.keys.remaining(), 1u);
}

TEST(Pager, EscEndsTheProgramWhenTheMenuHasNothingToOffer) {
  DocumentTrailer t = pagerTrailer(60);
  t.printAllowed = 0;
  t.residentAllowed = 0;
  t.startInPager = 0;
  ViewerRig rig(t, numberedPages(3, 60));
  rig.keys.press({keyF2, 27, '1'});
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.keys.shots.size(), 2u);
  // In the menu F2 would bring the notice, so equal shots also tell that the run opened in the
  // pager although startInPager is 0.
  EXPECT_EQ(rig.shot(1), rig.shot(0));  // F2 did nothing
  EXPECT_EQ(rig.keys.remaining(), 1u);
}

TEST(Pager, PrintKeyPrintsTheStatusPageAndRedrawsAfterwards) {
  TempDir out;
  const std::string printed = out.file("printer");
  DocumentTrailer t = pagerTrailer(60);
  t.pageSeparators = -1;
  std::unique_ptr<ViewerRig> rig;
  {
    // The variable is set for the inner block only, so the whole run must happen inside it; the
    // rig is declared outside to keep its shots.
    const ScopedEnv command("SELFDOC_PRINT_COMMAND", "tee " + printed);
    rig = pagerRun(t, numberedPages(3, 60), {keyPageDown, keyPageDown, keyPageDown, keyF2});
  }
  // topLine 67 is on page 2: that page goes to the printer, and the pager
  // then shows its own lines again.
  const ScreenShot& after = rig->shot(4);
  EXPECT_EQ(after.text(2), padded(numberedLine(2, 6)));
  EXPECT_EQ(after.text(1, 63, 74), "Page  2 of 3");
  EXPECT_EQ(after.text(25, 3, 10), "F1-Page#");
  const std::string bytes = readFile(printed);
  EXPECT_NE(bytes.find(numberedLine(2, 1)), std::string::npos);
  EXPECT_NE(bytes.find(numberedLine(2, 60)), std::string::npos);
  EXPECT_EQ(bytes.find(numberedLine(1, 60)), std::string::npos);
}

// Documents outside the usual bounds: fewer than 24 lines, or fewer than 20
// lines per page.
TEST(PagerSmallDocuments, OnePageOfFiveLines) {
  DocumentTrailer t = pagerTrailer(5);
  t.pageSeparators = -1;
  auto rig = pagerRun(t, numberedPages(1, 5), {keyEnd, keyDown, keyPageDown, keyHome});
  const ScreenShot& s = rig->shot(0);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(s.text(k + 1), padded(numberedLine(1, k)));
  // The separator after the last page and everything past it: blank rows.
  for (int row = 7; row <= 24; ++row) EXPECT_EQ(s.text(row), std::string(80, ' ')) << row;
  EXPECT_EQ(s.text(1, 63, 78), "Page  1 of 1    ");
  // None of the four keys can move the view: the highest top line would lie below 1, and the clamp
  // returns 1 each time.
  for (std::size_t k = 1; k <= 4; ++k) EXPECT_EQ(rig->shot(k), s) << k;
  EXPECT_EQ(rig->program.viewer.topLine, 1);
}

TEST(PagerSmallDocuments, ShortPagesShowEveryLineAcrossWindows) {
  DocumentTrailer t = pagerTrailer(4);
  t.pageSeparators = -1;
  auto rig = pagerRun(t, numberedPages(12, 4), {keyDown, keyEnd});
  // 23 rows span more than the two pages the window holds: still every line
  // in its place, separators between the pages.
  for (const ScreenShot* s : {&rig->shot(0), &rig->shot(1), &rig->shot(2)}) {
    // Twelve pages of 4 + 1 lines make 60; the last text line is 59, and 23 rows ending there
    // start at 37.
    const int32_t top = s == &rig->shot(0) ? 1 : s == &rig->shot(1) ? 2 : 60 - 23;
    for (int b = 1; b <= 23; ++b) {
      const int32_t line = top + b - 1;
      const int page = static_cast<int>(line / 5 + 1), k = static_cast<int>(line % 5);
      const std::string expected = k == 0 ? std::string(80, '=') : padded(numberedLine(page, k));
      // Column 80 of a separator holds the right marker, so 79 cells are compared there.
      EXPECT_EQ(s->text(b + 1, 1, 80).substr(0, k == 0 ? 79 : 80), expected.substr(0, k == 0 ? 79 : 80))
          << "top " << top << " row " << b + 1;
    }
  }
  EXPECT_EQ(rig->shot(2).text(24), padded(numberedLine(12, 4)));
}

TEST(PagerSmallDocuments, TwoPagesOfTenLines) {
  // 22 lines: topLimit 0, so the clamp alone would leave topLine at -1.
  auto rig = pagerRun(pagerTrailer(10), numberedPages(2, 10), {keyEnd, keyPageDown});
  const ScreenShot& s = rig->shot(0);
  EXPECT_EQ(s.text(2), padded(numberedLine(1, 1)));
  EXPECT_EQ(s.text(12), padded(""));  // separator, off
  EXPECT_EQ(s.text(13), padded(numberedLine(2, 1)));
  EXPECT_EQ(s.text(22), padded(numberedLine(2, 10)));
  EXPECT_EQ(s.text(23), padded(""));
  EXPECT_EQ(rig->shot(1), s);
  EXPECT_EQ(rig->program.viewer.topLine, 1);
}

TEST(PagerSmallDocuments, PagerLineNeverReadsOutsideTheDocument) {
  ViewerRig rig(pagerTrailer(5), numberedPages(2, 5));
  rig.run();
  Program& p = rig.program;
  EXPECT_EQ(pagerLine(p, -1), "");
  EXPECT_EQ(pagerLine(p, 0), "");
  EXPECT_EQ(pagerLine(p, 1), numberedLine(1, 1));
  EXPECT_EQ(pagerLine(p, 6), "");  // the separator between the pages, off
  EXPECT_EQ(pagerLine(p, 11), numberedLine(2, 5));
  EXPECT_EQ(pagerLine(p, 12), "");  // the separator after the last page
  EXPECT_EQ(pagerLine(p, 13), "");
  // Reading inside again after the lines outside shows that these did not upset the window.
  EXPECT_EQ(pagerLine(p, 10), numberedLine(2, 4));
  EXPECT_EQ(pagerLine(p, 1 << 30), "");
  // Two pages of 5 + 1 lines make 12, and the final separator is not text, which leaves 11.
  EXPECT_EQ(lastTextLine(p.document.trailer), 11);
}

}  // namespace
}  // namespace selfdoc
