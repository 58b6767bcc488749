/*
 * Shows the document through a loop in which keys change viewer state and the next pass draws the
 * result. enterPager paints the title bar and the key help once, then calls pagerPass until it
 * returns false. Each pass clamps topLine, compares it with drawnTop, and on a difference has
 * coverScreen load the right pages before drawTextRows takes each line from pagerLine through
 * buildTextRow to the console. Sideways moves leave topLine alone and ask for the redraw by
 * setting drawnTop to redrawAll.
 */
#include "app/pager.h"

#include "app/go_to_page.h"
#include "app/search.h"
#include "console/keyboard.h"
#include "print/print.h"

namespace selfdoc {

namespace {

// Makes the window cover the 23 rows from topLine: it holds pages p and
// p + 1, with the last page kept in its second half.
void coverScreen(Program& program) {
  const LineWindow& window = program.window;
  const DocumentTrailer& trailer = program.document.trailer;
  const int32_t top = program.viewer.topLine;
  const int32_t topSlot = slotOfLine(window, top);
  // Both ends of the screen, topSlot and topSlot + 22, must be in the window. The
  // windowHoldsNothing test keeps a slot number worked out from an empty window from counting.
  if (window.windowFirstLine != windowHoldsNothing && topSlot >= 1 &&
      topSlot + textRows - 1 <= lastWindowSlot(trailer.linesPerPage)) {
    return;
  }
  int32_t p = pageOfLine(top, trailer.linesPerPage);
  if (p >= trailer.pageCount) p = p - 1;
  if (p <= 0) p = 1;
  moveWindowTo(program, p);
}

void printStatusPage(Program& program) {
  PrintContext context{program.console, program.dos, program.document, program.window, program.print, 0};
  printCurrentPage(context, program.viewer.statusPage);
  program.viewer.drawnTop = redrawAll;
  // A redraw covers the status and rows 2 to 24 but not row 25, so the key help is restored here.
  showKeyHelp(program);
}

void setColumnOffset(ViewerState& viewer, int32_t offset) {
  if (offset < 1) offset = 1;
  if (offset > viewer.maxColumnOffset) offset = viewer.maxColumnOffset;
  // Without a change drawnTop stays as it is and nothing is redrawn. Tab at 28 with a limit of 30
  // asks for 33 and gets 30; a second Tab ends here.
  if (offset == viewer.columnOffset) return;
  viewer.columnOffset = static_cast<int16_t>(offset);
  viewer.drawnTop = redrawAll;
}

}  // namespace

void moveWindowTo(Program& program, int32_t page) {
  const int32_t pageCount = program.document.trailer.pageCount;
  if (page > pageCount) page = pageCount;
  if (page < 1) page = 1;
  refillWindow(program.window, program.document, program.dos, static_cast<int16_t>(page));
}

const std::string& pagerLine(Program& program, int32_t line) {
  LineWindow& window = program.window;
  const DocumentTrailer& trailer = program.document.trailer;
  if (line < 0 || line > lastTextLine(trailer)) return windowSlot(window, -1);
  if (!windowHoldsLine(window, line)) moveWindowTo(program, pageOfLine(line, trailer.linesPerPage));
  return windowSlot(window, slotOfLine(window, line));
}

int32_t clampedTopLine(int32_t topLine, int32_t topLimit) {
  if (topLine < 1) topLine = 1;
  if (topLine >= topLimit) topLine = topLimit - 1;
  // Only a document shorter than one screen gets here: it shows from its start.
  if (topLine < 1) topLine = 1;
  return topLine;
}

std::string statusText(int16_t statusPage, int16_t pageCount) {
  // The trailing blanks wipe what a longer number left behind: going from page 1000 to page 7
  // shortens the text by three.
  return "Page  " + std::to_string(statusPage) + " of " + std::to_string(pageCount) + "   ";
}

std::string buildTextRow(std::string_view s, int16_t columnOffset) {
  std::string row(static_cast<std::size_t>(screenColumns), ' ');
  const std::size_t h = columnOffset < 1 ? 1 : static_cast<std::size_t>(columnOffset);
  if (h == 1) {
    for (std::size_t i = 0; i < row.size() && i < s.size(); ++i) row[i] = s[i];
  } else {
    // The marker stands where character h would be, even on a line too short to reach it.
    row[0] = static_cast<char>(leftMarker);
    // Columns 2-80 show characters h + 1 to h + 79.
    for (std::size_t i = 1; i < row.size() && h + i - 1 < s.size(); ++i) row[i] = s[h + i - 1];
  }
  // The marker replaces character h + 79. With 108 characters it shows at h = 28, since 107 are
  // reached, and not at h = 29.
  if (s.size() > h + 79) row[79] = static_cast<char>(rightMarker);
  return row;
}

uint16_t nextForeground(uint16_t attribute) {
  uint32_t fg = attribute % 16u + 1u;
  if (fg == 16u) fg = 0;
  return static_cast<uint16_t>(attribute / 16u * 16u + fg);
}

uint16_t nextBackground(uint16_t attribute) {
  uint32_t bg = attribute / 16u + 1u;
  // Backgrounds of 8 and up carry the blink bit and also wrap to 0: 0x9E gives 10, then 0x0E.
  if (bg > 7u) bg = 0;
  return static_cast<uint16_t>(attribute % 16u + bg * 16u);
}

void showKeyHelp(Program& program) {
  std::string text(keyHelpText);
  if (program.document.trailer.printAllowed != 0) text.replace(12, 13, "F2-Print Page");
  if (program.viewer.residentFlag != 0) text.replace(53, 12, "F10-Exit TSR");
  // Replacements have the length of what they cover, so later labels keep their columns. This one
  // comes last because it lies over both the F1 and F2 labels.
  if (program.search.continueHint != 0) text.replace(0, 26, "SPACE BAR-Continue Search ");
  program.console.messageText = text;
  showMessage(program.console);
  // The list of keys can give way on a short screen; the hint after a match
  // is news.
  program.console.display.setMessageBarSpare(program.search.continueHint == 0);
}

void drawTextRows(Program& program) {
  ViewerState& viewer = program.viewer;
  const auto attribute = static_cast<int16_t>(viewer.viewAttribute);
  for (int32_t b = 1; b <= textRows; ++b) {
    const std::string& s = pagerLine(program, viewer.topLine + b - 1);
    printRow(program.console, buildTextRow(s, viewer.columnOffset), static_cast<int16_t>(b + 1),
             attribute);
  }
  viewer.drawnTop = viewer.topLine;
}

Screen enterPager(Program& program) {
  Console& console = program.console;
  ViewerState& viewer = program.viewer;
  hideCursor(console);
  viewer.inPager = -1;

  std::string titleBar = console.blankLine;
  titleBar.resize(static_cast<std::size_t>(screenColumns), ' ');
  const DocumentTrailer& trailer = program.document.trailer;
  titleBar.replace(1, sizeof trailer.title, trailer.title, sizeof trailer.title);
  printRow(console, titleBar, 1, panelAttribute);
  showKeyHelp(program);
  setTextArea(console, static_cast<int16_t>(viewer.viewAttribute));
  openWindow(console);

  // Esc leaves the flag at -1, so without the reset a second visit would end after its first key.
  viewer.leavePager = 0;
  Screen next = Screen::menu;
  while (pagerPass(program, next)) {
  }
  return next;
}

bool pagerPass(Program& program, Screen& next) {
  ViewerState& viewer = program.viewer;
  const DocumentTrailer& trailer = program.document.trailer;

  viewer.topLine = clampedTopLine(viewer.topLine, viewer.topLimit);
  if (viewer.topLine != viewer.drawnTop) {
    coverScreen(program);
    viewer.statusPage = static_cast<int16_t>(pageOfLine(viewer.topLine, trailer.linesPerPage));
    // The status is printed before the rows: 19 characters from column 63 run one cell into row 2,
    // which drawTextRows then overwrites.
    printAt(program.console, statusText(viewer.statusPage, trailer.pageCount), 1, 63, panelAttribute);
    drawTextRows(program);
  }
  drawMatchHighlight(program);

  viewer.pagerKey = waitKey(program.console);
  switch (viewer.pagerKey) {
    case keyUp: viewer.topLine -= 1; break;
    case keyDown: viewer.topLine += 1; break;
    case keyPageUp: viewer.topLine -= 22; break;
    case keyPageDown: viewer.topLine += 22; break;
    case keyHome: viewer.topLine = 1; break;
    // Keys may overshoot; the clamp of the next pass brings topLimit back to topLimit - 1.
    case keyEnd: viewer.topLine = viewer.topLimit; break;
    case keyLeft: setColumnOffset(viewer, viewer.columnOffset - 1); break;
    case keyRight: setColumnOffset(viewer, viewer.columnOffset + 1); break;
    case keyTab: setColumnOffset(viewer, viewer.columnOffset + 5); break;
    case keyShiftTab: setColumnOffset(viewer, viewer.columnOffset - 5); break;
    case keyCtrlLeft: setColumnOffset(viewer, 1); break;
    case keyCtrlRight: setColumnOffset(viewer, viewer.maxColumnOffset); break;
    case keyF1: goToPage(program); break;
    case keyF3: startSearch(program); break;
    case keySpace: continueSearch(program); break;
    case keyF2:
      if (trailer.printAllowed != 0) printStatusPage(program);
      break;
    case 'F':
    case 'f':
      viewer.viewAttribute = nextForeground(viewer.viewAttribute);
      drawTextRows(program);
      break;
    case 'B':
    case 'b':
      viewer.viewAttribute = nextBackground(viewer.viewAttribute);
      drawTextRows(program);
      break;
    case keyF10:
      if (viewer.residentFlag != 0) {
        next = Screen::endActivation;
        return false;
      }
      break;
    case keyEscape: viewer.leavePager = -1; break;
    default: break;
  }

  if (viewer.leavePager != 0) {
    next = trailer.printAllowed != 0 || trailer.residentAllowed != 0 ? Screen::menu : Screen::endActivation;
    return false;
  }
  return true;
}

}  // namespace selfdoc
