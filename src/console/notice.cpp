/*
 * Fills windowArgs before openWindow draws from them; the key that ends the wait stays in lastKey.
 */
#include "console/notice.h"

#include "console/keyboard.h"
#include "console/screen.h"

namespace selfdoc {

void showNotice(Console& console) {
  setNoticeBox(console);
  openWindow(console);
  printAt(console, noticeText, 23, 18, panelAttribute);
  locateCursor(console, 23, 64);
  beep(console);
  waitKey(console);
}

}  // namespace selfdoc
