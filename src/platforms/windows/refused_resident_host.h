// RefusedResidentHost: the resident mode on Windows, which there is none of.
//
// A console program has no hot key that could pop it up over another
// program, so every install is refused, and the viewer says so the way it
// says any refused install: the line of refusalText after the screen is put
// back, as the Linux build does outside tmux. The menu and the TSR: option
// stay as the document has them, so that a user of a document made for
// another system learns why the choice does nothing here.
#pragma once

#include <string_view>

#include "resident/resident_host.h"

namespace selfdoc {

// installResident's code for "not on this system"; nothing was changed.
enum : int16_t { installNotOnWindows = 113 };
constexpr std::string_view residentNotOnWindowsText =
    "Resident mode is not available on Windows (there is no hot key pop-up).";

class RefusedResidentHost final : public ResidentHost {
 public:
  int16_t installResident(HotKey, std::string_view) override { return installNotOnWindows; }
  uint16_t findResidentCopy(std::string_view) override { return 0; }
  void stayResident(std::string_view) override {}
  int16_t removeResident() override { return residentNotRemoved; }
  void popDown() override {}
  std::string_view refusalText(int16_t code) const override {
    return code == installNotOnWindows ? residentNotOnWindowsText : ResidentHost::refusalText(code);
  }
};

}  // namespace selfdoc
