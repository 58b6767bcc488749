// The notice for a choice that the document has switched off: a one-line
// box on rows 22-24 with the bell, which waits for any key. The caller
// redraws its screen afterwards, which removes the box.
#pragma once

#include <string_view>

#include "console/console.h"

namespace selfdoc {

constexpr std::string_view noticeText = "This feature has been disabled.  Press Return";

void showNotice(Console& console);

}  // namespace selfdoc
