// The activation: one run of the viewer's screens, from enterViewer, which
// saves the screen, opens the document and picks the first screen, to
// exitViewer, which closes the document and puts the screen back. Also the
// opening of the document with what the user is told when it fails.
#pragma once

#include <string_view>

#include "app/program.h"

namespace selfdoc {

// Until the resident mode is part of the build, a TSR: choice that would
// install says so instead.
constexpr std::string_view residentUnavailableText =
    "Resident mode is not available in this build.";

// Opens the document and reads its trailer. On failure: documentOpenFailed
// is -1, the bell sounds twice and, outside the resident copy, the message
// and "Press Return " go to standard output and one key is awaited.
bool openDocument(Program& program);

ActivationEnd enterViewer(Program& program);
ActivationEnd exitViewer(Program& program);

// The screens of an activation from `first` on, until one ends it.
ActivationEnd runScreens(Program& program, Screen first);

}  // namespace selfdoc
