// The resident kernel: the interrupt handlers that recognise the hot key and
// pop the viewer up at a safe moment, the hooking and unhooking of their
// eleven vectors, and the switch into and out of a pop-up.
//
// Each handler is a decision procedure over the interrupt's event and the
// KernelState whose result is one Effect; the decide* functions are that
// decision alone, with no machine behind them. The *Handler functions read
// the event through the ResidentPlatform, decide, and carry the effect out:
// they pass the interrupt on through the vector's chain slot, swallow the
// key, or call the previous handler and then pop up. A DOS binding calls
// handleInterrupt from a small stub per vector that saves the registers and
// returns the way the Effect says; the simulated PC of the tests does the
// same. doc/resident.md describes the design.
#pragma once

#include <cstdint>

#include "resident/kernel_state.h"
#include "resident/resident_platform.h"

namespace selfdoc {

// What a handler did with its interrupt; it also tells the stub how to return.
enum class Effect : uint8_t {
  passOn,         // jumped to the previous handler, which returned to the interrupted code
  swallow,        // kept the key from the previous handler; IRET
  popUp,          // called the previous handler, then ran a pop-up; IRET
  serviceResult,  // called the previous service; returned with its result flags (RETF 2)
  farReturn,      // absolute disk: far return, the caller's flags word left on its stack
  notHooked,      // no handler of this copy for the vector, or its slot is empty: IRET, nothing done
};

// The two DOS bytes the pop-up tests read.
struct DosBytes {
  uint8_t inDos = 0;
  uint8_t criticalError = 0;
};

// Hot key (09h): swallow when the scan code is the hot key's and the four
// shift bits equal its mask; anything else, the release code included, is
// passed on.
Effect decideHotKey(const KernelState& state, uint8_t scanCode, uint8_t shiftFlags);
// Timer (08h), its five tests in order. Counts a busy tick down, or drops a
// request made during a pop-up, as it decides. passOn or popUp.
Effect decideTimer(KernelState& state, DosBytes bytes);
// DOS idle (28h): tests neither InDOS nor the BIOS count and never counts
// down. passOn or popUp.
Effect decideIdle(const KernelState& state, uint8_t criticalError);
// DOS services (21h): function 00h becomes 4Ch with the same AL; 01h-0Ch are
// console calls, which the filter calls itself (serviceResult); the console
// flag is set for those and cleared for everything else. passOn or
// serviceResult.
Effect decideDosCall(KernelState& state, Registers& registers);
// Keyboard service (16h): functions 00h and 10h wait for a key.
constexpr bool isBlockingRead(uint8_t function) { return (function & 0xEF) == 0; }

// DOS 3.10 and later keep the critical-error byte one below InDOS.
constexpr uint16_t firstVersionWithAdjacentFlags = 0x030A;

// At every program start: keeps the DOS version and the critical-error
// byte's address. Before 3.10 the byte is found by the compare that guards
// DOS's own INT 28h call; offset 0 of the DOS segment when none is found.
void locateDosFlags(Kernel& kernel, ResidentPlatform& platform);
// The critical-error byte's offset found by that scan in `segment`, or 0.
uint16_t scanForCriticalErrorByte(ResidentPlatform& platform, uint16_t segment);

// Hooks the eleven vectors in attachOrder, keeping each previous handler in
// its slot. A vector whose slot is already in use is left as it is, so the
// kernel never chains to itself.
void attachKernel(Kernel& kernel, ResidentPlatform& platform);
bool isAttached(const Kernel& kernel);
// Unhooks the vectors when every hooked one still holds this copy's handler;
// otherwise changes nothing and fails. With nothing hooked it succeeds.
bool detachKernel(Kernel& kernel, ResidentPlatform& platform);

// One interrupt arriving at this copy's handler for `vector`.
Effect handleInterrupt(Kernel& kernel, ResidentPlatform& platform, uint8_t vector,
                       Registers& registers);
Effect hotKeyHandler(Kernel& kernel, ResidentPlatform& platform, Registers& registers);
Effect timerHandler(Kernel& kernel, ResidentPlatform& platform, Registers& registers);
Effect idleHandler(Kernel& kernel, ResidentPlatform& platform, Registers& registers);
// BIOS video, disk, serial and printer (10h, 13h, 14h, 17h).
Effect busyWrapper(Kernel& kernel, ResidentPlatform& platform, uint8_t vector,
                   Registers& registers);
Effect keyboardServiceWrapper(Kernel& kernel, ResidentPlatform& platform, Registers& registers);
// Absolute disk read and write (25h, 26h).
Effect absoluteDiskWrapper(Kernel& kernel, ResidentPlatform& platform, uint8_t vector,
                           Registers& registers);
Effect dosCallFilter(Kernel& kernel, ResidentPlatform& platform, Registers& registers);

// Entered from the timer and idle handlers with poppedUp set. Until the copy
// has gone resident it returns at once; then it makes the program's PSP
// current, keeping the interrupted PSP and DTA, and enters the activation at
// resumePoint. When the activation returns, whatever popDown has not yet put
// back is put back.
void popUp(Kernel& kernel, ResidentPlatform& platform);
// The activation's way out: the interrupted PSP and DTA current again and
// the pop-up's stack given up. Doing it twice does nothing the second time.
// (On DOS the binding's stack switch returns into the kernel handler; here
// the activation returns to popUp after calling it.)
void popDown(Kernel& kernel, ResidentPlatform& platform);

// The current PSP and setting it. On DOS 2 the critical-error byte is raised
// around the call, so that DOS serves it on its critical-error stack.
uint16_t getProcess(Kernel& kernel, ResidentPlatform& platform);
void setProcess(Kernel& kernel, ResidentPlatform& platform, uint16_t psp);

}  // namespace selfdoc
