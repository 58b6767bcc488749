// The resident flows the viewer runs: the hot key menu, the install flow and
// the removal flow. They stand on the five operations of ResidentHost and
// draw through the console, so the same flows serve the DOS copy and any
// other host. The viewer calls them from its main menu and from the TSR:
// option, and turns their outcome into how its activation ends.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/screen.h"
#include "resident/kernel_state.h"
#include "resident/resident_host.h"
#include "services/dos_services.h"

namespace selfdoc {

constexpr std::string_view installedText = "TSR Installed.  Press <";
constexpr std::string_view installedTextEnd = "> to view document.";
constexpr std::string_view removedText = "TSR Removed.  Press Return to Exit";
constexpr std::string_view notRemovedText = "Unable to remove TSR.  Reboot Now";

// The hot key menu over the main menu: 1 to 4 for the chosen entry (the
// digits or F1 to F4), 0 for Esc. Every other key is ignored.
int16_t hotKeyMenu(Console& console, const std::array<std::string_view, 4>& hotKeyNames);

// The install flow for one hot key, and how it ended.
struct InstallRequest {
  HotKey hotKey = 0;
  std::string_view hotKeyName;  // as the user reads it: "Ctrl+Alt-V"
  std::string_view identity;    // the banner; its first 16 characters count
};
// What the activation being left must give back: the screen and cursor as
// it found them. A host whose full-screen session would hide standard output
// ends that session in screenGivenBack, which runs once the screen is back
// and before the install message is written.
struct ActivationScreen {
  const ScreenSnapshot& snapshot;
  CursorState cursor = 0;
  void (*screenGivenBack)(void* context) = nullptr;
  void* context = nullptr;
};
enum class InstallOutcome {
  wentResident,     // the host kept the process (stayResident returned)
  alreadyResident,  // refused: the host's refusalText is written, end the program with 0
};
// installResident; the document closed, the critical-error handler, the
// screen and the cursor restored; then either residentFlag -1, the install
// message and stayResident, or the host's line for the refusal (by default
// the already-resident message). The document is file number 2.
InstallOutcome installFlow(ResidentHost& host, Console& console, DosServices& dos,
                           const ActivationScreen& screen, const InstallRequest& request,
                           int16_t& residentFlag);

enum class RemovalOutcome {
  removed,  // the message was acknowledged; end the activation (exitViewer pops down)
  refused,  // the message was acknowledged; show the key help and the main menu again
};
// removeResident, then its message on the message bar and a wait for any key.
RemovalOutcome removalFlow(ResidentHost& host, Console& console);

}  // namespace selfdoc
