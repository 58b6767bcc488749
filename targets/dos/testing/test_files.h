// Whole files written and looked for through INT 21h, for the DOS test
// helpers that leave their findings in files for the test to read.
#pragma once

#include <cstdint>

#include "services/real_mode_dos.h"

namespace selfdoc::dos {

// Creates or empties `name` and writes `size` bytes to it; nothing when DOS
// cannot create it.
inline void writeWholeFile(const char* name, const void* data, uint16_t size) {
  Registers r;
  r.ax = 0x3C00;
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
  callDos(r);
  if (r.carry) return;
  const uint16_t handle = r.ax;
  r = Registers{};
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = size;
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data));
  callDos(r);
  r = Registers{};
  r.ax = 0x3E00;
  r.bx = handle;
  callDos(r);
}

inline bool fileExists(const char* name) {
  Registers r;
  r.ax = 0x3D00;
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
  callDos(r);
  if (r.carry) return false;
  r.bx = r.ax;
  r.ax = 0x3E00;
  callDos(r);
  return true;
}

}  // namespace selfdoc::dos
