// BiosKeySource: the KeySource over the BIOS keyboard service, INT 16h.
// AH = 01h tells whether a keystroke waits (zero flag set: none); AH = 00h
// takes it, character in AL and scan code in AH. The key code is the
// character, or minus the scan code for a key without one.
#pragma once

#include "console/display.h"

namespace selfdoc {

class BiosKeySource : public KeySource {
 public:
  KeyCode readKey() override;
};

// The KeyCode of a BIOS keystroke word (scan code high, character low).
constexpr KeyCode keyCodeOfBiosWord(uint16_t word) {
  const uint8_t character = static_cast<uint8_t>(word);
  return character != 0 ? static_cast<KeyCode>(character)
                        : static_cast<KeyCode>(-static_cast<int16_t>(word >> 8));
}

}  // namespace selfdoc
