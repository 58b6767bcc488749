// Document line numbers and the page window's slots: the arithmetic that
// the window, the pager, the search, go to page and the activation share,
// kept here only.
//
// With L lines per page, page p takes the L + 1 numbers (p - 1)(L + 1) + 1
// to p(L + 1): its L lines, then the separator line after it. The window
// holds pages N and N + 1 in 2L + 3 slots: slot 0 the separator before page
// N, slots 1 to L page N, slot L + 1 the separator between the two, slots
// L + 2 to 2L + 1 page N + 1, slot 2L + 2 the separator after it. All of it
// in 32 bits, which no int16 input overflows.
#pragma once

#include <cstdint>

#include "document/format.h"

namespace selfdoc {

// Line k of page p.
inline int32_t documentLineOf(int16_t page, int16_t k, int16_t linesPerPage) {
  return (int32_t{page} - 1) * (int32_t{linesPerPage} + 1) + k;
}
// The separator after page p; for p - 1, the one before page p.
inline int32_t separatorLineAfter(int32_t page, int16_t linesPerPage) {
  return page * (int32_t{linesPerPage} + 1);
}
// The page the pager reports for document line d: a separator belongs to the
// page after it.
inline int32_t pageOfLine(int32_t line, int16_t linesPerPage) {
  const int32_t perPage = linesPerPage < 0 ? 1 : int32_t{linesPerPage} + 1;
  return line / perPage + 1;
}
// The document's last text line: the separator behind the last page is
// never shown.
inline int32_t lastTextLine(const DocumentTrailer& trailer) {
  return separatorLineAfter(trailer.pageCount, trailer.linesPerPage) - 1;
}

// The window's slots for L lines per page: how many, the last one, and the
// slot base of page N + 1 (the separator between the pages), to which its
// line k is added as to 0 for page N.
inline int32_t windowSlotCount(int16_t linesPerPage) { return 2 * int32_t{linesPerPage} + 3; }
inline int32_t lastWindowSlot(int16_t linesPerPage) { return 2 * int32_t{linesPerPage} + 2; }
inline int32_t secondHalfBase(int16_t linesPerPage) { return int32_t{linesPerPage} + 1; }

}  // namespace selfdoc
