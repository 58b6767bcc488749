// LineWindow: the decoded lines of two consecutive pages, N and N + 1, with a
// separator line before, between and after them: 2L + 3 slots, 0 to 2L + 2.
// Slot s holds document line windowFirstLine + s - 1. Also the document line
// number arithmetic: with L lines per page, every page takes L + 1 numbers,
// its L lines and the separator after it.
//
// Every reader goes through windowSlot, which answers any slot number, so no
// read can leave the window. The lines themselves are kept in LineSlots, and
// the line windowSlot hands out stays valid until the next windowSlot call.
#pragma once

#include <cstdint>
#include <string>

#include "document/document_file.h"
#include "document/line_slots.h"
#include "services/dos_services.h"

namespace selfdoc {

constexpr int32_t windowHoldsNothing = -999;
constexpr std::size_t separatorWidth = 108;

struct LineWindow {
  int16_t linesPerPage = 0;
  LineSlots slots;                 // 2L + 3
  int16_t windowPage = 0;          // N, set by the caller before refillWindow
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
// Makes the window hold pages windowPage and windowPage + 1, reusing a page
// already decoded on a move of one page. When windowPage + 1 is beyond the
// last page the second half is empty lines. A window allocated for another
// page length than the trailer's (the file was replaced) is allocated anew.
void refillWindow(LineWindow& window, const DocumentFile& file, DosServices& dos);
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

// Document line number arithmetic, in 32 bits (no int16 input overflows it).
// Line k of page p.
inline int32_t documentLineOf(int16_t page, int16_t k, int16_t linesPerPage) {
  return (int32_t{page} - 1) * (int32_t{linesPerPage} + 1) + k;
}
// The separator after page p.
inline int32_t separatorLineAfter(int16_t page, int16_t linesPerPage) {
  return int32_t{page} * (int32_t{linesPerPage} + 1);
}
// The page the pager reports for document line d: a separator belongs to the
// page after it.
inline int32_t pageOfLine(int32_t line, int16_t linesPerPage) {
  const int32_t perPage = linesPerPage < 0 ? 1 : int32_t{linesPerPage} + 1;
  return line / perPage + 1;
}
// The window slot of document line d (may lie outside the window).
inline int32_t slotOfLine(const LineWindow& window, int32_t line) {
  return line - window.windowFirstLine + 1;
}

}  // namespace selfdoc
