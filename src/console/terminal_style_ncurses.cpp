// The pure part of the terminal binding: PC attributes as the terminal
// shows them. No curses here, so the unit
// tests check the mapping without a terminal.
#include "console/terminal_ncurses.h"

namespace selfdoc {

CellStyle styleFor(uint8_t attribute, ColourMode mode) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  CellStyle style;
  style.blink = (attribute & 0x80) != 0;
  if (mode == ColourMode::monochrome) {
    // As a monochrome display shows them: dark text on a lit background is
    // reverse video, dark on dark shows nothing, blue (1) is underlined and
    // the intensity bit is bold. Colours stay at the terminal's own.
    style.bold = (foreground & 0x08) != 0;
    if ((foreground & 0x07) == 0) {
      if (background == 0)
        style.invisible = true;
      else
        style.reverse = true;
    } else if ((foreground & 0x07) == 1) {
      style.underline = true;
    }
    return style;
  }
  style.background = cursesColour(background);
  style.invisible = foreground == background;
  if (mode == ColourMode::sixteenColours) {
    style.foreground = cursesColour(foreground);
  } else {
    style.foreground = cursesColour(foreground & 0x07);
    style.bold = (foreground & 0x08) != 0;
  }
  return style;
}

}  // namespace selfdoc
