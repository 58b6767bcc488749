// The main menu: four numbered choices in a framed panel over the
// background pattern. It leads to the pager, the print dialog, the hot key
// menu (or, in the resident copy, the removal) or the end of the activation;
// a choice the document has switched off, or the resident choice on a
// platform without a resident mode, gets the notice.
#pragma once

#include "app/program.h"

namespace selfdoc {

// Draws the whole menu and runs choices until one leads to another screen
// (the pager) or ends the activation, or the menu is to be drawn again.
Screen showMainMenu(Program& program);
// Shows the cursor at row 19, column 46 and waits for menuKey.
void waitMenuKey(Program& program);

// What a menu key leads to: another key awaited without a redraw, or a
// screen (the menu itself when it is to be drawn again).
struct MenuAction {
  bool waitAgain = false;
  Screen next = Screen::menu;
};
MenuAction dispatchMenuKey(Program& program);
// The end of a choice: the end of the activation when the exit choice asked
// for it, else the menu drawn again.
Screen afterMenuAction(Program& program);

}  // namespace selfdoc
