#include "resident/kernel.h"

namespace selfdoc {

namespace {

constexpr uint8_t dosTerminate = 0x00;
constexpr uint8_t dosTerminateWithCode = 0x4C;
constexpr uint8_t lastConsoleFunction = 0x0C;
constexpr uint8_t keyAvailableBit = 0x01;  // 00h -> 01h, 10h -> 11h

uint8_t increment(uint8_t value) { return static_cast<uint8_t>(value + 1u); }
uint8_t decrement(uint8_t value) { return static_cast<uint8_t>(value - 1u); }

ChainSlot& slotOf(Kernel& kernel, uint8_t vector) { return kernel.slots[slotIndex(vector)]; }

bool hooked(const ChainSlot& slot) { return slot.offset != unhookedSlot.offset; }

// A far jump through the slot, with interrupts disabled as the previous
// handler expects to be entered.
Effect passOn(ResidentPlatform& platform, const ChainSlot& slot, Registers& registers) {
  platform.disableInterrupts();
  platform.jumpToPrevious(slot, registers);
  return Effect::passOn;
}

DosBytes readDosBytes(const Kernel& kernel, ResidentPlatform& platform) {
  const KernelState& state = kernel.state;
  return DosBytes{platform.readByte(state.dosSegment, state.inDosFlag),
                  platform.readByte(state.dosSegment, state.criticalErrorFlag)};
}

// The common end of both pop-up paths once the previous handler has run:
// the request is taken with interrupts disabled, and poppedUp fences the
// whole pop-up so that none can start inside it.
void runPopUp(Kernel& kernel, ResidentPlatform& platform) {
  platform.disableInterrupts();
  kernel.state.requestTicks = 0;
  platform.enableInterrupts();
  kernel.state.poppedUp = flagSet;
  popUp(kernel, platform);
  platform.disableInterrupts();
  kernel.state.poppedUp = 0;
}

// The critical-error byte moves under DOS 2's PSP calls; the byte wraps as
// the processor's INC and DEC do.
void bumpCriticalError(Kernel& kernel, ResidentPlatform& platform, bool up) {
  const FarAddress at = kernel.criticalErrorAddress;
  const uint8_t value = platform.readByte(at.segment, at.offset);
  platform.writeByte(at.segment, at.offset, up ? increment(value) : decrement(value));
}

bool isDos2(const Kernel& kernel) { return (kernel.dosVersion & 0xFF) == 2; }

}  // namespace

Effect decideHotKey(const KernelState& state, uint8_t scanCode, uint8_t shiftFlags) {
  if (scanCode != state.hotScanCode) return Effect::passOn;
  if ((shiftFlags & shiftStateBits) != state.hotShiftMask) return Effect::passOn;
  return Effect::swallow;
}

Effect decideTimer(KernelState& state, DosBytes bytes) {
  if (state.requestTicks == 0) return Effect::passOn;
  if (state.poppedUp == flagSet) {
    state.requestTicks = 0;
    return Effect::passOn;
  }
  if (state.biosBusy != 0) return Effect::passOn;
  if (bytes.criticalError != 0) {
    --state.requestTicks;
    return Effect::passOn;
  }
  if (bytes.inDos != 0 && state.dosConsoleCall != flagSet) {
    --state.requestTicks;
    return Effect::passOn;
  }
  return Effect::popUp;
}

Effect decideIdle(const KernelState& state, uint8_t criticalError) {
  if (state.requestTicks == 0) return Effect::passOn;
  if (state.poppedUp == flagSet) return Effect::passOn;
  if (criticalError != 0) return Effect::passOn;
  return Effect::popUp;
}

Effect decideDosCall(KernelState& state, Registers& registers) {
  const uint8_t function = registers.ah();
  if (function == dosTerminate) {
    // Function 00h ends the process whose PSP is the caller's code segment;
    // 4Ch ends the current one, which is what a program meant.
    registers.setAh(dosTerminateWithCode);
    state.dosConsoleCall = 0;
    return Effect::passOn;
  }
  if (function <= lastConsoleFunction) {
    state.dosConsoleCall = flagSet;
    return Effect::serviceResult;
  }
  state.dosConsoleCall = 0;
  return Effect::passOn;
}

START_UP_CODE uint16_t scanForCriticalErrorByte(ResidentPlatform& platform, uint16_t segment) {
  // cmp byte [offset], imm8 (80 3E lo hi imm) shortly before an INT 28h
  // (CD 28): DOS tests the critical-error byte before it calls the idle
  // interrupt. A CD nearer than 7 bytes to the segment start has no compare.
  for (uint32_t at = 7; at < 0xFFFFu; ++at) {
    const auto offset = static_cast<uint16_t>(at);
    if (platform.readByte(segment, offset) != 0xCD) continue;
    if (platform.readByte(segment, static_cast<uint16_t>(offset + 1u)) != 0x28) continue;
    if (platform.readByte(segment, static_cast<uint16_t>(offset - 7u)) != 0x80) continue;
    if (platform.readByte(segment, static_cast<uint16_t>(offset - 6u)) != 0x3E) continue;
    return readWord(platform, segment, static_cast<uint16_t>(offset - 5u));
  }
  return 0;
}

START_UP_CODE void locateDosFlags(Kernel& kernel, ResidentPlatform& platform) {
  const uint16_t version = platform.dosVersion();
  kernel.dosVersion = version;
  const FarAddress inDos = platform.inDosAddress();
  const auto majorMinor = static_cast<uint16_t>(((version & 0xFF) << 8) | (version >> 8));
  const uint16_t offset = majorMinor >= firstVersionWithAdjacentFlags
                              ? static_cast<uint16_t>(inDos.offset - 1u)
                              : scanForCriticalErrorByte(platform, inDos.segment);
  kernel.criticalErrorAddress = FarAddress{offset, inDos.segment};
}

START_UP_CODE void attachKernel(Kernel& kernel, ResidentPlatform& platform) {
  const FarAddress inDos = platform.inDosAddress();
  kernel.state.inDosFlag = inDos.offset;
  kernel.state.dosSegment = inDos.segment;
  kernel.state.criticalErrorFlag = kernel.criticalErrorAddress.offset;
  for (const uint8_t vector : attachOrder) {
    ChainSlot& slot = slotOf(kernel, vector);
    if (hooked(slot)) continue;
    slot = platform.getVector(vector);
    platform.disableInterrupts();
    platform.setVector(vector, platform.handlerAddress(vector));
    platform.enableInterrupts();
  }
}

bool isAttached(const Kernel& kernel) {
  return kernel.slots[slotIndex(0x21)].segment != unhookedSlot.segment;
}

bool detachKernel(Kernel& kernel, ResidentPlatform& platform) {
  const auto stillOurs = [&](uint8_t vector) {
    return platform.getVector(vector) == platform.handlerAddress(vector);
  };
  for (const uint8_t vector : detachOrder) {
    if (hooked(slotOf(kernel, vector)) && !stillOurs(vector)) return false;
  }
  for (const uint8_t vector : detachOrder) {
    ChainSlot& slot = slotOf(kernel, vector);
    if (!hooked(slot)) continue;
    // Only an interrupt handler could have hooked it since the test pass;
    // the vectors not yet restored then stay hooked and working.
    if (!stillOurs(vector)) return false;
    platform.disableInterrupts();
    platform.setVector(vector, slot);
    platform.enableInterrupts();
    slot = unhookedSlot;
  }
  return true;
}

Effect hotKeyHandler(Kernel& kernel, ResidentPlatform& platform, Registers& registers) {
  KernelState& state = kernel.state;
  platform.enableInterrupts();
  const uint8_t scanCode = platform.readKeyboardData();
  const uint8_t shiftFlags = scanCode == state.hotScanCode ? platform.readShiftFlags() : 0;
  if (decideHotKey(state, scanCode, shiftFlags) == Effect::passOn) {
    return passOn(platform, slotOf(kernel, 0x09), registers);
  }
  // The previous handler never sees the key, so it reaches no keyboard
  // buffer: the controller and the interrupt controller are served here.
  platform.acknowledgeKeyboard();
  platform.disableInterrupts();
  platform.endOfInterrupt();
  platform.enableInterrupts();
  state.requestTicks = requestLifetime;
  return Effect::swallow;
}

Effect timerHandler(Kernel& kernel, ResidentPlatform& platform, Registers& registers) {
  platform.enableInterrupts();
  const ChainSlot& slot = slotOf(kernel, 0x08);
  if (decideTimer(kernel.state, readDosBytes(kernel, platform)) == Effect::passOn) {
    return passOn(platform, slot, registers);
  }
  // The tick is counted and the interrupt controller released first, so
  // timer and keyboard interrupts go on arriving during the pop-up.
  platform.callPrevious(slot, registers, ServiceReturn::interruptReturn);
  runPopUp(kernel, platform);
  return Effect::popUp;
}

Effect idleHandler(Kernel& kernel, ResidentPlatform& platform, Registers& registers) {
  const ChainSlot& slot = slotOf(kernel, 0x28);
  if (kernel.state.requestTicks == 0) return passOn(platform, slot, registers);
  platform.enableInterrupts();
  const uint8_t criticalError = readDosBytes(kernel, platform).criticalError;
  if (decideIdle(kernel.state, criticalError) == Effect::passOn) {
    return passOn(platform, slot, registers);
  }
  platform.callPrevious(slot, registers, ServiceReturn::interruptReturn);
  runPopUp(kernel, platform);
  return Effect::popUp;
}

Effect busyWrapper(Kernel& kernel, ResidentPlatform& platform, uint8_t vector,
                   Registers& registers) {
  KernelState& state = kernel.state;
  state.biosBusy = increment(state.biosBusy);
  platform.callPrevious(slotOf(kernel, vector), registers, ServiceReturn::interruptReturn);
  state.biosBusy = decrement(state.biosBusy);
  platform.enableInterrupts();
  return Effect::serviceResult;
}

Effect keyboardServiceWrapper(Kernel& kernel, ResidentPlatform& platform, Registers& registers) {
  KernelState& state = kernel.state;
  // A copy of the slot: the foreground's wait is where pop-ups happen, and a
  // removal in one empties the slot while this call is still polling.
  const ChainSlot slot = slotOf(kernel, 0x16);
  const uint8_t function = registers.ah();
  if (isBlockingRead(function)) {
    // The BIOS would wait inside itself, busy the whole time; asking "key
    // available?" over and over leaves the count at 0 between the questions,
    // when the timer may pop up.
    for (;;) {
      platform.enableInterrupts();
      Registers poll = registers;
      poll.setAh(static_cast<uint8_t>(function | keyAvailableBit));
      state.biosBusy = increment(state.biosBusy);
      platform.callPrevious(slot, poll, ServiceReturn::interruptReturn);
      state.biosBusy = decrement(state.biosBusy);
      if (!poll.flag(zeroFlag)) break;
    }
  }
  platform.disableInterrupts();
  state.biosBusy = increment(state.biosBusy);
  platform.callPrevious(slot, registers, ServiceReturn::interruptReturn);
  state.biosBusy = decrement(state.biosBusy);
  platform.enableInterrupts();
  return Effect::serviceResult;
}

Effect absoluteDiskWrapper(Kernel& kernel, ResidentPlatform& platform, uint8_t vector,
                           Registers& registers) {
  KernelState& state = kernel.state;
  uint16_t& scratch = vector == 0x25 ? state.diskReadFlags : state.diskWriteFlags;
  state.biosBusy = increment(state.biosBusy);
  // The service leaves the flags word of this call on the stack; the call
  // drops it, and the caller's own word stays where the caller expects it.
  platform.callPrevious(slotOf(kernel, vector), registers, ServiceReturn::farReturn);
  scratch = registers.flags;
  state.biosBusy = decrement(state.biosBusy);
  registers.flags = scratch;
  return Effect::farReturn;
}

Effect dosCallFilter(Kernel& kernel, ResidentPlatform& platform, Registers& registers) {
  KernelState& state = kernel.state;
  const ChainSlot& slot = slotOf(kernel, 0x21);
  if (decideDosCall(state, registers) == Effect::passOn) return passOn(platform, slot, registers);
  platform.enableInterrupts();
  platform.callPrevious(slot, registers, ServiceReturn::interruptReturn);
  state.dosConsoleCall = 0;
  return Effect::serviceResult;
}

Effect handleInterrupt(Kernel& kernel, ResidentPlatform& platform, uint8_t vector,
                       Registers& registers) {
  const std::size_t index = slotIndex(vector);
  // A vector this copy does not serve, or one it has given back: there is
  // no previous handler to go to.
  if (index == kernelVectorCount || !hooked(kernel.slots[index])) return Effect::notHooked;
  switch (vector) {
    case 0x09:
      return hotKeyHandler(kernel, platform, registers);
    case 0x08:
      return timerHandler(kernel, platform, registers);
    case 0x28:
      return idleHandler(kernel, platform, registers);
    case 0x16:
      return keyboardServiceWrapper(kernel, platform, registers);
    case 0x21:
      return dosCallFilter(kernel, platform, registers);
    case 0x25:
    case 0x26:
      return absoluteDiskWrapper(kernel, platform, vector, registers);
    default:
      return busyWrapper(kernel, platform, vector, registers);
  }
}

void popUp(Kernel& kernel, ResidentPlatform& platform) {
  ResidentContext& context = kernel.context;
  platform.enableInterrupts();
  // Attached but not yet resident: the request is used up and nothing runs.
  if (context.wentResident == 0) return;
  platform.disableInterrupts();
  if (context.onOwnStack == 0) {
    // The binding's stub has switched to the program's own stack at
    // startStackPointer, keeping the interrupted one in interruptedStack.
    context.onOwnStack = ownStackMark;
    platform.enableInterrupts();
    const uint16_t interrupted = getProcess(kernel, platform);
    if (interrupted != 0) context.wentResident = interrupted;
  }
  platform.enableInterrupts();
  if (context.interruptedProcess == 0) {
    // The DTA is only kept and later set back; the viewer does not move it.
    context.interruptedTransferArea = platform.currentDta();
    context.interruptedProcess = getProcess(kernel, platform);
    setProcess(kernel, platform, kernel.ownProcess);
  }
  if (context.resumePoint.entry != nullptr) context.resumePoint.entry(context.resumePoint.program);
  popDown(kernel, platform);
}

void popDown(Kernel& kernel, ResidentPlatform& platform) {
  ResidentContext& context = kernel.context;
  if (context.interruptedProcess != 0) {
    setProcess(kernel, platform, context.interruptedProcess);
    context.interruptedProcess = 0;
    platform.setCurrentDta(context.interruptedTransferArea);
  }
  if (context.onOwnStack == ownStackMark) {
    platform.disableInterrupts();
    context.onOwnStack = 0;
    platform.enableInterrupts();
  }
}

uint16_t getProcess(Kernel& kernel, ResidentPlatform& platform) {
  const bool dos2 = isDos2(kernel);
  if (dos2) bumpCriticalError(kernel, platform, true);
  const uint16_t psp = platform.currentPsp();
  if (dos2) bumpCriticalError(kernel, platform, false);
  return psp;
}

void setProcess(Kernel& kernel, ResidentPlatform& platform, uint16_t psp) {
  const bool dos2 = isDos2(kernel);
  if (dos2) bumpCriticalError(kernel, platform, true);
  platform.setCurrentPsp(psp);
  if (dos2) bumpCriticalError(kernel, platform, false);
}

}  // namespace selfdoc
