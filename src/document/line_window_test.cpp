/*
 * Builds small documents in a temporary file, opens them through the trailer and index readers,
 * and checks what refillWindow and loadPage leave in the window's slots. Most cases follow one
 * path: write the image, allocate the window for its page length, refill for a page, then compare
 * slots through windowSlot and the number of loads through pagesLoaded. The damaged-record cases
 * skip the refill and load one handmade record straight into the first half. The fixture's file,
 * window and services are shared by all steps of a test, so a step that must not profit from pages
 * held earlier has to invalidate or reallocate the window first.
 */
#include "document/line_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "services/faulty_services.h"
#include "support/host_services.h"
#include "support/document_fixture.h"
#include "support/temp_dir.h"

namespace selfdoc {
namespace {

// Names both page and line, as in "p3 l7", so that a line in the wrong slot or from the wrong page
// cannot compare equal.
std::string lineText(int page, int line) {
  return "p" + std::to_string(page) + " l" + std::to_string(line);
}

// Line k of page p ends up at index [p - 1][k - 1], since pages and lines count from 1 and the
// vectors from 0.
std::vector<PageLines> numberedPages(int pages, int lines) {
  std::vector<PageLines> out;
  for (int p = 1; p <= pages; ++p) {
    PageLines page;
    for (int k = 1; k <= lines; ++k) page.push_back(lineText(p, k));
    out.push_back(page);
  }
  return out;
}

class LineWindowTest : public ::testing::Test {
 protected:
  // Writes the document, opens it and reads its index, as an activation does.
  void openImage(const std::string& bytes) {
    // Some tests open several images in turn under the same path, so the previous document is
    // closed before its file is rewritten.
    dos.close(documentFileNumber);
    ASSERT_TRUE(writeFile(path, bytes));
    file.documentFileName = path;
    // The trailer is read before the index because it holds the page count and the index position.
    ASSERT_TRUE(readDocumentTrailer(file, dos));
    ASSERT_TRUE(readPageIndex(file, dos));
  }
  void openPages(int pages, int16_t lines, bool separators = false) {
    DocumentTrailer t = fixtureTrailer(lines);
    t.pageSeparators = separators ? -1 : 0;
    openImage(buildDocumentImage("MZ", t, numberedPages(pages, lines)).bytes);
    // Leaves both held pages at 0, so the first refill after this cannot reuse anything from an
    // earlier document.
    allocateWindow(window, lines);
  }
  // Refills for page n and returns how many pages that loaded.
  int32_t refillFor(int16_t n) {
    // pagesLoaded is a running total that neither allocateWindow nor invalidateWindow resets, so
    // only the difference tells what this refill loaded.
    const int32_t before = window.pagesLoaded;
    refillWindow(window, file, dos, n);
    return window.pagesLoaded - before;
  }
  // Every slot as a numbered document would have it for window page n.
  void expectHolds(int16_t n, int pageCount) {
    const int32_t lines = window.linesPerPage;
    EXPECT_EQ(window.windowFirstLine, (n - 1) * (lines + 1) + 1);
    EXPECT_EQ(window.heldFirstPage, n);
    // Holds for the last page too: refillWindow records n + 1 even when that page does not exist,
    // which is what makes a repeated refill load nothing.
    EXPECT_EQ(window.heldSecondPage, n + 1);
    for (int k = 1; k <= lines; ++k) {
      ASSERT_EQ(windowSlot(window, k), lineText(n, k)) << "page " << n;
      // The second half starts behind the middle separator, slot L + 1, so its line k is slot L +
      // 1 + k; past the last page it must read empty.
      ASSERT_EQ(windowSlot(window, lines + 1 + k), n + 1 <= pageCount ? lineText(n + 1, k) : "")
          << "page " << n + 1;
    }
  }

