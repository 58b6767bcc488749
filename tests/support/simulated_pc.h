// SimulatedPc: a small model of the PC under the resident kernel, for tests.
//
// One megabyte of memory with the interrupt vector table, the BIOS data area
// (shift flags, tick count), a DOS data segment with InDOS and the
// critical-error byte (DOS 3.30, where the byte sits below InDOS; DOS 3.00,
// where only the compare before DOS's INT 28h call tells where it is; or DOS
// 2.11), a chain of memory control blocks (DOS, the command processor, then
// what programs load and free), the text buffer at B800:0000, the keyboard
// controller's data byte and the interrupt controller's in-service bits.
//
// Code is a handler function placed at a far address. Interrupts go through
// whatever the vectors hold: the BIOS and DOS defaults, a copy's kernel
// handlers (SimulatedCopy), other resident programs that hook a vector and
// chain to what it held. A handler hooked after the kernel therefore really
// sits in front of it. The stack of the running code is modelled as words,
// so a handler that returns the wrong way (IRET where a far return belongs)
// or code that runs in freed memory shows up in faults().
//
// Time and the user: tick() and pressKey() raise an interrupt at once.
// queue*() adds to what happens while the foreground is inside its next
// call: a long DOS file call or BIOS disk call lets everything queued happen
// inside it; a wait for a key lets one queued event happen at each moment
// at which interrupts are enabled and none is in service, until a key is
// there. A wait that runs out of events gets Enter and a fault, so no test
// hangs.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/display.h"
#include "resident/dos_resident_host.h"
#include "resident/resident_platform.h"

namespace selfdoc {

// How a handler returned: IRET (the caller's flags back), RETF 2 (the
// handler's result flags kept), RETF (the caller's flags word left on the
// stack) or by having jumped on (the handler it jumped to returned).
enum class HandlerReturn { interruptReturn, resultFlags, farReturn, jumped };
using SimulatedHandler = std::function<HandlerReturn(Registers&)>;

enum class DosFlavour {
  dos330,            // 3.30: critical-error byte one below InDOS
  dos300,            // 3.00: the byte found by the compare before INT 28h
  dos300NoPattern,   // 3.00 whose code holds no such compare
  dos211,            // 2.11: the PSP calls want the critical-error stack
};

// Shift flags at 0040:0017.
enum : uint8_t {
  rightShiftDown = 0x01,
  leftShiftDown = 0x02,
  ctrlDown = 0x04,
  altDown = 0x08,
  capsLockOn = 0x40,
  numLockOn = 0x20,
};

// Scan codes the tests type.
enum : uint8_t {
  scanEscape = 0x01,
  scanOne = 0x02,
  scanBackspace = 0x0E,
  scanTab = 0x0F,
  scanA = 0x1E,
  scanD = 0x20,
  scanV = 0x2F,
  scanEnter = 0x1C,
  scanF1 = 0x3B,
  releaseBit = 0x80,
};

class SimulatedPc;

// One program loaded by the simulated DOS, and the machine as that program
// sees it: every DOS service goes through INT 21h, so the kernel's own
// calls pass its filter like anyone else's.
class SimulatedProgram : public ResidentPlatform {
 public:
  SimulatedProgram(SimulatedPc& pc, uint16_t psp, uint16_t environment);

  uint16_t psp() const { return psp_; }
  uint16_t environment() const { return environment_; }
  // The identity marker's place in every copy: tiny model, data segment =
  // PSP, the record at a fixed offset of the image.
  static constexpr uint16_t markerOffset = 0x0400;
  // What a copy of the viewer keeps resident: 64 KB, code, data and stack.
  static constexpr uint16_t imageParagraphs = 0x1000;
  ResidentImage image() const { return ResidentImage{FarAddress{markerOffset, psp_}, imageParagraphs}; }

  // Ends the program through INT 21h function 4Ch.
  void exit(uint8_t code);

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
  void terminateAndStayResident(uint8_t exitCode, uint16_t paragraphs) override;
  void writeStandardOutput(std::string_view text) override;

 private:
  Registers dos(Registers registers);

  SimulatedPc& pc_;
  uint16_t psp_;
  uint16_t environment_;
};

// The machine's text buffer as a Display: the cells at B800:0000.
class TextBufferDisplay : public Display {
 public:
  explicit TextBufferDisplay(SimulatedPc& pc) : pc_(pc) {}
  ScreenCell cell(int index) const override;
  void setCell(int index, ScreenCell value) override;
  uint16_t cursorShape() const override { return shape_; }
  void setCursorShape(uint16_t shape) override { shape_ = shape; }
  uint16_t cursorPosition() const override { return position_; }
  void setCursorPosition(uint16_t position) override { position_ = position; }
  void beep() override { ++beeps_; }
  int16_t classifyAdapter() override { return 7; }
  bool colourBuffer() const override { return true; }
  int beeps() const { return beeps_; }

