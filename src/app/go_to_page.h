// The prompt box, the small framed box in the middle of the screen in which
// the pager asks for one line of input, and go to page (F1), which puts the
// page entered at the top of the text area.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/program.h"

namespace selfdoc {

// The search prompt's field, which starts with the current search text.
constexpr int16_t searchFieldLength = 25;

// Opens the box, writes the label (up to 19 characters) and edits a field
// of `fieldLength` characters: blanks, or for the search prompt (25) the
// current search text. The results are the console's lastKey, fieldText,
// fieldValue and fieldFirstChar. The box stays until the pager redraws.
void showPromptBox(Program& program, std::string_view label, int16_t fieldLength);

// F1: asks for a page number in a field of pageFieldWidth characters and
// moves topLine to the separator line before that page; 0, blank or no
// digits keep the position. The pager's clamp keeps the result on the
// document.
void goToPage(Program& program);

}  // namespace selfdoc
