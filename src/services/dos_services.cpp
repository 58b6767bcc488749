/*
 * Fills a far block through a small stack buffer, one read() after another, until the count is met
 * or a read falls short.
 */
#include "services/dos_services.h"

#include "services/far_block.h"

namespace selfdoc {

uint16_t DosServices::readInto(int16_t number, FarBlock& block, uint16_t count) {
  if (count > block.size()) count = static_cast<uint16_t>(block.size());
  uint8_t piece[512];
  uint16_t done = 0;
  while (done < count) {
    const uint16_t left = static_cast<uint16_t>(count - done);
    const uint16_t want = left < sizeof piece ? left : static_cast<uint16_t>(sizeof piece);
    const uint16_t got = read(number, piece, want);
    // A larger count would make the copy below run past `piece`.
    if (got > want) break;
    block.write(done, piece, got);
    done = static_cast<uint16_t>(done + got);
    if (got < want || errorState() != errorNone) break;
  }
  return done;
}

}  // namespace selfdoc
