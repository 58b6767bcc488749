/*
 * Checks start-up and the activations that follow it by running the whole program on a ViewerRig.
 * A test scripts its keys first, since the run plays them back without pause; each wait for a key
 * stores a screen shot, so shot k is the screen that key k answered. Console output, beeps and the
 * final Program state are then compared. Two tests go on to call enterViewer on the same Program
 * with residentFlag set, which stands for a later pop-up and relies on the state the first run
 * left.
 */
#include "app/start_up.h"

#include <gtest/gtest.h>

#include "app/activation.h"
#include "app/viewer_test_rig.h"

namespace selfdoc {
namespace {

// What startUp writes first in each run, built from makeBannerText so that the output checks don't
// depend on the banner's wording.
std::string bannerLine() { return makeBannerText() + "\r\n"; }

TEST(BannerText, NamesTheProductAndVersionWithinOneLine) {
  const std::string banner = makeBannerText();
  EXPECT_LE(banner.size(), 80u);
  EXPECT_EQ(banner.substr(0, 7), "selfdoc");
  // Resident copies compare these first 16 characters, so the product name has to fall within
  // them.
  EXPECT_NE(banner.substr(0, 16).find("selfdoc"), std::string::npos);
  EXPECT_NE(banner.find("1.6"), std::string::npos);
  EXPECT_NE(banner.find("(c)"), std::string::npos);
}

TEST(TsrOption, FoundAnywhereInAnyCaseWithItsDigitRules) {
  struct Case {
    const char* tail;
    bool given;
    int16_t choice;
  };
  // "TSR 2" and "TS R:2" lack the unbroken "TSR:" and don't count as given. Digits 0 and 5 lie
  // just outside 1 to 4, so the option is given but the choice is 0.
  const Case cases[] = {
      {"", false, 0},        {"/tsr:3", true, 3}, {"xTSR:3y", true, 3}, {"TSR:1", true, 1},
      {"tsr:4", true, 4},    {"TSR:0", true, 0},  {"TSR:5", true, 0},   {"TSR:", true, 0},
      {"a TsR:2 b", true, 2}, {"TSR 2", false, 0}, {"TS R:2", false, 0}, {"TSR:x TSR:2", true, 0},
  };
  for (const Case& c : cases) {
    const TsrOption option = findTsrOption(c.tail);
    EXPECT_EQ(option.given, c.given) << c.tail;
    EXPECT_EQ(option.hotKeyChoice, c.choice) << c.tail;
  }
}

TEST(StartUp, NoTailWritesTheBannerAndShowsTheMenu) {
  ViewerRig rig(rigTrailer(60), numberedPages(3, 60));
  // At the menu '4' is Exit Program, so this one key ends the run and exactly one shot is taken.
  rig.keys.press('4');
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.dos.output, bannerLine());
  ASSERT_EQ(rig.keys.shots.size(), 1u);
  EXPECT_EQ(rig.shot(0).text(10, 28, 45), "1) - View Document");
  EXPECT_FALSE(rig.keys.exhausted);
}

TEST(StartUp, SetsTheHotKeyTableAndTheActivationValues) {
  ViewerRig rig(rigTrailer(60), numberedPages(3, 60));
  rig.keys.press('4');
  rig.run();
  const ViewerState& v = rig.program.viewer;
  EXPECT_STREQ(v.hotKeyTable[0].name, "Ctrl+Alt-D");
  EXPECT_EQ(v.hotKeyTable[0].hotKey, 0x0C20);
  EXPECT_STREQ(v.hotKeyTable[1].name, "Ctrl+Alt-V");
  EXPECT_EQ(v.hotKeyTable[1].hotKey, 0x0C2F);
  EXPECT_STREQ(v.hotKeyTable[2].name, "Ctrl+Alt-Tab");
  EXPECT_EQ(v.hotKeyTable[2].hotKey, 0x0C0F);
  EXPECT_STREQ(v.hotKeyTable[3].name, "Ctrl+Alt-BackSpace");
  EXPECT_EQ(v.hotKeyTable[3].hotKey, 0x0C0E);
  // Each page counts for its lines plus one: 3 * (60 + 1) - 22 = 161.
  EXPECT_EQ(v.topLimit, 161);
  EXPECT_EQ(v.columnOffset, 1);
  EXPECT_EQ(v.maxColumnOffset, 30);
  EXPECT_EQ(v.topLine, 1);
  EXPECT_EQ(v.hotKeyChoice, 0);
  EXPECT_EQ(rig.program.print.leftMargin, 5);  // printMargin, since it was 0
  EXPECT_EQ(rig.program.document.documentFileName, rig.path());
}

TEST(StartUp, LeftMarginAlreadySetIsKept) {
  ViewerRig rig(rigTrailer(60), numberedPages(3, 60));
  // The trailer's printMargin is 5, so 9 can only survive if start-up leaves a nonzero margin
  // alone.
  rig.program.print.leftMargin = 9;
  rig.keys.press('4');
  rig.run();
  EXPECT_EQ(rig.program.print.leftMargin, 9);
}

TEST(StartUp, TsrChoiceThatWouldInstallSaysResidentModeIsMissing) {
  for (const char* tail : {"/tsr:3", "xTSR:3y"}) {
    // No keys are scripted: a wait would still be answered with Esc, but it would leave a shot,
    // which the check for empty shots catches.
    ViewerRig rig(rigTrailer(60), numberedPages(3, 60), tail);
    const auto before = rig.display.cells();
    EXPECT_EQ(rig.run(), 0) << tail;
    EXPECT_EQ(rig.program.viewer.hotKeyChoice, 3) << tail;
    EXPECT_EQ(rig.dos.output, bannerLine() + std::string(residentUnavailableText) + "\r\n") << tail;
    EXPECT_EQ(rig.dos.output.find("TSR Installed"), std::string::npos);
    EXPECT_TRUE(rig.keys.shots.empty()) << "no screen was shown for " << tail;
    EXPECT_EQ(rig.display.cells(), before) << tail;
  }
}

TEST(StartUp, TsrWithoutAnInstallingDigitStartsNormally) {
  // All three give choice 0, which asks for no installation, so the run goes on to the menu as if
  // there were no option.
  for (const char* tail : {"TSR:0", "TSR:5", "TSR:"}) {
    ViewerRig rig(rigTrailer(60), numberedPages(3, 60), tail);
    rig.keys.press('4');
    EXPECT_EQ(rig.run(), 0) << tail;
    EXPECT_EQ(rig.dos.output, bannerLine()) << tail;
    ASSERT_EQ(rig.keys.shots.size(), 1u) << tail;
    EXPECT_EQ(rig.shot(0).text(16, 28, 44), "4) - Exit Program") << tail;
  }
}

TEST(StartUp, TsrRefusedWhenTheDocumentForbidsResidentMode) {
  // Only the first tail has a valid digit; the other two show that giving the option is enough to
  // be refused.
  for (const char* tail : {"TSR:2", "tsr:", "xxtsr:9"}) {
    DocumentTrailer t = rigTrailer(60);
    t.residentAllowed = 0;
    ViewerRig rig(t, numberedPages(3, 60), tail);
    EXPECT_EQ(rig.run(), 0) << tail;
    EXPECT_EQ(rig.dos.output, bannerLine() + "\r\nTSR option has been disabled.\r\n") << tail;
    EXPECT_TRUE(rig.keys.shots.empty()) << tail;
  }
}

TEST(StartUp, UnreadableTrailerGivesTheMessageAndOneKeyWait) {
  const std::string notADocument(300, 'x');
  ViewerRig rig(notADocument, "");
  // The prompt asks for Return, but any key will do; 'q' shows that.
  rig.keys.press('q');
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.dos.output, bannerLine() +
                                "Unable to open document.  File may have been modified.\r\n"
                                "Press Return ");
  ASSERT_EQ(rig.keys.shots.size(), 1u);  // the one key wait, nothing drawn
  EXPECT_EQ(rig.keys.remaining(), 0u);
  EXPECT_EQ(rig.display.beeps(), 2);
  EXPECT_EQ(rig.program.document.documentOpenFailed, -1);
}

