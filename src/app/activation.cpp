/*
 * Carries one activation through set-up, a loop over the screens, and the return of the screen to
 * its earlier state. enterViewer saves the screen and cursor before it opens the document, so a
 * failed open can leave through exitViewer. It then passes the first screen to runScreens, where
 * each screen function's result picks the next one. viewer.residentFlag separates two kinds of
 * run: a pop-up keeps its window and position and ends by popping down, while a first run sets
 * them up and ends the program.
 */
#include "app/activation.h"

#include <string>

#include "app/main_menu.h"
#include "app/pager.h"
#include "app/resident_mode.h"

namespace selfdoc {

namespace {

void reportOpenFailure(Program& program) {
  program.document.documentOpenFailed = -1;
  // The document is opened before beginFullScreen, so the bell and the key wait go through the
  // session, which can serve them while no full-screen session runs.
  program.session.lineBell(program.console);
  program.session.lineBell(program.console);
  if (program.viewer.residentFlag != 0) return;
  program.dos.writeStandardOutput("Unable to open document.  File may have been modified.\r\n");
  program.dos.writeStandardOutput("Press Return ");
  program.session.waitLineKey(program.console);
}

void saveWholeScreen(Program& program) {
  program.viewer.savedCursor = saveCursor(program.console);
  saveScreen(program.console, 1, 1, screenRows, screenColumns, program.viewer.screenSnapshot,
             activePage);
}

void restoreWholeScreen(Program& program) {
  restoreScreen(program.console, 1, 1, screenRows, screenColumns, program.viewer.screenSnapshot,
                activePage);
  restoreCursor(program.console, program.viewer.savedCursor);
}

// A host without a resident mode: the screen goes back as it was and the
// user learns why nothing was installed.
ActivationEnd declineResidentInstall(Program& program) {
  program.dos.close(documentFileNumber);
  program.dos.restoreCriticalErrorHandler();
  // The restore has to come before the message: where standard output shares the screen, the
  // snapshot would overwrite the text.
  restoreWholeScreen(program);
  program.dos.writeStandardOutput(std::string(residentUnavailableText) + "\r\n");
  return ActivationEnd{ActivationEnd::endProgram, 0};
}

}  // namespace

bool openDocument(Program& program) {
  if (readDocumentTrailer(program.document, program.dos)) return true;
  reportOpenFailure(program);
  return false;
}

ActivationEnd enterViewer(Program& program) {
  ViewerState& viewer = program.viewer;
  const DocumentTrailer& trailer = program.document.trailer;

  saveWholeScreen(program);
  program.dos.installCriticalErrorHandler();
  if (!openDocument(program)) return exitViewer(program);
  // An index that cannot be read in full would send the pager to positions
  // that are not in the file: the open has failed.
  if (!readPageIndex(program.document, program.dos)) {
    reportOpenFailure(program);
    return exitViewer(program);
  }

  // The separator after the last page is line pageCount x (linesPerPage + 1). Ten pages of 60
  // lines give 610 - 22 = 588, and the last full screen starts one line earlier, at 587.
  viewer.topLimit = separatorLineAfter(trailer.pageCount, trailer.linesPerPage) - 22;
  viewer.exitRequested = 0;
  // A margin that is already non-zero is kept, also across pop-ups; 0 counts as not set and takes
  // the document's.
  if (program.print.leftMargin == 0) program.print.leftMargin = trailer.printMargin;
  viewer.drawnTop = redrawAll;

  Screen first = Screen::menu;
  if (viewer.residentFlag != 0) {
    first = viewer.inPager != 0 ? Screen::pager : Screen::menu;
  } else {
    // For a first run only: the resident copy still has its window, and setting topLine again
    // would lose the reader's place.
    allocateWindow(program.window, trailer.linesPerPage);
    viewer.windowAllocated = true;
    viewer.topLine = 1;
    invalidateWindow(program.window);
    viewer.viewAttribute = viewer.adapterClass < 3 ? trailer.monoAttribute : trailer.colourAttribute;

    if (viewer.hotKeyChoice != 0) {
      // Nothing has been drawn: the install puts back the screen as it was.
      if (program.residentHost == nullptr) return declineResidentInstall(program);
      return installResidentCopy(program);
    }
    const bool menuHasNothing = trailer.residentAllowed == 0 && trailer.printAllowed == 0;
    // The condition is the whole || expression: with neither resident mode nor printing allowed,
    // the pager comes first even when startInPager is 0.
    first = menuHasNothing || trailer.startInPager != 0 ? Screen::pager : Screen::menu;
  }

  const int refused = program.session.beginFullScreen();
  if (refused != 0) {
    // A pop-up that cannot show itself still goes back to the interrupted program.
    if (viewer.residentFlag != 0) return exitViewer(program);
    program.dos.close(documentFileNumber);
    program.dos.restoreCriticalErrorHandler();
    return ActivationEnd{ActivationEnd::endProgram, refused};
  }
  return runScreens(program, first);
}

ActivationEnd runScreens(Program& program, Screen first) {
  Screen next = first;
  // Only installResident and endActivation leave the loop; the other screens name their successor.
  for (;;) {
    switch (next) {
      case Screen::menu:
        next = showMainMenu(program);
        break;
      case Screen::pager:
        next = enterPager(program);
        break;
      case Screen::hotKeyMenu:
        next = showHotKeyMenu(program);
        break;
      case Screen::installResident:
        return installResidentCopy(program);
      case Screen::removeResident:
        next = removeResidentCopy(program);
        break;
      case Screen::endActivation:
        return exitViewer(program);
    }
  }
}

ActivationEnd exitViewer(Program& program) {
  program.dos.close(documentFileNumber);
  program.dos.restoreCriticalErrorHandler();
  restoreWholeScreen(program);
  program.session.endFullScreen();
  if (program.viewer.residentFlag != 0) {
    // The host is told last, when the document is closed and the screen is back.
    if (program.residentHost != nullptr) program.residentHost->popDown();
    return ActivationEnd{ActivationEnd::popDown, 0};
  }
  return ActivationEnd{ActivationEnd::endProgram, 0};
}

}  // namespace selfdoc
