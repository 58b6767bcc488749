// The state of the resident kernel: the hot key word, the counters and flags
// the interrupt handlers share (KernelState), the chain slot of each hooked
// vector, the switching state of a pop-up (ResidentContext) and what the
// program keeps from its start (own PSP, DOS version, where the
// critical-error byte is). All of it is zero, or FFFF:FFFF for the slots,
// when the program is loaded. The procedures over it are in kernel.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "resident/resident_platform.h"

namespace selfdoc {

// High byte the shift-state mask (bit 0 right Shift, bit 1 left Shift, bit 2
// Ctrl, bit 3 Alt), low byte the make code of the key.
using HotKey = uint16_t;

constexpr uint8_t hotKeyScanCode(HotKey hotKey) { return static_cast<uint8_t>(hotKey & 0xFF); }
constexpr uint8_t hotKeyShiftMask(HotKey hotKey) { return static_cast<uint8_t>(hotKey >> 8); }

// The four hot keys offered to the user; all want Ctrl and Alt and neither
// Shift key.
constexpr HotKey hotKeyCtrlAltD = 0x0C20;
constexpr HotKey hotKeyCtrlAltV = 0x0C2F;
constexpr HotKey hotKeyCtrlAltTab = 0x0C0F;
constexpr HotKey hotKeyCtrlAltBackSpace = 0x0C0E;

// The shift flags compared with the mask: the two Shift keys, Ctrl and Alt.
// The lock and Insert states above them never take part.
constexpr uint8_t shiftStateBits = 0x0F;

// A request lives this many timer ticks in which DOS is busy, about a second.
constexpr uint16_t requestLifetime = 18;

// poppedUp, dosConsoleCall and onOwnStack while set.
constexpr uint8_t flagSet = 0xFF;
constexpr uint16_t ownStackMark = 0x3FFF;
constexpr uint16_t residentMark = 0xFFFF;

struct KernelState {
  uint16_t inDosFlag = 0;          // offset of the InDOS byte
  uint16_t criticalErrorFlag = 0;  // offset of the critical-error byte
  uint16_t dosSegment = 0;         // segment of both
  uint8_t hotScanCode = 0;
  uint8_t hotShiftMask = 0;
  uint16_t diskReadFlags = 0;   // INT 25h result flags, held across the busy count
  uint16_t diskWriteFlags = 0;  // INT 26h, the same
  uint16_t requestTicks = 0;    // ticks left for a pending pop-up; 0 = none
  uint8_t poppedUp = 0;
  uint8_t biosBusy = 0;         // wrapped BIOS and absolute-disk services in progress
  uint8_t dosConsoleCall = 0;   // while a DOS function 01h-0Ch runs
};

// Where a pop-up enters the viewer: the activation's entry and the program
// it runs on. The entry returns when the activation has ended through
// popDown.
struct ResumePoint {
  void (*entry)(void* program) = nullptr;
  void* program = nullptr;
};

struct ResidentContext {
  ResumePoint resumePoint;
  // 0 until the copy has gone resident, then 0xFFFF; from the first pop-up
  // on the interrupted PSP. Only zero or not is ever asked.
  uint16_t wentResident = 0;
  uint16_t onOwnStack = 0;           // ownStackMark while a pop-up runs on the program's stack
  FarAddress interruptedStack;       // SS:SP of the interrupted program, kept by the stack switch
  uint16_t interruptedProcess = 0;   // PSP current when the pop-up began; 0 = no switch in force
  FarAddress interruptedTransferArea;
  uint16_t startStackPointer = 0;    // SP with which the main program began
};

// The eleven vectors, in the order attachKernel hooks them: the keyboard
// last, so that no hot key is recognised before every other hook is in place.
constexpr std::size_t kernelVectorCount = 11;
constexpr std::array<uint8_t, kernelVectorCount> attachOrder = {
    0x08, 0x10, 0x13, 0x14, 0x16, 0x17, 0x21, 0x25, 0x26, 0x28, 0x09};
// detachKernel's order: the keyboard first, so the hot key dies first.
constexpr std::array<uint8_t, kernelVectorCount> detachOrder = {
    0x09, 0x08, 0x10, 0x13, 0x14, 0x16, 0x17, 0x21, 0x25, 0x26, 0x28};

// Everything the kernel of one copy keeps.
struct Kernel {
  KernelState state;
  // Indexed like attachOrder.
  std::array<ChainSlot, kernelVectorCount> slots = [] {
    std::array<ChainSlot, kernelVectorCount> all{};
    all.fill(unhookedSlot);
    return all;
  }();
  ResidentContext context;
  uint16_t ownProcess = 0;     // this copy's PSP
  uint16_t dosVersion = 0;     // major in the low byte, minor in the high byte
  FarAddress criticalErrorAddress;
};

// The slot index of a kernel vector, or kernelVectorCount for any other.
constexpr std::size_t slotIndex(uint8_t vector) {
  for (std::size_t i = 0; i < kernelVectorCount; ++i) {
    if (attachOrder[i] == vector) return i;
  }
  return kernelVectorCount;
}

}  // namespace selfdoc