TEST(StartUp, ShortOrMissingFilesFailTheSameWay) {
  ViewerRig shortFile(std::string(50, '\xEE'), "");
  EXPECT_EQ(shortFile.run(), 0);
  EXPECT_NE(shortFile.dos.output.find("Unable to open document."), std::string::npos);

  ViewerRig missing(rigTrailer(60), numberedPages(1, 60));
  // The rig's constructor has already written the file, so it is removed here, before run tries to
  // open it. With no keys scripted, the wait after the message gets the rig's Esc.
  std::remove(missing.path().c_str());
  EXPECT_EQ(missing.run(), 0);
  EXPECT_NE(missing.dos.output.find("Press Return "), std::string::npos);
}

TEST(StartUp, IndexThatCannotBeReadFailsTheOpen) {
  DocumentTrailer t = rigTrailer(60);
  t.pageCount = 5;
  // 1 << 20 is 1048576, while the image holds little more than a stub and the trailer, so the
  // failure comes from reading the index.
  t.indexPosition = 1 << 20;  // far past the end of the file
  const std::string bytes = buildRawDocumentImage("MZ", {}, {}, t);
  ViewerRig rig(bytes, "");
  rig.keys.press(13);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.dos.output, bannerLine() +
                                "Unable to open document.  File may have been modified.\r\n"
                                "Press Return ");
  EXPECT_EQ(rig.display.beeps(), 2);
}

