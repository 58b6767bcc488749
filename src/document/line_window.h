// LineWindow: the decoded lines of two consecutive pages, N and N + 1, with a
// separator line before, between and after them: 2L + 3 slots, 0 to 2L + 2
// (line_numbers.h has the arithmetic). Slot s holds document line
// windowFirstLine + s - 1.
//
// Every reader goes through windowSlot, which answers any slot number, so no
// read can leave the window. The lines themselves are kept in LineSlots, and
// the line windowSlot hands out stays valid until the next windowSlot call.
#pragma once

#include <cstdint>
#include <string>

#include "document/document_file.h"
#include "document/line_numbers.h"
#include "document/line_slots.h"
#include "services/dos_services.h"

namespace selfdoc {

constexpr int32_t windowHoldsNothing = -999;
constexpr std::size_t separatorWidth = 108;

struct LineWindow {
  int16_t linesPerPage = 0;
  LineSlots slots;                 // 2L + 3
  int16_t windowPage = 0;          // N, the page the last refillWindow showed
  int16_t heldFirstPage = 0;       // 0: none
  int16_t heldSecondPage = 0;
  int32_t windowFirstLine = windowHoldsNothing;
  std::string separatorLine;
  int32_t pagesLoaded = 0;         // loadPage calls so far
};

// Makes 2L + 3 empty slots (L taken as 0 to maxLinesPerPage) holding nothing.
void allocateWindow(LineWindow& window, int16_t linesPerPage);
// Marks the window as holding no pages; the next refill loads both.
void invalidateWindow(LineWindow& window);
// Makes the window hold pages `page` and `page` + 1 and sets windowPage to
// `page`, reusing a page already decoded on a move of one page. When page + 1
// is beyond the last page the second half is empty lines. A window allocated
// for another page length than the trailer's (the file was replaced) is
// allocated anew.
void refillWindow(LineWindow& window, const DocumentFile& file, DosServices& dos, int16_t page);
// Reads page `page` from file number 2 and decodes its lines into slots
// slotBase + 1 to slotBase + L. Reports nothing: an unreadable record leaves
// spaces, a page outside the index loads as empty lines.
void loadPage(LineWindow& window, const DocumentFile& file, DosServices& dos, int16_t page,
              int32_t slotBase);
// The most the window ever needs for this document: `storedBytes`, the
// encoded bytes of the two consecutive pages whose lines take the most, and
// the separator lines' text (what LineSlots keeps where it keeps lines
// encoded); `longestLine`, its longest decoded line. Reads every page
// record, so it is meant for a once-only sizing (a resident copy's memory,
// which cannot grow over a foreground program that holds all the rest).
struct WindowNeeds {
  uint32_t storedBytes = 0;
  uint32_t longestLine = 0;
};
WindowNeeds measureWindowNeeds(const DocumentFile& file, DosServices& dos);
// Slot `slot`, or an empty line for any number outside 0 to 2L + 2.
const std::string& windowSlot(const LineWindow& window, int32_t slot);

// The window slot of document line d (may lie outside the window).
inline int32_t slotOfLine(const LineWindow& window, int32_t line) {
  return line - window.windowFirstLine + 1;
}
// True when the window holds pages and document line d is in one of its
// slots, the separators before and after included.
inline bool windowHoldsLine(const LineWindow& window, int32_t line) {
  if (window.windowFirstLine == windowHoldsNothing) return false;
  const int32_t slot = slotOfLine(window, line);
  return slot >= 0 && slot <= lastWindowSlot(window.linesPerPage);
}

}  // namespace selfdoc
