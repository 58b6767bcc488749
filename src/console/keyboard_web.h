// WebKeySource: the keyboard of a web page.
//
// The page (page.js) turns keydown events, its row of clickable keys and
// touch swipes into PC key codes and queues them. The viewer runs on the
// browser's one thread, so while it works no event arrives: waiting for a
// key suspends the viewer until the page has one (the build's asyncify
// turns the wait into a return to the browser), and a poll in long work
// (a search, a print run) gives the browser a turn now and then, so that
// Esc can reach it. A turn costs a few milliseconds; one every
// yieldInterval keeps the cost small and Esc prompt.
#pragma once

#include "console/display.h"

namespace selfdoc {

class WebKeySource : public KeySource {
 public:
  // Milliseconds of work between two turns of the browser.
  static constexpr double yieldInterval = 100.0;

  KeyCode readKey() override;
  KeyCode nextKey() override;

 private:
  double lastTurn_ = 0;
  unsigned polls_ = 0;
};

}  // namespace selfdoc
