/*
 * Reads and writes the text buffer directly with far peeks and pokes, and leaves the cursor, bell
 * and page number to INT 10h. The constructor picks the segment from the CRT port and, on B800h,
 * lets the EGA call decide whether setCell has to wait for a retrace; both choices then hold for
 * the object's life. Classification uses the same two probes but stores nothing.
 */
#include "console/screen_pc.h"

#include "services/real_mode_dos.h"

namespace selfdoc {

namespace {

using dos::Registers;

constexpr uint16_t biosData = 0x40;
constexpr uint16_t crtPortLow = 0x63;

// The low byte of the port is enough: it is B4h for 3B4h and D4h for 3D4h.
bool crtPortIsMono() { return dos::peekByte(biosData, crtPortLow) == 0xB4; }

// INT 10h AH = 12h, BL = 10h changes BL only where an EGA-class BIOS answers.
bool egaBiosPresent(Registers& r) {
  // On success r still holds the BH and CX that the BIOS returned, and classifyPcAdapter reads
  // them.
  r = Registers{};
  r.ax = 0x1200;
  r.bx = 0x0010;
  dos::callVideo(r);
  return (r.bx & 0xFFu) != 0x10;
}

}  // namespace

START_UP_CODE int16_t classifyPcAdapter() {
  const bool mono = crtPortIsMono();
  if (mono) {
    // One change of bit 7 within 32,768 reads settles class 2; a bit that stays put leaves the
    // decision to the BIOS tests.
    const uint8_t first = dos::inPort(0x3BA) & 0x80u;
    for (uint16_t i = 0; i < 32768u; ++i) {
      if ((dos::inPort(0x3BA) & 0x80u) != first) return 2;
    }
  }
  Registers r;
  r.ax = 0x1A00;
  dos::callVideo(r);
  if ((r.ax & 0xFFu) == 0x1A) {
    const uint8_t code = static_cast<uint8_t>(r.bx);
    if (code == 7) return mono ? 6 : 11;
    if (code == 8) return mono ? 6 : 7;
  }
  if (egaBiosPresent(r)) {
    const uint8_t switches = static_cast<uint8_t>(r.cx);
    const uint8_t colourMode = static_cast<uint8_t>(r.bx >> 8);
    // CL = 9 gives 9 & 6 = 0, so BH alone picks 5 or 4. With both bits set and BH not 0 nothing is
    // returned, and the tests below decide.
    if ((switches & 0x06u) == 0x06u) {
      if (colourMode == 0) return 10;
    } else {
      return colourMode == 0 ? 5 : 4;
    }
  }
  if (mono) return 1;
  r = Registers{};
  r.ax = 0x1A00;
  dos::callVideo(r);
  if ((r.ax & 0xFFu) == 0) return 3;
  return static_cast<uint8_t>(r.bx) == 0x0B ? 8 : 9;
}

START_UP_CODE PcTextDisplay::PcTextDisplay() : segment_(crtPortIsMono() ? 0xB000 : 0xB800), waitForRetrace_(false) {
  if (segment_ == 0xB800) {
    Registers r;
    waitForRetrace_ = !egaBiosPresent(r);
  }
}

ScreenCell PcTextDisplay::cell(int index) const {
  const uint16_t word = dos::peekWord(segment_, static_cast<uint16_t>(index * 2));
  return ScreenCell{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
}

void PcTextDisplay::setCell(int index, ScreenCell value) {
  const uint16_t offset = static_cast<uint16_t>(index * 2);
  const uint16_t word = static_cast<uint16_t>(value.character | (value.attribute << 8));
  if (!waitForRetrace_) {
    dos::pokeWord(segment_, offset, word);
    return;
  }
  // Wait out a retrace already under way, then write at the start of the
  // next one with interrupts off, so the store lands inside it.
  while ((dos::inPort(0x3DA) & 1u) != 0) {
  }
  asm volatile("cli" ::: "memory");
  while ((dos::inPort(0x3DA) & 1u) == 0) {
  }
  dos::pokeWord(segment_, offset, word);
  asm volatile("sti" ::: "memory");
}

uint8_t PcTextDisplay::activePage() const {
  Registers r;
  r.ax = 0x0F00;
  dos::callVideo(r);
  return static_cast<uint8_t>(r.bx >> 8);
}

uint16_t PcTextDisplay::cursorShape() const {
  Registers r;
  r.ax = 0x0300;
  // INT 10h takes the page in BH, hence the shift by 8.
  r.bx = static_cast<uint16_t>(activePage() << 8);
  dos::callVideo(r);
  return r.cx;
}

void PcTextDisplay::setCursorShape(uint16_t shape) {
  Registers r;
  r.ax = 0x0100;
  r.cx = shape;
  dos::callVideo(r);
}

uint16_t PcTextDisplay::cursorPosition() const {
  Registers r;
  r.ax = 0x0300;
  r.bx = static_cast<uint16_t>(activePage() << 8);
  dos::callVideo(r);
  return r.dx;
}

void PcTextDisplay::setCursorPosition(uint16_t position) {
  Registers r;
  r.ax = 0x0200;
  r.bx = static_cast<uint16_t>(activePage() << 8);
  r.dx = position;
  dos::callVideo(r);
}

void PcTextDisplay::beep() {
  Registers r;
  // Teletype output (AH = 0Eh) of character 7 sounds the bell instead of drawing a glyph.
  r.ax = 0x0E07;
  r.bx = static_cast<uint16_t>(activePage() << 8);
  dos::callVideo(r);
}

START_UP_CODE int16_t PcTextDisplay::classifyAdapter() { return classifyPcAdapter(); }

}  // namespace selfdoc
