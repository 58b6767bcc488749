/*
 * Draws the menu once, then reads keys until one of them names the next screen. waitMenuKey stores
 * the key in program.viewer.menuKey, dispatchMenuKey turns that field into a MenuAction, and
 * showMainMenu either waits again or returns the screen, so the wait must come before the
 * dispatch. Choices that stay in the menu come back through afterMenuAction, which returns
 * Screen::menu to have it drawn afresh.
 */
#include "app/main_menu.h"

#include <string>

#include "app/background.h"
#include "console/keyboard.h"
#include "console/notice.h"
#include "print/print.h"

namespace selfdoc {

namespace {

void drawMenuPanel(Program& program) {
  Console& console = program.console;
  drawDialogFrame(console, 18, 20);
  const DocumentTrailer& trailer = program.document.trailer;
  const std::string title = trimmedField(trailer.title, sizeof trailer.title);
  if (!title.empty()) {
    // Halving the length centres the title on column 40, and integer division drops the half: 10
    // and 11 characters both start at column 35, 35 characters at column 23.
    const auto column = static_cast<int16_t>(40 - static_cast<int>(title.size()) / 2);
    printAt(console, title, 7, column, panelAttribute);
  }
  printAt(console, "1) - View Document", 10, 28, panelAttribute);
  printAt(console, "2) - Print Document", 12, 28, panelAttribute);
  printAt(console, program.viewer.residentFlag != 0 ? "3) - Remove TSR" : "3) - Install as TSR", 14, 28,
          panelAttribute);
  printAt(console, "4) - Exit Program", 16, 28, panelAttribute);
  printAt(console, "Enter Selection:", 19, 29, panelAttribute);
}

void runPrintChoice(Program& program) {
  PrintContext context{program.console, program.dos, program.document, program.window, program.print, 0};
  runPrintDialog(context);
  program.viewer.drawnTop = redrawAll;
}

}  // namespace

Screen showMainMenu(Program& program) {
  // The menu paints over the text rows, so the pager must redraw them even when topLine has not
  // moved.
  program.viewer.drawnTop = redrawAll;
  drawBackground(program);
  drawMenuPanel(program);
  for (;;) {
    waitMenuKey(program);
    const MenuAction action = dispatchMenuKey(program);
    if (!action.waitAgain) return action.next;
  }
}

void waitMenuKey(Program& program) {
  showCursor(program.console);
  program.viewer.inPager = 0;
  locateCursor(program.console, 19, 46);
  program.viewer.menuKey = waitKey(program.console);
}

MenuAction dispatchMenuKey(Program& program) {
  const DocumentTrailer& trailer = program.document.trailer;
  switch (program.viewer.menuKey) {
    case '1':
    case keyF1:
      return MenuAction{false, Screen::pager};
    case '2':
    case keyF2:
      if (trailer.printAllowed != 0) {
        runPrintChoice(program);
      } else {
        showNotice(program.console);
      }
      return MenuAction{false, afterMenuAction(program)};
    case '3':
    case keyF3:
      // A host with no resident mode answers like a switched-off choice.
      if (trailer.residentAllowed == 0 || program.residentHost == nullptr) {
        showNotice(program.console);
        return MenuAction{false, afterMenuAction(program)};
      }
      // residentFlag picks removal or installation here just as it picks the label in
      // drawMenuPanel, so the two must stay in step.
      if (program.viewer.residentFlag != 0) return MenuAction{false, Screen::removeResident};
      return MenuAction{false, Screen::hotKeyMenu};
    case '4':
    case keyF4:
    case keyEscape:
      program.viewer.exitRequested = -1;
      return MenuAction{false, afterMenuAction(program)};
    default:
      return MenuAction{true, Screen::menu};
  }
}

Screen afterMenuAction(Program& program) {
  return program.viewer.exitRequested != 0 ? Screen::endActivation : Screen::menu;
}

}  // namespace selfdoc
