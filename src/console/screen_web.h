// WebDisplay: the 80 x 25 cells in a web page.
//
// The grid is plain memory (CellDisplay); a flush hands the page (page.js)
// the 4000 bytes of character and attribute and the cursor, which it draws
// as text: rows of runs of one attribute, the PC's 16 colours, blink, and
// the cursor in its scan lines. A flush that would show the same picture
// again is skipped, so that the searches and the print engine, which flush
// before every key they poll, cost the page nothing. The display shows
// anything only while the full-screen session runs (setLive): the lines on
// standard output stand in the page before it, and the last screen stays
// after it, whatever the viewer puts back into the cells on its way out.
// The page tells the glyph of every byte by the code page 437 table, which
// it gets from here once.
#pragma once

#include <array>
#include <cstdint>

#include "console/display.h"

namespace selfdoc {

class WebDisplay : public CellDisplay {
 public:
  WebDisplay();

  void beep() override;
  void flush() override;

  void setLive(bool live);

 private:
  bool live_ = false;
  bool shown_ = false;  // something was presented since the session began
  std::array<ScreenCell, screenCellCount> presented_{};
  uint16_t presentedShape_ = 0;
  uint16_t presentedPosition_ = 0;
};

}  // namespace selfdoc
