// DosResidentPlatform: the resident kernel's machine on real-mode DOS.
//
// The vectors, DOS services, ports and memory of ResidentPlatform as INT 21h
// functions, IN and OUT, and bytes at far addresses. The kernel's handlers
// are reached through the assembly stubs of targets/dos/interrupt_stubs.S, one per
// hooked vector: a stub saves every register, moves onto this program's
// segment and stack, calls residentDispatch (which runs handleInterrupt) and
// then returns the way the handler's Effect says: IRET, a far jump to the
// previous handler through its chain slot, or a far return that leaves the
// caller's flags word on its stack.
//
// Stacks. C++ code needs SS equal to DS, so a stub entered on another
// program's stack switches to the interrupt stack in this program's bss; one
// entered on this program's own stack (its main program, or a pop-up, or a
// handler interrupted by another) stays on it. A call of a previous handler
// from C++ lowers the interrupt stack's top below itself for the length of
// the call, so that an interrupt arriving while DOS runs on its own stack
// finds free stack below the frames still in use. A pop-up's activation
// runs on the program's stack at its start depth (runOnProgramStack).
#pragma once

#include <cstdint>
#include <string_view>

#include "resident/dos_resident_host.h"
#include "resident/kernel.h"
#include "resident/resident_platform.h"

namespace selfdoc {

class DosResidentPlatform : public ResidentPlatform {
 public:
  FarAddress getVector(uint8_t vector) override;
  void setVector(uint8_t vector, FarAddress handler) override;
  FarAddress handlerAddress(uint8_t vector) override;

  uint8_t readKeyboardData() override;
  void acknowledgeKeyboard() override;
  void endOfInterrupt() override;
  uint8_t readShiftFlags() override;
  void enableInterrupts() override;
  void disableInterrupts() override;

  void jumpToPrevious(const ChainSlot& slot, Registers& registers) override;
  void callPrevious(const ChainSlot& slot, Registers& registers, ServiceReturn kind) override;

  uint16_t dosVersion() override;
  FarAddress inDosAddress() override;
  uint16_t currentPsp() override;
  void setCurrentPsp(uint16_t psp) override;
  FarAddress currentDta() override;
  void setCurrentDta(FarAddress dta) override;
  uint16_t firstMemoryBlock() override;

  uint8_t readByte(uint16_t segment, uint16_t offset) override;
  void writeByte(uint16_t segment, uint16_t offset, uint8_t value) override;

  bool freeBlock(uint16_t segment) override;
  bool resizeBlock(uint16_t segment, uint16_t paragraphs) override;
  // Before DOS keeps the block, the heap is cut down to what it holds plus
  // room for a pop-up's needs, and the pop-up stack is put right above it:
  // the main program's stack at the top of the segment is not needed once
  // the process has ended, so the block kept is smaller than `paragraphs`.
  void terminateAndStayResident(uint8_t exitCode, uint16_t paragraphs) override;

  void writeStandardOutput(std::string_view text) override;
};

// The image facts of this copy: the identity marker in its bss, the whole
// 64 KB segment as its block until it goes resident.
ResidentImage dosResidentImage();

// Makes `host` the copy whose kernel the stubs run; before that a stub
// passes nothing anywhere (no vector holds one).
void connectResidentStubs(DosResidentHost& host);

// Where pop-ups enter `entry`: on the program's own stack at its start
// depth, as the main program began.
ResumePoint programStackResumePoint(ResumePoint entry);

// The heap a pop-up finds free above the blocks in use when the copy goes
// resident: 2 KB for its screens' texts and four times the document's
// longest line (the window's copy of a line, the one being decoded, and a
// line being printed or searched). Without it a long line would end the
// pop-up in "out of memory", which would end the program it interrupted.
void reservePopUpHeap(uint32_t longestLine);

}  // namespace selfdoc
