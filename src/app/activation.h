// The activation: one run of the viewer's screens, from enterViewer, which
// saves the screen, opens the document and picks the first screen, to
// exitViewer, which closes the document and puts the screen back. Also the
// opening of the document with what the user is told when it fails.
#pragma once

#include <string_view>

#include "app/program.h"

namespace selfdoc {

// On a platform with no resident mode (no residentHost), a TSR: choice that
// would install says so instead.
constexpr std::string_view residentUnavailableText =
    "Resident mode is not available in this build.";

// Opens the document and reads its trailer. On failure: documentOpenFailed
// is -1, the bell sounds twice and, outside the resident copy, the message
// and "Press Return " go to standard output and one key is awaited.
bool openDocument(Program& program);

// The entry of every activation, at start-up and at each pop-up of the
// resident copy (residentFlag set: the screen the user left is reopened and
// nothing of the first activation's set-up is done again).
ActivationEnd enterViewer(Program& program);
// Closes the document and puts the screen back; then the program ends, or
// the resident copy pops down through its host.
ActivationEnd exitViewer(Program& program);

// The screens of an activation from `first` on, until one ends it.
ActivationEnd runScreens(Program& program, Screen first);

}  // namespace selfdoc
