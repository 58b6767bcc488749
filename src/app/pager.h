// The pager: the title bar with the page status on row 1, 23 document lines
// on rows 2-24 read through the page window, the key help bar on row 25. It
// scrolls by lines and screens, sideways over long lines with markers for
// cut-off text, cycles the text colours and hands F1 (go to page), F3 and
// the space bar (search) and F2 (print this page) to their owners.
//
// The rows are drawn only when topLine differs from drawnTop; anything that
// covers the text area or changes how rows look without moving topLine sets
// drawnTop to redrawAll.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/program.h"

namespace selfdoc {

constexpr int16_t textRows = 23;
constexpr uint8_t leftMarker = 0xAE;   // « : text cut off on the left
constexpr uint8_t rightMarker = 0xAF;  // » : text goes on past column 80
constexpr std::string_view keyHelpText =
    " F1-Page#                   F3-Search   F/B-Colors                   ESC-Menu";

// Shows the pager and runs its key loop until the user leaves it.
Screen enterPager(Program& program);
// One pass of the key loop: clamp, redraw if needed, the search highlight,
// one key and its action. Returns true while the pager goes on; otherwise
// `next` names where the user went.
bool pagerPass(Program& program, Screen& next);

void drawTextRows(Program& program);
void showKeyHelp(Program& program);

// Keeps topLine from 1 to the top line of the last screen. A document of
// fewer than 24 lines has no full last screen; it starts at line 1.
int32_t clampedTopLine(int32_t topLine, int32_t topLimit);
// "Page  7 of 161   ".
std::string statusText(int16_t statusPage, int16_t pageCount);
// The 80 cells of a text row for line text s at sideways offset h.
std::string buildTextRow(std::string_view s, int16_t columnOffset);
// The colour keys: F steps the foreground through 0-15, B the background
// through 0-7 (dropping the blink bit).
uint16_t nextForeground(uint16_t attribute);
uint16_t nextBackground(uint16_t attribute);

// The text of a document line for the screen, read through the window. The
// window is moved to the line's page when it does not hold the line (only
// possible with fewer than 20 lines per page, where 23 rows span more than
// two pages); lines outside the document's text (before line 0, the
// separator after the last page and beyond) read as empty.
const std::string& pagerLine(Program& program, int32_t line);
// Makes the window hold page `page` (taken as 1 to the last page) and the
// page after it.
void moveWindowTo(Program& program, int32_t page);

}  // namespace selfdoc