 private:
  SimulatedPc& pc_;
  uint16_t shape_ = 0x0607;
  uint16_t position_ = 0;
  int beeps_ = 0;
};

// The keyboard as a program reads it: INT 16h through the vectors.
class BiosKeys : public KeySource {
 public:
  explicit BiosKeys(SimulatedPc& pc) : pc_(pc) {}
  KeyCode readKey() override;
  KeyCode nextKey() override;

 private:
  SimulatedPc& pc_;
};

class SimulatedPc {
 public:
  explicit SimulatedPc(DosFlavour flavour = DosFlavour::dos330);
  SimulatedPc(const SimulatedPc&) = delete;
  SimulatedPc& operator=(const SimulatedPc&) = delete;

  // Memory, wrapping at one megabyte as the 8086 does.
  uint8_t byte(uint16_t segment, uint16_t offset) const;
  void setByte(uint16_t segment, uint16_t offset, uint8_t value);
  uint16_t word(uint16_t segment, uint16_t offset) const;
  void setWord(uint16_t segment, uint16_t offset, uint16_t value);
  FarAddress vector(uint8_t number) const;
  void setVectorDirectly(uint8_t number, FarAddress handler);

  // Code.
  void placeCode(FarAddress at, SimulatedHandler handler, uint16_t ownerPsp = 0);
  // A software interrupt from the running code.
  void interrupt(uint8_t vector, Registers& registers);
  // A call into the code at an address as an interrupt (flags pushed, then a
  // far call), as a kernel calls its previous handler.
  void callAsInterrupt(FarAddress at, Registers& registers, ServiceReturn kind);
  // A far jump: the code at `at` takes over the frame of the running handler.
  void jumpTo(FarAddress at, Registers& registers);
  // The flags word of the interrupt frame on top of the stack: what the
  // interrupted code had.
  uint16_t interruptedFlags() const;

  // Hardware.
  void tick();
  void pressKey(uint8_t scanCode, uint8_t shiftFlags);
  void releaseKey(uint8_t scanCode);
  // Make and release of the hot key's key with its shift state plus `extra`.
  void pressHotKey(HotKey hotKey, uint8_t extra = 0);
  void setShiftFlags(uint8_t flags) { setByte(0x0040, 0x0017, flags); }
  uint8_t shiftFlags() const { return byte(0x0040, 0x0017); }
  uint8_t keyboardData() const { return port60_; }
  void acknowledgeKeyboard() { ++keyboardAcknowledgements_; }
  void endOfInterrupt();
  // A window in which a queued event may arrive: interrupts enabled and
  // none in service.
  void interruptWindow();
  uint32_t ticks() const;

  // What happens while the foreground is inside its next call.
  void queuePress(uint8_t scanCode, uint8_t shiftFlags);
  void queueRelease(uint8_t scanCode);
  void queueHotKey(HotKey hotKey, uint8_t extra = 0);
  void queueKeystroke(uint8_t scanCode);  // make and release, no shift
  void queueTicks(int count);
  // Everything queued happens now, with the foreground between calls.
  void runQueued();
  bool queueEmpty() const { return queue_.empty(); }

