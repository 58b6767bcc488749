/*
 * Skips key polls by count first, then by elapsed time.
 */
#include "platforms/linux/paced_keys.h"

namespace selfdoc {

KeyCode PacedKeys::readKey() {
  if (looked_) {
    if (++unread_ < clockEvery) return 0;
    unread_ = 0;
    if (std::chrono::steady_clock::now() - lastLook_ < pollInterval) return 0;
  }
  looked_ = true;
  lastLook_ = std::chrono::steady_clock::now();
  return inner_.readKey();
}

KeyCode PacedKeys::nextKey() {
  // Lets the next readKey ask the terminal at once, whatever the count.
  looked_ = false;
  return inner_.nextKey();
}

}  // namespace selfdoc