TEST(StartUp, FirstScreenFollowsTheOptionWords) {
  struct Case {
    int16_t print, resident, startInPager;
    bool pager;
  };
  // The pager comes first when startInPager is set, or when printing and resident mode are both
  // off; either one still allowed brings up the menu.
  const Case cases[] = {
      {-1, -1, 0, false}, {0, -1, 0, false}, {-1, 0, 0, false},
      {0, 0, 0, true},    {-1, -1, -1, true}, {0, 0, -1, true},
  };
  for (const Case& c : cases) {
    DocumentTrailer t = rigTrailer(60);
    t.printAllowed = c.print;
    t.residentAllowed = c.resident;
    t.startInPager = c.startInPager;
    ViewerRig rig(t, numberedPages(3, 60));
    // Esc leaves the pager and the menu alike, so two of them end the run whichever screen comes
    // first.
    rig.keys.press(27);
    rig.keys.press(27);
    rig.run();
    ASSERT_GE(rig.keys.shots.size(), 1u);
    const bool pager = rig.shot(0).text(25, 3, 10) == "F1-Page#";
    EXPECT_EQ(pager, c.pager) << c.print << " " << c.resident << " " << c.startInPager;
  }
}

TEST(StartUp, TextAttributeFollowsTheAdapterClass) {
  for (int16_t adapter : {int16_t{1}, int16_t{2}, int16_t{3}, int16_t{7}}) {
    DocumentTrailer t = rigTrailer(60);
    // Starting in the pager makes shot 0 show document text, whose first line is on row 2.
    t.startInPager = -1;
    ViewerRig rig(t, numberedPages(3, 60));
    rig.display.setAdapterClass(adapter);
    rig.keys.press(27);
    rig.keys.press('4');
    rig.run();
    // rigTrailer sets 0x07 as the mono and 0x1E as the colour attribute; classes below 3 take the
    // mono one.
    const uint8_t expected = adapter < 3 ? 0x07 : 0x1E;
    EXPECT_EQ(rig.program.viewer.viewAttribute, expected) << adapter;
    EXPECT_EQ(rig.shot(0).at(2, 1).attribute, expected) << adapter;
  }
}

