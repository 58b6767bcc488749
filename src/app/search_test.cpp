#include "app/search.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "../../fuzz/byte_at_a_time.h"
#include "app/viewer_test_rig.h"

namespace selfdoc {
namespace {

std::string padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

struct Put {
  int page, line;
  std::string text;
};

std::vector<PageLines> pagesWith(int pageCount, int linesPerPage, std::initializer_list<Put> puts) {
  std::vector<PageLines> pages = numberedPages(pageCount, linesPerPage);
  for (const Put& p : puts) pages[static_cast<std::size_t>(p.page - 1)][static_cast<std::size_t>(p.line - 1)] = p.text;
  return pages;
}

DocumentTrailer searchTrailer(int16_t linesPerPage) {
  DocumentTrailer t = rigTrailer(linesPerPage, "Search Test");
  t.startInPager = -1;
  return t;
}

// Keys before the search, F3, the text, Enter.
void searchFor(ViewerRig& rig, std::string_view text) {
  rig.keys.press(keyF3);
  rig.keys.type(text);
  rig.keys.press(13);
}

TEST(SearchText, NormalizedAsKept) {
  EXPECT_EQ(normalizedSearchText("needle   "), "NEEDLE");
  EXPECT_EQ(normalizedSearchText("  Two words "), "  TWO WORDS");
  EXPECT_EQ(normalizedSearchText(std::string("ab\0\0 ", 5)), "AB");
  EXPECT_EQ(normalizedSearchText("caf\x82 \x84"), "CAF\x82 \x84");  // accented bytes unchanged
  EXPECT_EQ(normalizedSearchText("     "), "");
  EXPECT_EQ(normalizedSearchText("[a-z]{}"), "[A-Z]{}");
}

TEST(SearchText, FindIsCaseBlindForAToZOnly) {
  struct Case {
    const char* line;
    const char* text;
    int32_t column;
  };
  const Case cases[] = {
      {"a needle here", "NEEDLE", 3},      {"NeEdLe", "NEEDLE", 1},       {"xxneedl", "NEEDLE", 0},
      {"caf\x82 CAF\x82", "CAF\x82", 1},   {"CAF\x90", "CAF\x82", 0},     {"caf\x90", "CAF\x90", 1},
      {"concat a cat", " CAT", 9},         {"cat", " CAT", 0},            {"====", "==", 1},
      {"", "A", 0},                        {"abcabd", "ABD", 4},          {"aaab", "AAB", 2},
      {"{[]}", "{[]}", 1},                 {"\xE1\xC1", "\xC1", 2},        {"end", "END", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(findUpperCase(c.line, c.text), c.column) << c.line << " / " << c.text;
}

TEST(SearchText, FindEqualsTheByteAtATimeScanOnEveryInput) {
  // Lines of letters in both cases, the bytes that differ from a letter in
  // bit 5 only (@ and `, [ and {, \xC1 and \xE1) and any other byte; keys
  // cut from the line (so that they match, at every place and length) or
  // made up, normalized as the prompt does or not.
  const std::string alphabet = std::string("aAbBzZ@`[{ \xC1\xE1", 13) + '\0';
  std::mt19937 rng(1919);
  for (int i = 0; i < 40000; ++i) {
    std::string line(rng() % 120, ' ');
    for (char& c : line) {
      c = rng() % 8 == 0 ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
    }
    std::string key;
    if (!line.empty() && i % 2 == 0) {
      const std::size_t from = rng() % line.size();
      key = line.substr(from, 1 + rng() % 25);
    } else {
      key.resize(1 + rng() % 4);
      for (char& c : key) c = alphabet[rng() % alphabet.size()];
    }
    if (i % 3 != 0) key = normalizedSearchText(key);
    // The line in a heap block of its own size: a read past it fails.
    auto exact = std::make_unique<char[]>(line.size() + 1);
    std::copy(line.begin(), line.end(), exact.get());
    const std::string_view text(exact.get(), line.size());
    const int32_t expected = fuzz::byteFindUpperCase(text, key);
    ASSERT_EQ(findUpperCase(text, key), expected) << i;
    ASSERT_EQ(findUpperCaseBytewise(text, key), expected) << i << ", byte at a time";
  }
}

TEST(SearchHighlight, StaysInsideTheVisiblePartOfItsRow) {
  struct Case {
    int32_t length, column, match;
    int16_t offset;
    int16_t screenColumn;
    int32_t first, count;
  };
  const Case cases[] = {
      {40, 10, 5, 1, 10, 10, 5},   // unscrolled: at matchColumn
      {100, 78, 5, 1, 78, 78, 2},  // ends under the right marker: cut before it
      {80, 78, 3, 1, 78, 78, 3},   // fits exactly, no marker
      {100, 85, 4, 1, 0, 0, 0},    // beyond column 80: not drawn
      {40, 10, 5, 5, 6, 10, 5},    // scrolled by 4: five columns further left
      {40, 3, 5, 5, 2, 6, 2},      // starts under the left marker: the visible rest
      {40, 2, 3, 5, 0, 0, 0},      // wholly hidden on the left
      {120, 100, 8, 30, 71, 100, 8},
      {120, 105, 8, 30, 76, 105, 4},
  };
  for (const Case& c : cases) {
    const HighlightSpan span = visibleHighlight(c.length, c.column, c.match, c.offset);
    EXPECT_EQ(span.count, c.count) << c.column << " at offset " << c.offset;
    if (c.count == 0) continue;
    EXPECT_EQ(span.column, c.screenColumn) << c.column << " at offset " << c.offset;
    EXPECT_EQ(span.first, c.first) << c.column << " at offset " << c.offset;
    EXPECT_GE(span.column, 1);
    EXPECT_LE(span.column + span.count - 1, 80);
  }
}

TEST(Search, MatchOnTheFirstRowMovesToRowThree) {
  ViewerRig rig(searchTrailer(60), pagesWith(3, 60, {{1, 23, "the Needle is here"}}));
  rig.keys.press(keyPageDown);  // topLine 23: the match is on row 2
  searchFor(rig, "needle");
  rig.run();
  const std::size_t after = 2 + 6 + 1;  // PgDn, F3, six letters, Enter
  const ScreenShot& prompt = rig.shot(2);
  EXPECT_EQ(prompt.text(10, 17, 35), "Text to Search For:");
  EXPECT_EQ(prompt.text(10, 37, 61), std::string(25, ' '));
  const ScreenShot& s = rig.shot(after);
  EXPECT_EQ(rig.program.viewer.topLine, 22);
  EXPECT_EQ(s.text(3), padded("the Needle is here"));
  EXPECT_EQ(s.text(3, 5, 10), "Needle");  // in the document's own case
  for (int c = 5; c <= 10; ++c) EXPECT_EQ(s.at(3, c).attribute, 112) << c;
  EXPECT_EQ(s.at(3, 4).attribute, 0x1E);
  EXPECT_EQ(s.at(3, 11).attribute, 0x1E);
  EXPECT_EQ(s.text(25), padded(" SPACE BAR-Continue Search   F3-Search   F/B-Colors                   ESC-Menu"));
  // The hint goes with the next key; the highlight with the next redraw.
  EXPECT_EQ(rig.program.search.searchText, "NEEDLE");
  EXPECT_EQ(rig.program.search.resumeLine, 24);
}

TEST(Search, HintGoesWithTheNextKeyAndHighlightWithTheNextRedraw) {
  ViewerRig rig(searchTrailer(60), pagesWith(3, 60, {{1, 10, "needle"}}));
  searchFor(rig, "needle");
  rig.keys.press({'x', keyDown});
  rig.run();
  const ScreenShot& match = rig.shot(8);
  const ScreenShot& afterKey = rig.shot(9);
  const ScreenShot& afterDown = rig.shot(10);
  EXPECT_EQ(match.at(3, 1).attribute, 112);
  EXPECT_EQ(afterKey.text(25, 3, 10), "F1-Page#");
  EXPECT_EQ(afterKey.at(3, 1).attribute, 112);  // no redraw yet
  EXPECT_EQ(afterDown.at(2, 1).attribute, 0x1E);
  EXPECT_EQ(afterDown.text(2), padded("needle"));
}

TEST(Search, MatchOnLineOneStaysOnRowTwo) {
  ViewerRig rig(searchTrailer(60), pagesWith(3, 60, {{1, 1, "needle first"}}));
  searchFor(rig, "NEEDLE");
  rig.run();
  const ScreenShot& s = rig.shot(8);
  EXPECT_EQ(rig.program.viewer.topLine, 1);
  EXPECT_EQ(s.at(2, 1).attribute, 112);
  EXPECT_EQ(s.at(2, 6).attribute, 112);
  EXPECT_EQ(s.at(2, 7).attribute, 0x1E);
}

TEST(Search, MatchOnTheLastScreenIsHighlightedOnItsOwnRow) {
  ViewerRig rig(searchTrailer(60), pagesWith(3, 60, {{3, 59, "xx needle"}}));
  searchFor(rig, "needle");
  rig.run();
  const ScreenShot& s = rig.shot(8);
  EXPECT_EQ(rig.program.viewer.topLine, 160);
  EXPECT_EQ(s.text(23), padded("xx needle"));
  EXPECT_EQ(s.at(23, 4).attribute, 112);
  EXPECT_EQ(s.at(24, 4).attribute, 0x1E);
}

TEST(Search, HighlightIsWhiteOnALightBackground) {
  DocumentTrailer t = searchTrailer(60);
  t.colourAttribute = 0x70;  // above 111
  ViewerRig rig(t, pagesWith(3, 60, {{1, 5, "needle"}}));
  searchFor(rig, "needle");
  rig.run();
  EXPECT_EQ(rig.shot(8).at(3, 1).attribute, 15);
  EXPECT_EQ(rig.shot(8).at(3, 7).attribute, 0x70);
}

TEST(Search, SpaceFindsTheNextMatchThenReportsNoMatchAndRestores) {
  ViewerRig rig(searchTrailer(60), pagesWith(3, 60, {{1, 30, "one needle"}, {2, 50, "two NEEDLES"}}));
  searchFor(rig, "needle");
  rig.keys.press({' ', ' ', 13, ' '});
  rig.run();
  const ScreenShot& first = rig.shot(8);
  EXPECT_EQ(first.text(3), padded("one needle"));
  const ScreenShot& second = rig.shot(9);
  EXPECT_EQ(second.text(3), padded("two NEEDLES"));
  EXPECT_EQ(second.at(3, 5).attribute, 112);
  // The third search finds nothing: the message, then the second match's
  // screen again (without its highlight), and the search starts afresh.
  const ScreenShot& none = rig.shot(10);
  EXPECT_EQ(none.text(25), padded(" Search found no match.  Press Return."));
  EXPECT_EQ(none.cursorRow(), 25);
  EXPECT_EQ(none.cursorColumn(), 40);
  const ScreenShot& restored = rig.shot(11);
  EXPECT_EQ(restored.text(3), padded("two NEEDLES"));
  EXPECT_EQ(restored.at(3, 5).attribute, 0x1E);
  EXPECT_EQ(restored.text(1), second.text(1));
  EXPECT_EQ(restored.text(25, 3, 10), "F1-Page#");
  // The space bar then searches from that screen's top line: the second match again.
  EXPECT_EQ(rig.shot(12).text(3), padded("two NEEDLES"));
  EXPECT_EQ(rig.shot(12).at(3, 5).attribute, 112);
}

// A display one row short shows row 24 in place of row 25 while row 25 is
// spare: the key help may give way, a message or the hint may not.
TEST(Search, MessageBarIsSpareOnlyWhileItHoldsThePlainKeyHelp) {
  ViewerRig rig(searchTrailer(60), pagesWith(3, 60, {{1, 30, "one needle"}}));
  searchFor(rig, "needle");
  rig.keys.press({' ', 13, 'x'});
  rig.run();
  EXPECT_TRUE(rig.shot(0).messageBarSpare);   // the pager
  EXPECT_TRUE(rig.shot(1).messageBarSpare);   // the prompt box, the key help below it
  EXPECT_FALSE(rig.shot(8).messageBarSpare);  // the match, with the hint
  const ScreenShot& none = rig.shot(9);
  ASSERT_EQ(none.text(25), padded(" Search found no match.  Press Return."));
  EXPECT_FALSE(none.messageBarSpare);
  EXPECT_TRUE(rig.shot(10).messageBarSpare);  // back to the key help
}

TEST(Search, NoMatchPutsTheScreenBackAsItWas) {
  ViewerRig rig(searchTrailer(60), numberedPages(20, 60));
  rig.keys.press({keyPageDown, keyDown});
  searchFor(rig, "absent");
  rig.run();
  const ScreenShot& before = rig.shot(2);
  const ScreenShot& none = rig.shot(10);
  EXPECT_EQ(none.text(25), padded(" Search found no match.  Press Return."));
  const ScreenShot& after = rig.shot(11);
  EXPECT_EQ(after.cells, before.cells);
  EXPECT_EQ(rig.program.viewer.topLine, 24);
  EXPECT_EQ(rig.program.search.resumeLine, 0);
  EXPECT_EQ(rig.program.search.searchOutcome, 0);
}

TEST(Search, EscDuringTheWalkStopsWithoutAMessage) {
  ViewerRig rig(searchTrailer(60), pagesWith(200, 60, {{150, 1, "needle"}}));
  rig.keys.press(keyPageDown);
  searchFor(rig, "needle");
  rig.keys.pressDuringRun(27);
  rig.run();
  const ScreenShot& before = rig.shot(1);
  const ScreenShot& after = rig.shot(9);
  EXPECT_EQ(after.cells, before.cells);
  EXPECT_EQ(rig.program.search.resumeLine, 0);
  EXPECT_EQ(rig.keys.polls(), 1);  // stopped at the first line it asked about
  // Fewer than all the pages were read.
  EXPECT_LT(rig.program.window.pagesLoaded, 10);
}

TEST(Search, OtherKeysDuringTheWalkAreTakenAndIgnored) {
  ViewerRig rig(searchTrailer(60), pagesWith(9, 60, {{8, 1, "needle"}}));
  searchFor(rig, "needle");
  rig.keys.pressDuringRun('q');
  rig.keys.pressDuringRun(keyDown);
  rig.run();
  EXPECT_EQ(rig.program.viewer.topLine, 7 * 61);
  EXPECT_EQ(rig.shot(8).text(3), padded("needle"));
}

TEST(Search, EscInTheLastWindowGivesNoMessage) {
  ViewerRig rig(searchTrailer(60), numberedPages(1, 60));
  searchFor(rig, "absent");
  rig.keys.pressDuringRun(27);
  rig.run();
  EXPECT_EQ(rig.shot(8).cells, rig.shot(0).cells);
  EXPECT_EQ(rig.shot(8).text(25, 3, 10), "F1-Page#");
}

TEST(Search, SpaceBeforeAnySearchDoesNothing) {
  ViewerRig rig(searchTrailer(60), numberedPages(3, 60));
  rig.keys.press(' ');
  rig.run();
  EXPECT_EQ(rig.shot(1), rig.shot(0));
  EXPECT_EQ(rig.keys.polls(), 0);
}

TEST(Search, BlankTextRunsNoSearchButRedraws) {
  ViewerRig rig(searchTrailer(60), numberedPages(3, 60));
  searchFor(rig, "   ");
  rig.run();
  EXPECT_EQ(rig.shot(5), rig.shot(0));
  EXPECT_EQ(rig.keys.polls(), 0);
  EXPECT_TRUE(rig.program.search.searchText.empty());
}

TEST(Search, PromptShowsTheLastTextAndEscStillSearches) {
  ViewerRig rig(searchTrailer(60), pagesWith(3, 60, {{1, 5, "needle"}, {2, 5, "NEEDLE haystack"}}));
  searchFor(rig, "needle");
  rig.keys.press(keyF3);
  rig.keys.press(27);  // Esc ends the field like Enter: the same text, from after the match
  rig.run();
  const ScreenShot& prompt = rig.shot(9);
  EXPECT_EQ(prompt.text(10, 37, 61), padded("NEEDLE").substr(0, 25));
  EXPECT_EQ(rig.shot(10).text(3), padded("NEEDLE haystack"));
}

TEST(Search, LeadingSpaceMatchesOnlyAfterASpace) {
  ViewerRig rig(searchTrailer(60), pagesWith(3, 60, {{1, 3, "concat"}, {1, 40, "a cat"}}));
  searchFor(rig, " cat");
  rig.run();
  EXPECT_EQ(rig.program.search.resumeLine, 41);
  EXPECT_EQ(rig.shot(6).at(3, 2).attribute, 112);
  EXPECT_EQ(rig.shot(6).at(3, 1).attribute, 0x1E);
}

TEST(Search, OnePageDocumentEndsAfterItsOnlyWindow) {
  ViewerRig rig(searchTrailer(60), pagesWith(1, 60, {{1, 3, "needle"}}));
  rig.keys.press(keyDown);
  rig.keys.press(keyDown);
  rig.keys.press(keyDown);  // topLine 4: below the only match, on line 3
  searchFor(rig, "needle");
  rig.run();
  EXPECT_EQ(rig.shot(11).text(25), padded(" Search found no match.  Press Return."));
  EXPECT_EQ(rig.program.viewer.topLine, 4);
}

TEST(Search, EqualsSignsMatchTheSeparatorInTheMiddleOfAWindow) {
  DocumentTrailer t = searchTrailer(60);
  t.pageSeparators = -1;
  ViewerRig rig(t, numberedPages(3, 60));
  searchFor(rig, "===");
  rig.run();
  EXPECT_EQ(rig.program.search.resumeLine, 62);  // after line 61, the separator after page 1
  EXPECT_EQ(rig.program.viewer.topLine, 60);
  EXPECT_EQ(rig.shot(5).at(3, 1).attribute, 112);
  EXPECT_EQ(rig.shot(5).at(3, 4).attribute, 0x1E);
}

TEST(Search, NoSeparatorAfterTheLastPageIsSearched) {
  DocumentTrailer t = searchTrailer(60);
  t.pageSeparators = -1;
  ViewerRig rig(t, numberedPages(1, 60));
  searchFor(rig, "=");
  rig.run();
  EXPECT_EQ(rig.shot(3).text(25), padded(" Search found no match.  Press Return."));
}

TEST(Search, WalkCrossesWindowBoundaries) {
  // Matches on the first and last lines of pages spread over many windows,
  // the last page included: each is found once, in order.
  std::vector<Put> puts;
  const int pages = 9;
  std::initializer_list<Put> list = {{1, 60, "m1"}, {2, 1, "m2"}, {3, 1, "m3"}, {4, 60, "m4"}, {5, 1, "m5"},
                                     {7, 30, "m6"}, {8, 60, "m7"}, {9, 1, "m8"}, {9, 60, "m9"}};
  ViewerRig rig(searchTrailer(60), pagesWith(pages, 60, list));
  searchFor(rig, "m");
  for (int i = 0; i < 9; ++i) rig.keys.press(' ');
  rig.run();
  int k = 0;
  for (const Put& p : list) {
    const ScreenShot& s = rig.shot(static_cast<std::size_t>(3 + k));
    const int32_t line = (p.page - 1) * 61 + p.line;
    const int32_t expectedTop = std::min(line - 1, 9 * 61 - 23);
    const int row = static_cast<int>(line - expectedTop + 2);
    EXPECT_EQ(s.text(row), padded(p.text)) << p.text;
    EXPECT_EQ(s.at(row, 1).attribute, 112) << p.text;
    ++k;
  }
  EXPECT_EQ(rig.shot(12).text(25), padded(" Search found no match.  Press Return."));
}

TEST(Search, ContinuesAfterTheLastMatchWhenScrolledOnPastIt) {
  // After the match on page 1, the user pages far ahead; the space bar goes
  // on right after the match, not from where the user is.
  ViewerRig rig(searchTrailer(60), pagesWith(30, 60, {{1, 5, "needle a"}, {1, 50, "needle b"}, {20, 1, "needle c"}}));
  searchFor(rig, "needle");
  for (int i = 0; i < 40; ++i) rig.keys.press(keyPageDown);
  rig.keys.press(' ');
  rig.run();
  EXPECT_EQ(rig.shot(8).text(3), padded("needle a"));
  const ScreenShot& next = rig.shot(49);
  EXPECT_EQ(next.text(3), padded("needle b"));
  EXPECT_EQ(next.at(3, 1).attribute, 112);
}

TEST(Search, ScrolledBackBeforeTheLastMatchGoesOnTwoPagesFurther) {
  ViewerRig rig(searchTrailer(60), pagesWith(9, 60, {{6, 5, "needle a"}, {8, 10, "needle b"}}));
  searchFor(rig, "needle");
  rig.keys.press(keyHome);
  rig.keys.press(' ');
  rig.run();
  EXPECT_EQ(rig.shot(8).text(3), padded("needle a"));
  // The window then holds pages 1 and 2, the resume line lies after it: the
  // walk goes on with pages 3 and 4 and finds the first match again.
  EXPECT_EQ(rig.shot(10).text(3), padded("needle a"));
}

TEST(Search, GoToPageKeepsTheResumeLine) {
  ViewerRig rig(searchTrailer(60), pagesWith(9, 60, {{2, 5, "needle a"}, {3, 10, "needle b"}}));
  searchFor(rig, "needle");
  rig.keys.press(keyF1);
  rig.keys.type("8");
  rig.keys.press(13);
  rig.keys.press(' ');
  rig.run();
  EXPECT_EQ(rig.shot(11).text(3), padded(numberedLine(8, 1)));
  EXPECT_EQ(rig.shot(12).text(3), padded("needle b"));
}

TEST(Search, HighlightFollowsTheSidewaysOffset) {
  ViewerRig rig(searchTrailer(60), pagesWith(3, 60, {{1, 5, "0123456789needle"}}));
  rig.keys.press({keyTab});  // offset 6: characters 7 on from column 2
  searchFor(rig, "needle");
  rig.run();
  const ScreenShot& s = rig.shot(9);
  EXPECT_EQ(s.text(3, 2, 11), "6789needle");
  for (int c = 6; c <= 11; ++c) EXPECT_EQ(s.at(3, c).attribute, 112) << c;
  EXPECT_EQ(s.at(3, 5).attribute, 0x1E);
  EXPECT_EQ(s.at(3, 12).attribute, 0x1E);
}

TEST(Search, SmallPagesAndShortDocuments) {
  DocumentTrailer t = searchTrailer(4);
  ViewerRig rig(t, pagesWith(15, 4, {{14, 2, "needle"}}));
  searchFor(rig, "needle");
  rig.run();
  // Line 67 of 74: on the last screen (top 52), row 17.
  EXPECT_EQ(rig.program.viewer.topLine, 52);
  EXPECT_EQ(rig.shot(8).text(17), padded("needle"));
  EXPECT_EQ(rig.shot(8).at(17, 1).attribute, 112);

  ViewerRig tiny(searchTrailer(3), pagesWith(2, 3, {{2, 3, "needle"}}));
  searchFor(tiny, "needle");
  tiny.run();
  EXPECT_EQ(tiny.program.viewer.topLine, 1);
  EXPECT_EQ(tiny.shot(8).text(8), padded("needle"));
  EXPECT_EQ(tiny.shot(8).at(8, 1).attribute, 112);
}

}  // namespace
}  // namespace selfdoc
