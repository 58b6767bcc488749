/*
 * Carries the hot key choice from the menu to the install, and the outcomes of the install and
 * removal flows back to the activation. The menu leaves its choice in the viewer state, where the
 * install reads it, so hotKeyChoice has to be set before the install runs. The two callbacks
 * receive the Program as an untyped pointer, and the code that registers them here passes that
 * same object.
 */
#include "app/resident_mode.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "app/activation.h"
#include "app/main_menu.h"
#include "app/pager.h"
#include "resident/resident_flows.h"

namespace selfdoc {

namespace {

std::array<std::string_view, 4> hotKeyNames(const ViewerState& viewer) {
  std::array<std::string_view, 4> names;
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = viewer.hotKeyTable[i].name;
  return names;
}

// The install message goes to standard output, which a terminal's
// full-screen session would swallow.
void giveScreenBack(void* program) { static_cast<Program*>(program)->session.endFullScreen(); }

void enterPopUp(void* program) { runPopUpActivation(*static_cast<Program*>(program)); }

}  // namespace

START_UP_CODE Screen showHotKeyMenu(Program& program) {
  const int16_t choice = hotKeyMenu(program.console, hotKeyNames(program.viewer));
  // Zero leaves hotKeyChoice as it was.
  if (choice == 0) return afterMenuAction(program);
  program.viewer.hotKeyChoice = choice;
  return Screen::installResident;
}

START_UP_CODE ActivationEnd installResidentCopy(Program& program) {
  ViewerState& viewer = program.viewer;
  // The range check comes before the table is indexed: choices count from 1, so 4 reads element 3,
  // while 0 would wrap to a huge index.
  if (program.residentHost == nullptr || viewer.hotKeyChoice < 1 || viewer.hotKeyChoice > 4) {
    return exitViewer(program);
  }
  const HotKeyEntry& entry = viewer.hotKeyTable[static_cast<std::size_t>(viewer.hotKeyChoice - 1)];
  const ActivationScreen screen{viewer.screenSnapshot, viewer.savedCursor, &giveScreenBack, &program};
  const InstallRequest request{entry.hotKey, entry.name, viewer.bannerText};
  const InstallOutcome outcome =
      installFlow(*program.residentHost, program.console, program.dos, screen, request, viewer.residentFlag);
  if (outcome == InstallOutcome::wentResident) return ActivationEnd{ActivationEnd::goResident, 0};
  return ActivationEnd{ActivationEnd::endProgram, 0};
}

Screen removeResidentCopy(Program& program) {
  if (program.residentHost == nullptr) return afterMenuAction(program);
  if (removalFlow(*program.residentHost, program.console) == RemovalOutcome::removed) {
    return Screen::endActivation;
  }
  // Any outcome but removed leaves the copy resident, so the pop-up carries on.
  showKeyHelp(program);
  return afterMenuAction(program);
}

ActivationEnd runPopUpActivation(Program& program) { return enterViewer(program); }

START_UP_CODE ResumePoint popUpResumePoint(Program& program) { return ResumePoint{&enterPopUp, &program}; }

}  // namespace selfdoc