TEST(ExitViewer, PutsTheScreenAndCursorBackAsFound) {
  ViewerRig rig(rigTrailer(60), numberedPages(3, 60));
  // Letters repeat every 26 cells and attributes every 200, so a pair comes back only after 2600
  // cells, more than 25 rows of 80 hold. A cell put back in the wrong place therefore shows.
  for (int i = 0; i < screenCellCount; ++i)
    rig.display.setCell(i, ScreenCell{static_cast<uint8_t>('a' + i % 26), static_cast<uint8_t>(i % 200)});
  // The high byte is the row and the low byte the column, both from 0: row 11, column 6 in the
  // rig's 1-based terms.
  rig.display.setCursorPosition(0x0A05);
  rig.display.setCursorShape(0x0B0C);
  const auto before = rig.display.cells();
  // Opens the pager, moves a page down, then leaves the pager and the menu, so both screens have
  // drawn over the pattern.
  rig.keys.press({'1', keyPageDown, 27, 27});
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.display.cells(), before);
  EXPECT_EQ(rig.display.cursorPosition(), 0x0A05);
  EXPECT_EQ(rig.display.cursorShape(), 0x0B0C);
}

TEST(ViewerPopUp, ReopensTheScreenLeftAndTheMenuOffersRemoval) {
  ViewerRig rig(rigTrailer(60), numberedPages(3, 60));
  rig.keys.press({'1', keyPageDown, 27, '4'});
  rig.run();
  // A later activation of the resident copy: the same place, the menu it was left on.
  Program& p = rig.program;
  // With this flag set the menu's third entry becomes Remove TSR and F10 in the pager ends the
  // activation as a popDown.
  p.viewer.residentFlag = -1;
  rig.keys.press({'1', keyF10});
  const ActivationEnd end = enterViewer(p);
  EXPECT_EQ(end.kind, ActivationEnd::popDown);
  // The first run used four keys and so took shots 0 to 3; the pop-up's menu is shot 4 and its
  // pager shot 5.
  const std::size_t first = 4;
  EXPECT_EQ(rig.shot(first).text(14, 28, 42), "3) - Remove TSR");
  // Page Down had moved the top line from 1 to 23, and the pop-up opens there again.
  EXPECT_EQ(rig.shot(first + 1).text(2, 1, 6), "P1 L23");
  EXPECT_EQ(rig.shot(first + 1).text(25, 55, 66), "F10-Exit TSR");
}

TEST(ViewerPopUp, DocumentGoneOnlyBeepsTwiceAndPopsDown) {
  ViewerRig rig(rigTrailer(60), numberedPages(3, 60));
  // This run has to succeed first: it sets up the state that enterViewer works on, and the file
  // disappears only afterwards.
  rig.keys.press('4');
  rig.run();
  const std::string written = rig.dos.output;
  const int beeps = rig.display.beeps();
  const auto screen = rig.display.cells();
  std::remove(rig.path().c_str());
  rig.program.viewer.residentFlag = -1;
  const ActivationEnd end = enterViewer(rig.program);
  EXPECT_EQ(end.kind, ActivationEnd::popDown);
  EXPECT_EQ(rig.dos.output, written);  // nothing written, nothing awaited
  // The two beeps match a failed open at start-up, but here the message and the prompt are left
  // out.
  EXPECT_EQ(rig.display.beeps(), beeps + 2);
  EXPECT_EQ(rig.display.cells(), screen);
  EXPECT_EQ(rig.program.document.documentOpenFailed, -1);
}

TEST(StartUp, TwoProgramsLiveSideBySide) {
  ViewerRig first(rigTrailer(60), numberedPages(3, 60));
  ViewerRig second(rigTrailer(int16_t{30}, "Second"), numberedPages(9, 30));
  first.keys.press({'1', keyEnd, 27, '4'});
  second.keys.press({'1', keyPageDown, 27, '4'});
  first.run();
  second.run();
  // End stops one line short of the first program's limit of 161, at 160.
  EXPECT_EQ(first.program.viewer.topLine, 161 - 1);
  EXPECT_EQ(second.program.viewer.topLine, 23);
  // The second document has its own limit, 9 * 31 - 22 = 257, so a value shared between the two
  // programs would show here.
  EXPECT_EQ(second.program.viewer.topLimit, 9 * 31 - 22);
}

}  // namespace
}  // namespace selfdoc
