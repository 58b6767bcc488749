// ResidentHost: the five operations the viewer's resident flows stand on,
// and the one thing they ask of it: why it refused an install.
//
// The hot key menu, the install flow and the removal flow (resident_flows.h)
// and what the resident copy does differently in an activation are the
// viewer's; how a copy stays resident, finds another copy, removes itself and
// leaves a pop-up is the host's. On DOS, real or simulated, these are the
// memory control block and identity marker algorithms over the resident
// kernel (DosResidentHost); a host without DOS supplies them its own way and
// needs no kernel at all (doc/resident.md says what it must keep).
#pragma once

#include <cstdint>
#include <string_view>

#include "resident/kernel_state.h"

namespace selfdoc {

// installResident's codes.
enum : int16_t {
  installDone = 0,
  installCopyResident = 111,   // another copy with the same identity is resident
  installKernelAttached = 112, // this copy's kernel is already attached
};
// When a copy is already resident the program ends instead of staying
// resident with a hot key that nothing would ever answer.
constexpr std::string_view alreadyResidentText = "TSR already installed.";
// removeResident's results.
enum : int16_t { residentRemoved = -1, residentNotRemoved = 0 };

class ResidentHost {
 public:
  virtual ~ResidentHost() = default;

  // Records the hot key and attaches the pop-up machinery; the copy goes on
  // running until stayResident. 0, 111 or 112; with 111 and 112 nothing was
  // changed.
  virtual int16_t installResident(HotKey hotKey, std::string_view identity) = 0;
  // The data segment of another resident copy with the same identity (the
  // same first 16 characters), or 0.
  virtual uint16_t findResidentCopy(std::string_view identity) = 0;
  // Marks the copy as resident and ends the process, keeping it in memory.
  // On DOS it does not return; a host that keeps the process alive returns,
  // and the caller then ends its activation as gone resident.
  virtual void stayResident(std::string_view identity) = 0;
  // Called in a pop-up: removes the running copy. residentRemoved, or
  // residentNotRemoved with the copy still resident and its hot key working
  // (or, when its memory could not be freed, still in memory but unhooked).
  virtual int16_t removeResident() = 0;
  // The activation's way out of a pop-up, back to the interrupted program.
  // The activation returns after calling it.
  virtual void popDown() = 0;
  // The line the install flow writes for an install that installResident
  // refused with `code`: alreadyResidentText, unless the host refused for a
  // reason of its own (a code beyond 112).
  virtual std::string_view refusalText(int16_t code) const {
    (void)code;
    return alreadyResidentText;
  }
};

}  // namespace selfdoc
