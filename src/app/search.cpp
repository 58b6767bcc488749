#include "app/search.h"

#include <algorithm>

#include "app/go_to_page.h"
#include "app/pager.h"
#include "console/keyboard.h"
#include "document/byte_words.h"

namespace selfdoc {

namespace {

unsigned char upperCaseByte(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// The walk asks the keyboard once per line. Nothing is drawn while it runs,
// so the display is flushed once before it instead of at every question.
KeyCode pollKey(Console& console) { return console.keys.readKey(); }

void endSearch(Program& program) {
  SearchState& search = program.search;
  Console& console = program.console;
  if (search.searchOutcome == 1) {
    console.messageText = "Search found no match.  Press Return.";
    showMessage(console);
    locateCursor(console, 25, 40);
    waitKey(console);
  }
  showKeyHelp(program);
  search.searchOutcome = 0;
  search.resumeLine = 0;

  LineWindow& window = program.window;
  if (search.savedWindowFirstLine == windowHoldsNothing) {
    invalidateWindow(window);
  } else {
    refillWindow(window, program.document, program.dos, search.savedWindowPage);
  }
  program.viewer.topLine = search.savedTopLine;
  drawTextRows(program);
}

// The search goes through the line a machine word at a time (in the DOS
// build a byte at a time) for the key's first character, and compares the
// rest of the key only where that is found: a letter is looked for in both
// cases at once (the two differ in bit 5 alone), any other byte as it is.
template <bool words>
int32_t findIn(std::string_view line, std::string_view upperText) {
  using namespace bytewords;
  const std::size_t m = upperText.size();
  const std::size_t n = line.size();
  if (m == 0 || m > n) return 0;
  const auto* text = reinterpret_cast<const unsigned char*>(line.data());
  const auto* want = reinterpret_cast<const unsigned char*>(upperText.data());
  const unsigned char first = want[0];
  const auto fold = static_cast<unsigned char>(first >= 'A' && first <= 'Z' ? 0x20 : 0);
  const auto folded = static_cast<unsigned char>(first | fold);
  const std::size_t lastStart = n - m;
  std::size_t i = 0;
  while (i <= lastStart) {
    if (words && n - i >= wordBytes) {
      const Word marks = zeroMarks(static_cast<Word>((loadWord(text + i) | everyByte(fold)) ^ everyByte(folded)));
      if (marks == 0) {
        i += wordBytes;
        continue;
      }
      i += firstMarked(marks);
      if (i > lastStart) break;
    } else if ((text[i] | fold) != folded) {
      ++i;
      continue;
    }
    std::size_t j = 1;
    while (j < m && upperCaseByte(text[i + j]) == want[j]) ++j;
    if (j == m) return static_cast<int32_t>(i + 1);
    ++i;
  }
  return 0;
}

}  // namespace

std::string normalizedSearchText(std::string_view fieldText) {
  while (!fieldText.empty() && (fieldText.back() == ' ' || fieldText.back() == '\0')) fieldText.remove_suffix(1);
  std::string text(fieldText);
  for (char& c : text) c = static_cast<char>(upperCaseByte(static_cast<unsigned char>(c)));
  return text;
}

int32_t findUpperCase(std::string_view line, std::string_view upperText) {
  return findIn<bytewords::wordSteps>(line, upperText);
}

int32_t findUpperCaseBytewise(std::string_view line, std::string_view upperText) {
  return findIn<false>(line, upperText);
}

HighlightSpan visibleHighlight(int32_t lineLength, int32_t matchColumn, int32_t matchLength,
                               int16_t columnOffset) {
  const int32_t h = columnOffset < 1 ? 1 : columnOffset;
  // The characters a row shows at offset h, and the column of the first.
  int32_t firstShown = h == 1 ? 1 : h + 1;
  int32_t lastShown = h + 79;
  if (lineLength > h + 79) lastShown -= 1;  // column 80 holds the right marker
  const int32_t firstColumn = h == 1 ? 1 : 2;

  HighlightSpan span;
  const int32_t from = std::max(matchColumn, firstShown);
  const int32_t to = std::min({matchColumn + matchLength - 1, lastShown, lineLength});
  if (matchColumn < 1 || to < from) return span;
  span.first = from;
  span.count = to - from + 1;
  span.column = static_cast<int16_t>(firstColumn + (from - firstShown));
  return span;
}

void startSearch(Program& program) {
  SearchState& search = program.search;
  showPromptBox(program, "Text to Search For:", searchFieldLength);
  search.matchColumn = 0;
  search.searchOutcome = 0;
  search.searchText = normalizedSearchText(program.console.fieldText);
  program.viewer.drawnTop = redrawAll;
  // Esc ends the field like Enter, and resumeLine stays: a new text is
  // searched from the line after the last match.
  continueSearch(program);
}

void continueSearch(Program& program) {
  SearchState& search = program.search;
  if (search.searchText.empty()) return;
  ViewerState& viewer = program.viewer;
  LineWindow& window = program.window;
  Console& console = program.console;
  const DocumentTrailer& trailer = program.document.trailer;
  const int16_t l = trailer.linesPerPage;
  const int32_t pageCount = trailer.pageCount;

  search.savedWindowPage = window.windowPage;
  search.savedTopLine = viewer.topLine;
  search.savedWindowFirstLine = window.windowFirstLine;

  console.messageText = "Searching....";
  showMessage(console);
  locateCursor(console, 25, 16);
  console.display.flush();

  if (search.resumeLine == 0) search.resumeLine = viewer.topLine;
  // A resume line before the window (the user scrolled on after a match)
  // names no element of it: the window is moved back to the resume line's
  // page, so the walk goes on right after the last match.
  if (window.windowFirstLine == windowHoldsNothing || slotOfLine(window, search.resumeLine) < 0) {
    moveWindowTo(program, pageOfLine(search.resumeLine, trailer.linesPerPage));
  }
  int32_t start = search.resumeLine - window.windowFirstLine + 1;
  // Nothing after the last page's last text line is tested: the separator
  // behind the last page is never shown.
  const int32_t lastLine = lastTextLine(trailer);

  for (;;) {
    const int32_t w = window.windowFirstLine;
    // To the last line of the second page, or of the document's text.
    const int32_t end = std::min(secondHalfBase(l) + l, slotOfLine(window, lastLine));
    for (int32_t e = start; e <= end; ++e) {
      if (pollKey(console) == keyEscape) {
        search.searchOutcome = 2;
        break;
      }
      const int32_t c = findUpperCase(windowSlot(window, e), search.searchText);
      if (c != 0) {
        search.matchColumn = static_cast<int16_t>(c);
        search.resumeLine = w + e;
        viewer.topLine = search.resumeLine - 2;
        search.continueHint = -1;
        return;
      }
    }
    const int32_t wp = window.windowPage;
    if (wp + 1 >= pageCount && search.searchOutcome != 2) search.searchOutcome = 1;
    if (search.searchOutcome != 0) {
      endSearch(program);
      return;
    }
    start = 1;
    int32_t next = wp + 2;
    if (next >= pageCount) {
      // The last window holds the last two pages; only its second half, from
      // the separator before the last page, is still to be searched.
      start = secondHalfBase(l);
      next = pageCount - 1;
      search.searchOutcome = 1;
    }
    refillWindow(window, program.document, program.dos, static_cast<int16_t>(next));
  }
}

void drawMatchHighlight(Program& program) {
  SearchState& search = program.search;
  if (search.matchColumn != 0) {
    const ViewerState& viewer = program.viewer;
    const int16_t attribute = viewer.viewAttribute > 111 ? 15 : 112;
    const int32_t row = search.resumeLine - viewer.topLine + 1;
    const std::string& line = pagerLine(program, search.resumeLine - 1);
    const HighlightSpan span =
        visibleHighlight(static_cast<int32_t>(line.size()), search.matchColumn,
                         static_cast<int32_t>(search.searchText.size()), viewer.columnOffset);
    search.matchColumn = 0;
    if (row >= 2 && row <= 24 && span.count > 0) {
      printAt(program.console,
              std::string_view(line).substr(static_cast<std::size_t>(span.first - 1),
                                            static_cast<std::size_t>(span.count)),
              static_cast<int16_t>(row), span.column, attribute);
    }
    showKeyHelp(program);
  } else if (search.continueHint != 0) {
    search.continueHint = 0;
    showKeyHelp(program);
  }
}

}  // namespace selfdoc
