// The pager's forward text search: F3 asks for a text, the space bar goes on
// after the last match. The walk reads the document through the page window
// two pages at a time up to the end of the document, never wrapping; Esc
// stops it. A match puts its line on screen row 3 and highlights it; no
// match puts the pager back where the search began.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/program.h"

namespace selfdoc {

// F3.
void startSearch(Program& program);
// The space bar, and the second half of F3.
void continueSearch(Program& program);
// Once in every pass of the pager, after the rows: a pending highlight, or
// the continue hint taken off the key help bar.
void drawMatchHighlight(Program& program);

// The search text as it is kept: trailing blanks and NULs removed, a-z in
// upper case, every other byte unchanged.
std::string normalizedSearchText(std::string_view fieldText);
// The 1-based column of the first occurrence of `upperText` (already in
// upper case) in `line` compared with a-z in upper case; 0 when none.
int32_t findUpperCase(std::string_view line, std::string_view upperText);
// findUpperCase as the DOS build has it, a byte at a time instead of a word:
// here for the tests that hold both to the same results.
int32_t findUpperCaseBytewise(std::string_view line, std::string_view upperText);

// Where the highlight of a match goes on the screen row at sideways offset
// h: the part of the matched characters that is visible, never a marker
// cell. An empty part (count 0) draws nothing.
struct HighlightSpan {
  int16_t column = 0;   // screen column of the first visible matched character
  int32_t first = 0;    // its 1-based position in the line
  int32_t count = 0;
};
HighlightSpan visibleHighlight(int32_t lineLength, int32_t matchColumn, int32_t matchLength,
                               int16_t columnOffset);

}  // namespace selfdoc
