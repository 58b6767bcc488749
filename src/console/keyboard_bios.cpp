#include "console/keyboard_bios.h"

namespace selfdoc {

KeyCode BiosKeySource::readKey() {
  bool none;
  uint16_t ax = 0x0100;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "memory");
  if (none) return 0;
  ax = 0x0000;
  asm volatile("int $0x16" : "+a"(ax) : : "cc", "memory");
  // Some BIOSes return from INT 16h with interrupts off.
  asm volatile("sti");
  return keyCodeOfBiosWord(ax);
}

}  // namespace selfdoc
