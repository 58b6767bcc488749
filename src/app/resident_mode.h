// The viewer's side of the resident mode: the hot key menu, the install and
// the removal as the main menu and the TSR: option reach them, and the entry
// by which every pop-up of the resident copy starts an activation. The flows
// themselves belong to the resident mode (resident/resident_flows.h); this
// only turns their outcomes into the activation's next screen or its end.
// All of it needs the program's residentHost.
#pragma once

#include "app/program.h"
#include "resident/kernel_state.h"

namespace selfdoc {

// The hot key menu over the main menu: a choice sets hotKeyChoice and goes
// on to the install; Esc leads back to the main menu.
Screen showHotKeyMenu(Program& program);
// The install flow for entry hotKeyChoice of the hot key table. The
// activation ends as gone resident or, when a copy is already resident,
// with the end of the program and exit code 0; either way the screen is as
// the activation found it.
ActivationEnd installResidentCopy(Program& program);
// The removal flow in the resident copy's pop-up: the end of the activation
// (which pops down for the last time) when the copy is gone, else the key
// help and the main menu again.
Screen removeResidentCopy(Program& program);

// One pop-up of the resident copy: a new activation on the same program,
// with residentFlag set, reopening the screen the user left.
ActivationEnd runPopUpActivation(Program& program);
// Where the kernel enters the viewer at each pop-up; the program must
// outlive the resident copy.
ResumePoint popUpResumePoint(Program& program);

}  // namespace selfdoc
