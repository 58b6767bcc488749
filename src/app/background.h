// The main menu's background: the document's background text, framed by
// diamonds, repeated across the screen on every odd row, each pattern row
// shifted by half a unit against its neighbours so that the units stand
// staggered; every even row blank.
#pragma once

#include <string>
#include <string_view>

#include "app/program.h"

namespace selfdoc {

// Four blanks, the diamond (character 4), a blank, the text, a blank, the
// diamond and four blanks: the text length + 12 characters.
std::string makePatternUnit(std::string_view text);

// Builds patternRows from the trailer's background text, draws rows 1-25 in
// patternAttribute and empties patternRows again.
void drawBackground(Program& program);

}  // namespace selfdoc
