/*
 * Each call flushes the display once, before its first question to the key source, not between
 * zero entries.
 */
#include "console/keyboard.h"

namespace selfdoc {

KeyCode readKey(Console& console) {
  console.display.flush();
  return console.keys.readKey();
}

KeyCode waitKey(Console& console) {
  console.display.flush();
  KeyCode key = 0;
  while ((key = console.keys.nextKey()) == 0) {
  }
  console.lastKey = key;
  return key;
}

}  // namespace selfdoc