  // DOS.
  uint16_t dosSegment() const { return dosSegment_; }
  uint16_t dosVersionWord() const;
  FarAddress inDosAddress() const { return FarAddress{inDosOffset_, dosSegment_}; }
  FarAddress criticalErrorAddress() const { return FarAddress{criticalErrorOffset_, dosSegment_}; }
  uint8_t inDos() const { return byte(dosSegment_, inDosOffset_); }
  void setInDos(uint8_t value) { setByte(dosSegment_, inDosOffset_, value); }
  uint8_t criticalError() const { return byte(dosSegment_, criticalErrorOffset_); }
  void setCriticalError(uint8_t value) { setByte(dosSegment_, criticalErrorOffset_, value); }
  uint16_t currentPsp() const { return currentPsp_; }
  FarAddress currentDta() const { return currentDta_; }
  uint16_t firstMemoryBlock() const { return firstBlock_; }
  const std::string& standardOutput() const { return standardOutput_; }
  // Absolute disk calls end with the carry flag so: set is a disk error.
  void setAbsoluteDiskCarry(bool carry) { absoluteDiskCarry_ = carry; }
  // Function 49h refuses the block at this segment.
  void refuseFree(uint16_t segment) { refusedFree_ = segment; }
  // The functions DOS itself was asked for, in order (after any filter).
  const std::vector<uint8_t>& dosFunctions() const { return dosFunctions_; }
  // The critical-error byte as DOS found it at each PSP call (50h, 51h).
  const std::vector<uint8_t>& criticalErrorAtPspCalls() const { return criticalAtPsp_; }
  // The vector numbers set through function 25h, in order.
  const std::vector<uint8_t>& vectorWrites() const { return vectorWrites_; }
  int idleCalls() const { return idleCalls_; }
  // Whether DOS calls INT 28h while it waits for console input (DOS does;
  // some emulated ones never do).
  void setIdleCallsWhileWaiting(bool calls) { idleWhileWaiting_ = calls; }

  // Programs.
  SimulatedProgram& load();
  // A resident program loaded after us that hooks the vectors and chains
  // to what they held; it counts what reaches it.
  SimulatedProgram& loadHookingResident(const std::vector<uint8_t>& vectors);
  int hookCalls(uint16_t psp) const;
  bool ended(uint16_t psp) const;
  bool resident(uint16_t psp) const;
  int exitCode(uint16_t psp) const;

  // Memory blocks, for the tests to look at.
  std::vector<MemoryBlock> memoryBlocks() const;
  std::vector<MemoryBlock> blocksOwnedBy(uint16_t psp) const;

  // Foreground calls.
  Registers dosCall(Registers registers);                  // INT 21h
  uint16_t readKeyThroughBios();                           // INT 16h function 00h
  Registers keyboardService(Registers registers);          // INT 16h, any function
  uint8_t readCharacterThroughDos();                       // INT 21h function 01h
  Registers dosFileRead();                                 // INT 21h function 3Fh on a file
  Registers biosDiskRead();                                // INT 13h function 02h
  // INT 25h or 26h from a caller whose flags are `callerFlags`: the results
  // and the words the call left on the caller's stack.
  struct StackedCall {
    Registers registers;
    std::vector<uint16_t> leftOnStack;
  };
  StackedCall absoluteDiskCall(uint8_t vector, uint16_t callerFlags);
  // Any software interrupt, the same way.
  StackedCall stackedCall(uint8_t vector, Registers registers);

  // What the BIOS keyboard handler saw (make and release codes) and holds.
  const std::vector<uint8_t>& biosScanCodes() const { return biosScanCodes_; }
  const std::deque<uint16_t>& keyboardBuffer() const { return keyBuffer_; }
  // Each INT 16h request the BIOS served: its function, and whether the
  // buffer was empty when it came.
  struct KeyboardRequest {
    uint8_t function = 0;
    bool bufferEmpty = false;
  };
  const std::vector<KeyboardRequest>& keyboardRequests() const { return keyboardRequests_; }
  int keyboardAcknowledgements() const { return keyboardAcknowledgements_; }

  TextBufferDisplay& textBuffer() { return textBuffer_; }
  BiosKeys& keys() { return keys_; }

  // Anything that a real machine would have crashed or hung on.
  const std::vector<std::string>& faults() const { return faults_; }
  std::string faultReport() const;
  void fault(std::string what) { faults_.push_back(std::move(what)); }

 private:
  friend class SimulatedProgram;
  struct Code {
    SimulatedHandler handler;
    uint16_t ownerPsp = 0;  // 0: ROM or DOS, always there
  };
  struct Event {
    enum Kind { make, release, timerTick } kind = timerTick;
    uint8_t scanCode = 0;
    uint8_t shiftFlags = 0;
  };
  struct Process {
    std::unique_ptr<SimulatedProgram> program;
    uint16_t parent = 0;
    bool ended = false;
    bool resident = false;
    int exitCode = -1;
    int hookCalls = 0;
  };

  static uint32_t linear(uint16_t segment, uint16_t offset);
  // The flags an INT enters its handler with.
  static uint16_t enteredFlags(uint16_t flags) {
    return static_cast<uint16_t>(flags & ~(interruptFlag | trapFlag));
  }
  static uint32_t key(FarAddress at) { return linear(at.segment, at.offset); }

