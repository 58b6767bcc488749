// PcTextDisplay: the Display over the PC's own text screen. The cells are the
// text-mode video buffer (B000h when the CRT controller in the BIOS data area
// is the monochrome one at 3B4h, else B800h), 160 bytes a row; the cursor and
// the bell go through BIOS INT 10h on the active display page; the adapter
// class comes from the hardware and BIOS tests of classifyPcAdapter.
//
// On a CGA without an EGA or VGA BIOS every cell is written during a
// horizontal retrace, so the screen shows no snow.
#pragma once

#include "console/display.h"

namespace selfdoc {

class PcTextDisplay : public Display {
 public:
  PcTextDisplay();

  ScreenCell cell(int index) const override;
  void setCell(int index, ScreenCell value) override;
  uint16_t cursorShape() const override;
  void setCursorShape(uint16_t shape) override;
  uint16_t cursorPosition() const override;
  void setCursorPosition(uint16_t position) override;
  void beep() override;
  int16_t classifyAdapter() override;
  bool colourBuffer() const override { return segment_ == 0xB800; }

 private:
  uint8_t activePage() const;

  uint16_t segment_;
  bool waitForRetrace_;
};

// The adapter class 1-11 by the five tests in order: a Hercules card's
// changing vertical sync, the VGA display combination, the EGA information,
// a monochrome CRT controller, and the display combination once more (MCGA,
// else a CGA).
int16_t classifyPcAdapter();

}  // namespace selfdoc
