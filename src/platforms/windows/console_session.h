// ConsoleSession: the full-screen session of the viewer in a Windows
// console.
//
// The banner and the start-up messages are plain lines in the console; the
// session, a screen buffer of its own, runs only while an activation shows
// its screens, so those lines stay readable. Before it starts, the bell and
// a key are the console's own.
#pragma once

#include "app/full_screen_session.h"
#include "console/console_window_windows.h"

namespace selfdoc {

class ConsoleSession : public FullScreenSession {
 public:
  explicit ConsoleSession(ConsoleWindow& console) : console_(console) {}

  int beginFullScreen() override;
  void endFullScreen() override;
  void lineBell(Console& console) override;
  void waitLineKey(Console& console) override;

  static constexpr int notAConsoleStatus = 1;

 private:
  ConsoleWindow& console_;
};

}  // namespace selfdoc