  TempDir dir;
  std::string path = dir.file("doc.exe");
  HostDosServices dos{"", ""};
  DocumentFile file;
  LineWindow window;
};

TEST_F(LineWindowTest, AllocatedEmptyAndHoldingNothing) {
  allocateWindow(window, 64);
  // 2L + 3 with L = 64.
  EXPECT_EQ(window.slots.size(), 131u);
  EXPECT_EQ(window.windowFirstLine, windowHoldsNothing);
  EXPECT_EQ(window.heldFirstPage, 0);
  EXPECT_EQ(window.heldSecondPage, 0);
  for (int32_t s = 0; s < static_cast<int32_t>(window.slots.size()); ++s) EXPECT_TRUE(window.slots.at(s).empty()) << s;
}

TEST_F(LineWindowTest, FirstRefillLoadsPagesOneAndTwo) {
  openPages(5, 64, true);
  EXPECT_EQ(refillFor(1), 2);
  expectHolds(1, 5);
  EXPECT_EQ(window.windowFirstLine, 1);
  // Slot 0 is document line 0, the separator before page 1.
  EXPECT_EQ(slotOfLine(window, 0), 0);
  EXPECT_EQ(windowSlot(window, 0), std::string(108, '='));
}

TEST_F(LineWindowTest, MovesReuseTheDecodedPageWhereTheyCan) {
  struct Case {
    int16_t from;
    int16_t to;
    int32_t loads;
  };
  // From page 3 the window holds 3 and 4. Going to 4 needs 4 and 5, one load; to 2 needs 2 and 3,
  // one load; to 5 or 1 shares no page with it, two loads. With 8 pages in the document, no target
  // reaches past the end, where a missing page would lower the count.
  const std::vector<Case> cases = {
      {3, 4, 1}, {3, 2, 1}, {3, 5, 2}, {3, 3, 0}, {3, 1, 2}, {5, 6, 1}, {6, 5, 1}, {1, 2, 1},
  };
  openPages(8, 12);
  for (const auto& c : cases) {
    // Without this, pages left by the previous case could be reused.
    invalidateWindow(window);
    refillFor(c.from);
    EXPECT_EQ(refillFor(c.to), c.loads) << c.from << " -> " << c.to;
    expectHolds(c.to, 8);
  }
}

TEST_F(LineWindowTest, AOnePageDocumentLoadsOnlyItsPage) {
  openPages(1, 10);
  // Page 2 lies beyond the page count, so its half is cleared, not loaded.
  EXPECT_EQ(refillFor(1), 1);
  expectHolds(1, 1);
  EXPECT_EQ(refillFor(1), 0);
}

TEST_F(LineWindowTest, TheLastPageLeavesNoStalePageBehindIt) {
  openPages(4, 6);
  refillFor(3);  // second half: page 4
  // Page 4 is swapped into the first half, which moves page 3's lines into the second. Page 5 does
  // not exist, so nothing is loaded and those lines have to be cleared.
  EXPECT_EQ(refillFor(4), 0);
  expectHolds(4, 4);  // the second half is empty, not page 4 again
}

TEST_F(LineWindowTest, SeparatorsFollowTheOptionAtEveryRefill) {
  openPages(3, 5, true);
  refillFor(1);
  for (int32_t s : {0, 6, 12}) EXPECT_EQ(windowSlot(window, s), std::string(108, '=')) << s;
  file.trailer.pageSeparators = 0;
  // No page is loaded here, yet the separators change: refillWindow writes slots 0, L + 1 and 2L +
  // 2 on every call, outside the reuse logic.
  EXPECT_EQ(refillFor(1), 0);
  for (int32_t s : {0, 6, 12}) EXPECT_EQ(windowSlot(window, s), "") << s;
  EXPECT_EQ(window.separatorLine, "");
  file.trailer.pageSeparators = 1;  // any nonzero value is on
  refillFor(1);
  EXPECT_EQ(window.separatorLine, std::string(108, '='));
}

TEST_F(LineWindowTest, DocumentLineNumbersForSixtyFourLinesPerPage) {
  EXPECT_EQ(separatorLineAfter(2, 64), 130);
  EXPECT_EQ(documentLineOf(3, 1, 64), 131);
  EXPECT_EQ(documentLineOf(1, 1, 64), 1);
  EXPECT_EQ(pageOfLine(130, 64), 3);
  EXPECT_EQ(pageOfLine(129, 64), 2);
  EXPECT_EQ(pageOfLine(131, 64), 3);
  EXPECT_EQ(pageOfLine(0, 64), 1);
  EXPECT_EQ(separatorLineAfter(8190, 510), 8190 * 511);
  // The largest int16 inputs give 1,073,709,055, still within int32.
  EXPECT_EQ(documentLineOf(32767, 32767, 32767), int32_t{32766} * 32768 + 32767);

  openPages(3, 64, true);
  refillFor(2);
  EXPECT_EQ(window.windowFirstLine, 66);
  EXPECT_EQ(slotOfLine(window, 130), 65);
  EXPECT_EQ(windowSlot(window, slotOfLine(window, 130)), std::string(108, '='));
  EXPECT_EQ(windowSlot(window, slotOfLine(window, 131)), lineText(3, 1));
}

TEST_F(LineWindowTest, SlotsOutsideTheWindowReadAsEmptyLines) {
  openPages(2, 4);
  refillFor(1);
  // With L = 4 the last slot is 10, so 11 is the first number past the window.
  for (int32_t s : {-1, -999, 11, 12, 1000000}) EXPECT_EQ(windowSlot(window, s), "") << s;
  EXPECT_EQ(windowSlot(window, 10), "");  // the last separator, option off
  EXPECT_EQ(windowSlot(window, 9), lineText(2, 4));
}

TEST_F(LineWindowTest, AShortRecordLeavesTheRestOfThePageEmpty) {
  DocumentTrailer t = fixtureTrailer(64);
  openImage(buildDocumentImage("", t, {{"one", "two", "three"}, {"a", "b", "c"}}).bytes);
  allocateWindow(window, 64);
  // Old text in every slot shows whether the load really empties the lines that the record does
  // not have.
  for (int32_t s = 0; s < static_cast<int32_t>(window.slots.size()); ++s) window.slots.set(s, "old");
  refillFor(1);
  for (int32_t base : {0, 65}) {
    EXPECT_EQ(windowSlot(window, base + 3), base == 0 ? "three" : "c");
    for (int k = 4; k <= 64; ++k) ASSERT_EQ(windowSlot(window, base + k), "") << base + k;
  }
}

TEST_F(LineWindowTest, PageZeroAndPagesOutsideTheIndexLoadAsEmptyLines) {
  openPages(2, 3);
  for (int32_t s = 0; s < static_cast<int32_t>(window.slots.size()); ++s) window.slots.set(s, "old");
  loadPage(window, file, dos, 0, 0);
  // With L = 3 the second half's base is 4, so this page goes to slots 5 to 7.
  loadPage(window, file, dos, 3, 4);
  for (int32_t s : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(windowSlot(window, s), "") << s;
}

// Records crafted byte by byte, each on page 1 of a document with L = 4.
class DamagedRecordTest : public LineWindowTest {
 protected:
  // Puts the record under test behind a filler record of Xs. With placeAtRecord false the entry
  // keeps the position the caller gave, for positions that do not lead to the record.
  void openRecord(const std::string& record, PageIndexEntry entry, bool placeAtRecord = true) {
    const std::vector<std::string> records{"XXXXXXXXXXXXXXXX", record};
    if (placeAtRecord) entry.position = rawRecordPosition("MZ", records, 1);
    DocumentTrailer t = fixtureTrailer(4);
    t.pageCount = 2;
    t.indexPosition = rawIndexPosition("MZ", records);
    const PageIndexEntry filler{rawRecordPosition("MZ", records, 0), 16, 1};
    // The entry under test comes first in the index and so is page 1, although its bytes lie
    // second in the file.
    openImage(buildRawDocumentImage("MZ", records, {entry, filler}, t));
    allocateWindow(window, 4);
  }
  std::vector<std::string> lines() {
    loadPage(window, file, dos, 1, 0);
    return {windowSlot(window, 1), windowSlot(window, 2), windowSlot(window, 3), windowSlot(window, 4)};
  }
  using Lines = std::vector<std::string>;
};

TEST_F(DamagedRecordTest, LengthsPastTheRecordEndGiveShorterLines) {
  openRecord("\x02\x09" "ABCDE", {0, 7, 2});
  EXPECT_EQ(lines(), (Lines{"AB", "CDE", "", ""}));
}

TEST_F(DamagedRecordTest, MoreLinesThanThePageHoldsAreCutAtL) {
  // Six lines stored, L = 4: the text still starts after all six lengths.
  openRecord("\x01\x01\x01\x01\x01\x01" "abcdef", {0, 12, 6});
  EXPECT_EQ(lines(), (Lines{"a", "b", "c", "d"}));
}

TEST_F(DamagedRecordTest, ANegativeLineCountIsAnEmptyPage) {
  // A negative count is taken as 0, so no length byte is read and each line has length 0.
  openRecord("\x01" "a", {0, 2, -3});
  EXPECT_EQ(lines(), (Lines{"", "", "", ""}));
}

TEST_F(DamagedRecordTest, ALineCountBeyondTheRecordLeavesNoText) {
  // The text would start at offset 9, after nine lengths, but the record has 2 bytes, so no line
  // gets any.
  openRecord("\x01\x01", {0, 2, 9});
  EXPECT_EQ(lines(), (Lines{"", "", "", ""}));
}

TEST_F(DamagedRecordTest, AZeroLengthLineTakesNoBytes) {
  // The explicit size 3 keeps the zero byte, at which a plain C string would end.
  openRecord(std::string("\x01\x00\x02", 3) + "a" + "bc", {0, 6, 3});
  EXPECT_EQ(lines(), (Lines{"a", "", "bc", ""}));
}

TEST_F(DamagedRecordTest, ARecordBeyondTheEndOfTheFileReadsAsSpaces) {
  // Lengths read as 32, text as blanks, cut at the record's 5 bytes.
  openRecord("", {0x00FFFFFF, 5, 2}, false);
  EXPECT_EQ(lines(), (Lines{"   ", "", "", ""}));
}

TEST_F(DamagedRecordTest, PositionZeroDoesNotReadWhereTheFileHappensToBe) {
  // Positions below 1 skip the read altogether, so the buffer keeps its spaces.
  openRecord("", {0, 5, 2}, false);
  // Leave the file at the filler record's Xs.
  dos.seek(documentFileNumber, 3);
  EXPECT_EQ(lines(), (Lines{"   ", "", "", ""}));
}

TEST_F(DamagedRecordTest, ShortReadsLeaveSpacesInTheBuffer) {
  struct Case {
    uint16_t keep;
    Lines expected;
  };
  // Record: lengths 2 and 3, then "AB" and "CDE".
  const std::vector<Case> cases = {
      {7, {"AB", "CDE", "", ""}},
      {3, {"A ", "   ", "", ""}},
      {1, {"  ", "   ", "", ""}},  // the second length reads as 32, cut at the end
      {0, {"     ", "", "", ""}},  // both lengths 32: the first takes the rest
  };
  for (const auto& c : cases) {
    openRecord("\x02\x03" "ABCDE", {0, 7, 2});
    // Wrapped only after the document is open, so the trailer and index reads are not counted and
    // the first read is the record's.
    FaultyDosServices faulty(dos);
    faulty.failRead(1, c.keep);
    loadPage(window, file, faulty, 1, 0);
    EXPECT_EQ((Lines{windowSlot(window, 1), windowSlot(window, 2), windowSlot(window, 3), windowSlot(window, 4)}),
              c.expected)
        << "keep " << c.keep;
  }
}

TEST_F(LineWindowTest, PrintingThenInvalidatingMakesThePagerReloadBothPages) {
  openPages(6, 5);
  refillFor(2);
  loadPage(window, file, dos, 5, 0);  // the print engine's page buffer
  // loadPage does not touch the held page numbers, so the window would still claim to hold page 2
  // and the refill would leave page 5's lines in its place.
  invalidateWindow(window);
  EXPECT_EQ(window.windowFirstLine, windowHoldsNothing);
  EXPECT_EQ(refillFor(2), 2);
  expectHolds(2, 6);
}

TEST_F(LineWindowTest, AWindowOfAnotherPageLengthIsAllocatedAnew) {
  openPages(3, 7);
  allocateWindow(window, 64);  // allocated for the document held before
  refillFor(2);
  EXPECT_EQ(window.linesPerPage, 7);
  EXPECT_EQ(window.slots.size(), 17u);
  expectHolds(2, 3);
}

TEST_F(LineWindowTest, ARefillWithNoDocumentReadIsHarmless) {
  // No trailer yet (all zero) and no window allocated: nothing to load, and
  // every slot reads as an empty line.
  refillWindow(window, file, dos, 1);
  loadPage(window, file, dos, 1, 0);
  // With L = 0 the refill allocates 3 slots, so -1, 3 and 4 test numbers outside the window and 0
  // to 2 its empty separators.
  for (int32_t s = -1; s < 5; ++s) EXPECT_EQ(windowSlot(window, s), "") << s;
}

TEST_F(LineWindowTest, EveryPageOfTheLargestDocumentRoundTrips) {
  // 8190 pages of 60 lines, walked forward one page at a time as the pager
  // does: each page is read and decoded exactly once.
  constexpr int pages = 8190;
  constexpr int16_t lines = 60;
  // Mixes empty lines, plain text, leading blanks, bytes above 0x7F and runs of '=', shifted by
  // one from page to page so that neighbouring pages differ.
  auto text = [](int p, int k) {
    switch ((p + k) % 5) {
      case 0: return std::string();
      case 1: return "Page " + std::to_string(p) + ", line " + std::to_string(k) + ".";
      case 2: return std::string(static_cast<std::size_t>(k), ' ') + "\xC4\xC4\xC4 " + std::to_string(p);
      case 3: return "\xB3 " + std::to_string(p * 61 + k) + std::string(static_cast<std::size_t>(p % 40), '=');
      default: return std::string("The quick brown fox jumps over the lazy dog");
    }
  };
  std::vector<PageLines> content(pages);
  for (int p = 1; p <= pages; ++p) {
    for (int k = 1; k <= lines; ++k) content[static_cast<std::size_t>(p - 1)].push_back(text(p, k));
  }
  openImage(buildDocumentImage(std::string(4096, 'Z'), fixtureTrailer(lines), content).bytes);
  allocateWindow(window, lines);

  for (int16_t n = 1; n <= pages; ++n) {
    refillWindow(window, file, dos, n);
    for (int k = 1; k <= lines; ++k) ASSERT_EQ(windowSlot(window, k), text(n, k)) << n << ":" << k;
  }
  // The first refill loads 2 pages, the next 8188 one each and the last none, which makes 8190.
  EXPECT_EQ(window.pagesLoaded, pages);
  EXPECT_EQ(window.windowFirstLine, (pages - 1) * (lines + 1) + 1);
}

TEST_F(LineWindowTest, WindowNeedsAreTheMostTheWindowEverHolds) {
  // Pages of uneven length, runs of blanks (which decode to more than they
  // take) and a large last page: the stored bytes are the encoded lines of
  // the two consecutive pages that take the most, and the longest line is
  // the longest the window ever shows.
  auto page = [](int p) {
    // Page 2 has the longest lines, 201 characters, mostly blanks; page 5 has lines of 80
    // characters. The others are short or empty.
    PageLines lines;
    for (int k = 1; k <= 4; ++k) {
      if (p == 2) lines.push_back(std::string(200, ' ') + "x");
      else if (p == 5) lines.push_back(std::string(70, 'L') + " and " + lineText(p, k));
      else if ((p + k) % 3 != 0) lines.push_back(lineText(p, k));
      else lines.push_back("");
    }
    return lines;
  };
  for (const bool separators : {false, true}) {
    for (const int pages : {1, 2, 5}) {
      std::vector<PageLines> content;
      std::vector<std::size_t> encoded;
      for (int p = 1; p <= pages; ++p) {
        content.push_back(page(p));
        std::size_t bytes = 0;
        for (const std::string& line : content.back()) bytes += encodedLength(line);
        encoded.push_back(bytes);
      }
      // Starts with page 1 alone, because a one-page document has no pair to add up.
      std::size_t most = encoded[0];
      for (std::size_t p = 1; p < encoded.size(); ++p) most = std::max(most, encoded[p - 1] + encoded[p]);
      // The three separators are kept as plain text, 108 bytes each, so they add their full width,
      // 324 in all.
      if (separators) most += 3 * separatorWidth;

      DocumentTrailer t = fixtureTrailer(4);
      t.pageSeparators = separators ? -1 : 0;
      openImage(buildDocumentImage("MZ", t, content).bytes);
      allocateWindow(window, 4);
      std::size_t longest = 0;
      for (int16_t n = 1; n <= pages; ++n) {
        refillWindow(window, file, dos, n);
        // All 11 slots, separators included: in the one-page document the 108 of a separator is
        // the longest line when the option is on.
        for (int32_t slot = 0; slot < 11; ++slot) longest = std::max(longest, windowSlot(window, slot).size());
      }
      const WindowNeeds needs = measureWindowNeeds(file, dos);
      EXPECT_EQ(needs.storedBytes, most) << pages << " pages, separators " << separators;
      EXPECT_EQ(needs.longestLine, longest) << pages << " pages, separators " << separators;
    }
  }
}

}  // namespace
}  // namespace selfdoc