  HandlerReturn dispatch(FarAddress at, Registers& registers);
  void finish(HandlerReturn how, Registers& registers);
  void push(uint16_t value) { stack_.push_back(value); }
  uint16_t pop();
  void hardwareInterrupt(uint8_t vector, uint8_t irqBit);
  bool deliverOne();
  void deliver(const Event& event);
  // A wait found nothing to wait for: Enter arrives and the fault is noted.
  void starve(const char* where);
  void noteEmptyPoll();

  // Memory blocks.
  uint16_t allocate(uint16_t paragraphs, uint16_t owner, bool largest);
  void mergeFreeBlocks();
  bool validBlock(uint16_t block) const;
  void endProcess(uint16_t psp, int code, bool stayResident, uint16_t keep);
  SimulatedProgram& startProcess(uint16_t programBlock, uint16_t environment);

  // The defaults in ROM and DOS.
  void installDefaults();
  HandlerReturn biosTimer(Registers& r);
  HandlerReturn biosKeyboard(Registers& r);
  HandlerReturn biosKeyboardService(Registers& r);
  HandlerReturn biosDisk(Registers& r);
  HandlerReturn dosServices(Registers& r);
  HandlerReturn dosConsoleInput(Registers& r);
  HandlerReturn absoluteDisk(Registers& r);
  void runQueuedInside();

  DosFlavour flavour_;
  std::vector<uint8_t> memory_;
  std::map<uint32_t, Code> code_;
  std::vector<uint16_t> stack_;
  std::deque<Event> queue_;
  std::deque<uint16_t> keyBuffer_;
  std::vector<uint8_t> biosScanCodes_;
  std::map<uint16_t, Process> processes_;
  std::vector<std::string> faults_;
  std::string standardOutput_;
  std::vector<uint8_t> dosFunctions_;
  std::vector<uint8_t> criticalAtPsp_;
  std::vector<uint8_t> vectorWrites_;
  uint16_t dosSegment_ = 0x0100;
  uint16_t inDosOffset_ = 0;
  uint16_t criticalErrorOffset_ = 0;
  uint16_t firstBlock_ = 0x1200;
  uint16_t currentPsp_ = 0;
  FarAddress currentDta_{};
  uint16_t commandPsp_ = 0;
  uint16_t refusedFree_ = 0;
  uint8_t port60_ = 0;
  uint8_t inService_ = 0;  // bit 0 timer, bit 1 keyboard
  bool absoluteDiskCarry_ = false;
  bool idleWhileWaiting_ = true;
  std::vector<KeyboardRequest> keyboardRequests_;
  int keyboardAcknowledgements_ = 0;
  int idleCalls_ = 0;
  int emptyPolls_ = 0;
  TextBufferDisplay textBuffer_;
  BiosKeys keys_;
};

// A copy of the viewer's resident side on the simulated PC: its program,
// its DosResidentHost started as at program start, its kernel handlers
// placed at the handler addresses, and the activation a pop-up enters. The
// default activation notes the pop-up and pops down at once.
class SimulatedCopy {
 public:
  struct PopUp {
    uint16_t currentPsp = 0;      // during the activation
    uint16_t interruptedPsp = 0;
    FarAddress interruptedDta{};
    uint8_t inDos = 0;
  };
  explicit SimulatedCopy(SimulatedPc& pc);
  SimulatedCopy(const SimulatedCopy&) = delete;
  SimulatedCopy& operator=(const SimulatedCopy&) = delete;

  SimulatedProgram& program() { return program_; }
  DosResidentHost& host() { return host_; }
  Kernel& kernel() { return host_.kernel(); }
  const KernelState& state() { return host_.kernel().state; }
  bool startedWell() const { return started_; }

  // What a pop-up runs before it pops down; by default nothing.
  void setActivation(std::function<void(SimulatedCopy&)> body) { body_ = std::move(body); }
  // When false, the activation returns without calling popDown.
  void setPopsDown(bool popsDown) { popsDown_ = popsDown; }
  const std::vector<PopUp>& popUps() const { return popUps_; }

  // installResident with the viewer's banner and stayResident.
  int16_t install(HotKey hotKey);

 private:
  static void enter(void* self);

  SimulatedPc& pc_;
  SimulatedProgram& program_;
  DosResidentHost host_;
  std::function<void(SimulatedCopy&)> body_;
  std::vector<PopUp> popUps_;
  bool popsDown_ = true;
  bool started_ = false;
};

// The banner the copies identify themselves by.
constexpr std::string_view simulatedBanner = "selfdoc viewer 1.6  (c) the selfdoc authors";

}  // namespace selfdoc
