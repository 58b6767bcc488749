// The web page's full-screen session and its resident host.
//
// WebSession: the page shows the lines of standard output until the
// activation starts its session, then the screen; when the session ends the
// page keeps the last screen it showed (WebDisplay::setLive).
//
// BrowserResidentHost: a page cannot stay in memory behind other programs
// and answer a hot key, so every install is refused with a line that says
// so; the program then ends as after any refused install.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/full_screen_session.h"
#include "console/screen_web.h"
#include "resident/resident_host.h"

namespace selfdoc {

class WebSession : public FullScreenSession {
 public:
  explicit WebSession(WebDisplay& display) : display_(display) {}
  int beginFullScreen() override {
    display_.setLive(true);
    return 0;
  }
  void endFullScreen() override { display_.setLive(false); }

 private:
  WebDisplay& display_;
};

// installResident's code of this host beyond the common ones.
enum : int16_t { installNotInBrowser = 113 };
constexpr std::string_view notInBrowserText =
    "Resident mode is not available in a web browser.";

class BrowserResidentHost : public ResidentHost {
 public:
  int16_t installResident(HotKey, std::string_view) override { return installNotInBrowser; }
  uint16_t findResidentCopy(std::string_view) override { return 0; }
  void stayResident(std::string_view) override {}
  int16_t removeResident() override { return residentNotRemoved; }
  void popDown() override {}
  std::string_view refusalText(int16_t code) const override {
    return code == installNotInBrowser ? notInBrowserText : ResidentHost::refusalText(code);
  }
};

}  // namespace selfdoc
