// SearchState: the forward text search of the pager, kept for the whole run
// of the program (leaving the pager or a new activation does not reset it),
// so that the space bar goes on after the last match wherever the user has
// been in between.
#pragma once

#include <cstdint>
#include <string>

namespace selfdoc {

struct SearchState {
  std::string searchText;         // upper case, no trailing blanks; empty: none set
  int32_t resumeLine = 0;         // the line after the last match; 0: begin at topLine
  int16_t matchColumn = 0;        // 1-based; non-zero until the highlight is drawn
  int16_t continueHint = 0;       // on: the key help bar offers the space bar
  int16_t searchOutcome = 0;      // 0 going on, 1 the last window, 2 Esc
  int16_t savedWindowPage = 0;
  int32_t savedTopLine = 0;
  int32_t savedWindowFirstLine = 0;
};

}  // namespace selfdoc
