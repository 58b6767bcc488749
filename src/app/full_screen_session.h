// FullScreenSession: what the platform does around the viewer's full-screen
// session.
//
// The viewer writes its banner and its start-up messages as lines on standard
// output before it takes over the screen, and it must be able to ring the
// bell and wait for "Press Return" there too. On a PC both happen on the one
// text screen; a terminal has to start and end its full-screen session
// explicitly and needs its own way to read a key while no session runs. The
// default does everything through the console, which is what tests and a PC
// want.
#pragma once

#include "console/keyboard.h"
#include "console/screen.h"

namespace selfdoc {

class FullScreenSession {
 public:
  virtual ~FullScreenSession() = default;
  // Takes over the screen for an activation. 0, or the exit code of a
  // platform that cannot show the screen (it has told the user why).
  virtual int beginFullScreen() { return 0; }
  // Gives the screen back; nothing happens when no session runs.
  virtual void endFullScreen() {}
  // The bell and a wait for any key, also while no session runs.
  virtual void lineBell(Console& console) { beep(console); }
  virtual void waitLineKey(Console& console) { waitKey(console); }
};

}  // namespace selfdoc
