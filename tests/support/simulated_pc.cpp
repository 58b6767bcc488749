/*
 * Simulates the memory, interrupts and DOS and BIOS services of a PC closely enough to run
 * resident programs on it. Code is a C++ handler registered under a far address: an INT pushes a
 * frame and reads its vector from simulated memory, dispatch() runs the handler found there, and
 * finish() takes the frame off as the handler's return kind demands. Queued keys and ticks arrive
 * at chosen moments, such as disk transfers, waits for a key and opened interrupts. Broken rules
 * are reported through fault() and the run goes on. SimulatedProgram turns a program's requests
 * into such interrupts, and SimulatedCopy connects the resident kernel to one.
 */
#include "support/simulated_pc.h"

#include <cstdio>
#include <utility>

#include "resident/identity_marker.h"
#include "resident/kernel.h"

namespace selfdoc {

namespace {

constexpr uint16_t biosSegment = 0xF000;
constexpr FarAddress plainIret{0xFF53, biosSegment};
constexpr uint16_t textSegment = 0xB800;
constexpr uint16_t topOfMemory = 0xA000;  // 640 KB
constexpr uint16_t listOfListsOffset = 0x0026;
constexpr uint16_t environmentParagraphs = 0x0010;
// The fewest paragraphs endProcess() keeps for a resident program, however few it asks for.
constexpr uint16_t minimumKeep = 6;
// Polls that find no key before starve() presses Enter, so that a poll loop cannot hang a test.
constexpr int emptyPollLimit = 10000;
// Scan code 1Ch in the high byte, character 0Dh in the low one, the layout in which INT 16h
// returns a key.
constexpr uint16_t enterKey = 0x1C0D;

std::string hex(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

std::string address(FarAddress at) { return hex(at.segment) + ":" + hex(at.offset); }

// Translates the kernel's decision into the way a real stub would leave the interrupt. The last
// three cases end in a plain IRET, which gives the interrupted code its own flags back.
HandlerReturn toHandlerReturn(Effect effect) {
  switch (effect) {
    case Effect::passOn:
      return HandlerReturn::jumped;
    case Effect::serviceResult:
      return HandlerReturn::resultFlags;
    case Effect::farReturn:
      return HandlerReturn::farReturn;
    case Effect::swallow:
    case Effect::popUp:
    case Effect::notHooked:
      break;
  }
  return HandlerReturn::interruptReturn;
}

// The character a make code gives with the shift state, as the BIOS
// translates it; 0 for keys without one and for Alt combinations.
uint8_t characterOf(uint8_t scanCode, uint8_t shift) {
  // Make codes 00h to 35h on a US keyboard; 0 where a key has no character.
  static constexpr char table[] =
      "\0\x1b" "1234567890-=\x08\x09" "qwertyuiop[]\x0d\0" "asdfghjkl;'`\0\\" "zxcvbnm,./";
  if (scanCode == 0x39) return ' ';
  // sizeof counts the string's closing null too, so the last usable index is two below it.
  if (scanCode >= sizeof table - 1) return 0;
  const auto plain = static_cast<uint8_t>(table[scanCode]);
  if ((shift & altDown) != 0) return 0;
  const bool letter = plain >= 'a' && plain <= 'z';
  // The low five bits make the control character: 'c' is 63h and gives 03h.
  if ((shift & ctrlDown) != 0) return letter ? static_cast<uint8_t>(plain & 0x1F) : 0;
  const bool shifted = (shift & (leftShiftDown | rightShiftDown)) != 0;
  // Shift and Caps Lock cancel each other: one alone gives a capital, both together the small
  // letter. 'a' is 97, and 97 - 32 is 65, 'A'.
  if (letter && shifted != ((shift & capsLockOn) != 0)) return static_cast<uint8_t>(plain - 32);
  return plain;
}

// Make codes of Ctrl, both Shifts, Alt and Caps Lock, which biosKeyboard() keeps out of the key
// buffer.
bool isShiftKey(uint8_t scanCode) {
  return scanCode == 0x1D || scanCode == 0x2A || scanCode == 0x36 || scanCode == 0x38 ||
         scanCode == 0x3A;
}

}  // namespace

// ---------------------------------------------------------------- program

SimulatedProgram::SimulatedProgram(SimulatedPc& pc, uint16_t psp, uint16_t environment)
    : pc_(pc), psp_(psp), environment_(environment) {}

// Raises INT 21h rather than calling dosServices(), so a handler hooked on that vector sees the
// program's calls too. The caller's registers stay as they were; the results are in the returned
// copy.
Registers SimulatedProgram::dos(Registers registers) {
  pc_.interrupt(0x21, registers);
  return registers;
}

// Ends the simulated process only: control returns to the C++ caller, with the parent as the
// current process.
void SimulatedProgram::exit(uint8_t code) {
  Registers r;
  r.setAh(0x4C);
  r.setAl(code);
  dos(r);
}

FarAddress SimulatedProgram::getVector(uint8_t vector) {
  Registers r;
  r.setAh(0x35);
  r.setAl(vector);
  r = dos(r);
  return FarAddress{r.bx, r.es};
}

void SimulatedProgram::setVector(uint8_t vector, FarAddress handler) {
  Registers r;
  r.setAh(0x25);
  r.setAl(vector);
  r.ds = handler.segment;
  r.dx = handler.offset;
  dos(r);
}

// Gives each vector its own address, 16 bytes apart and behind the 100h bytes of the PSP: vector
// 21h gets offset 0100h + 0210h = 0310h.
FarAddress SimulatedProgram::handlerAddress(uint8_t vector) {
  return FarAddress{static_cast<uint16_t>(0x0100 + vector * 0x10), psp_};
}

uint8_t SimulatedProgram::readKeyboardData() { return pc_.keyboardData(); }
void SimulatedProgram::acknowledgeKeyboard() { pc_.acknowledgeKeyboard(); }
void SimulatedProgram::endOfInterrupt() { pc_.endOfInterrupt(); }

uint8_t SimulatedProgram::readShiftFlags() {
  Registers r;
  r.setAh(0x02);
  pc_.interrupt(0x16, r);
  return r.al();
}

// Opening interrupts is a moment at which one queued event may arrive. Closing them needs no work,
// as events are delivered only by explicit calls.
void SimulatedProgram::enableInterrupts() { pc_.interruptWindow(); }
void SimulatedProgram::disableInterrupts() {}

// Leaves the frame of the INT in place for the previous handler to return with, so the caller must
// report HandlerReturn::jumped afterwards.
void SimulatedProgram::jumpToPrevious(const ChainSlot& slot, Registers& registers) {
  pc_.jumpTo(slot, registers);
}

// Unlike the jump above, this pushes a new frame and comes back, with the previous handler's
// results in registers.
void SimulatedProgram::callPrevious(const ChainSlot& slot, Registers& registers, ServiceReturn kind) {
  pc_.callAsInterrupt(slot, registers, kind);
}

uint16_t SimulatedProgram::dosVersion() {
  Registers r;
  r.setAh(0x30);
  return dos(r).ax;
}

FarAddress SimulatedProgram::inDosAddress() {
  Registers r;
  r.setAh(0x34);
  r = dos(r);
  return FarAddress{r.bx, r.es};
}

uint16_t SimulatedProgram::currentPsp() {
  Registers r;
  r.setAh(0x51);
  return dos(r).bx;
}

void SimulatedProgram::setCurrentPsp(uint16_t psp) {
  Registers r;
  r.setAh(0x50);
  r.bx = psp;
  dos(r);
}

FarAddress SimulatedProgram::currentDta() {
  Registers r;
  r.setAh(0x2F);
  r = dos(r);
  return FarAddress{r.bx, r.es};
}

void SimulatedProgram::setCurrentDta(FarAddress dta) {
  Registers r;
  r.setAh(0x1A);
  r.ds = dta.segment;
  r.dx = dta.offset;
  dos(r);
}

// The word just below DOS's list of lists holds the segment of the first memory block; the
// constructor writes it there.
uint16_t SimulatedProgram::firstMemoryBlock() {
  Registers r;
  r.setAh(0x52);
  r = dos(r);
  return pc_.word(r.es, static_cast<uint16_t>(r.bx - 2u));
}

uint8_t SimulatedProgram::readByte(uint16_t segment, uint16_t offset) { return pc_.byte(segment, offset); }
void SimulatedProgram::writeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  pc_.setByte(segment, offset, value);
}

// segment is that of the memory itself, one above the block's header; dosServices() steps back to
// the header.
bool SimulatedProgram::freeBlock(uint16_t segment) {
  Registers r;
  r.setAh(0x49);
  r.es = segment;
  return !dos(r).flag(carryFlag);
}

bool SimulatedProgram::resizeBlock(uint16_t segment, uint16_t paragraphs) {
  Registers r;
  r.setAh(0x4A);
  r.es = segment;
  r.bx = paragraphs;
  return !dos(r).flag(carryFlag);
}

void SimulatedProgram::terminateAndStayResident(uint8_t exitCode, uint16_t paragraphs) {
  Registers r;
  r.setAh(0x31);
  r.setAl(exitCode);
  r.dx = paragraphs;
  dos(r);
}

// Goes straight to the collected output without a DOS call, so it leaves no entry in
// dosFunctions_.
void SimulatedProgram::writeStandardOutput(std::string_view text) { pc_.standardOutput_ += text; }

// ---------------------------------------------------------------- display, keys

ScreenCell TextBufferDisplay::cell(int index) const {
  // A cell is two bytes, the character and then the attribute: cell 81 starts at offset 162.
  const auto at = static_cast<uint16_t>(index * 2);
  return ScreenCell{pc_.byte(textSegment, at), pc_.byte(textSegment, static_cast<uint16_t>(at + 1u))};
}

void TextBufferDisplay::setCell(int index, ScreenCell value) {
  const auto at = static_cast<uint16_t>(index * 2);
  pc_.setByte(textSegment, at, value.character);
  pc_.setByte(textSegment, static_cast<uint16_t>(at + 1u), value.attribute);
}

namespace {

// A key with a character gives that character, any other the negative of its scan code: 1C0Dh
// becomes 13 and 3B00h becomes -59.
KeyCode keyCodeOf(uint16_t biosKey) {
  const auto character = static_cast<uint8_t>(biosKey & 0xFF);
  if (character != 0) return static_cast<KeyCode>(character);
  return static_cast<KeyCode>(-static_cast<int>(biosKey >> 8));
}

}  // namespace

KeyCode BiosKeys::readKey() {
  Registers r;
  // Function 01h only looks. Function 00h would wait on an empty buffer, so it is asked only once
  // a key is known to be there.
  r.setAh(0x01);
  r = pc_.keyboardService(r);
  if (r.flag(zeroFlag)) return 0;
  return keyCodeOf(pc_.readKeyThroughBios());
}

KeyCode BiosKeys::nextKey() { return keyCodeOf(pc_.readKeyThroughBios()); }

// ---------------------------------------------------------------- machine

SimulatedPc::SimulatedPc(DosFlavour flavour)
    : flavour_(flavour), memory_(0x100000, 0), textBuffer_(*this), keys_(*this) {
  for (int i = 0; i < screenCellCount; ++i) textBuffer_.setCell(i, ScreenCell{' ', 7});

  // The flavour decides where the InDos and critical error flags lie. Only in the first case is
  // the critical error flag the byte just before InDos, so code that assumes this finds the wrong
  // byte in the others.
  switch (flavour_) {
    case DosFlavour::dos330:
      inDosOffset_ = 0x0321;
      criticalErrorOffset_ = 0x0320;
      break;
    case DosFlavour::dos300:
    case DosFlavour::dos300NoPattern:
    case DosFlavour::dos211:
      inDosOffset_ = 0x02A1;
      criticalErrorOffset_ = 0x0150;
      break;
  }
  // An INT 28h that no compare guards comes first, so that a scan which
  // stops at any CD 28 is caught.
  setByte(dosSegment_, 0x0800, 0x90);
  setByte(dosSegment_, 0x0801, 0xCD);
  setByte(dosSegment_, 0x0802, 0x28);
  // The compare names the flag's offset low byte first: 0150h becomes 50h 01h. The NoPattern
  // flavour gets no such sequence, so a scan for it there finds nothing.
  if (flavour_ == DosFlavour::dos300 || flavour_ == DosFlavour::dos211) {
    // cmp byte [criticalError], 0 / jnz +2 / int 28h
    const uint8_t guarded[] = {0x80, 0x3E, static_cast<uint8_t>(criticalErrorOffset_ & 0xFF),
                               static_cast<uint8_t>(criticalErrorOffset_ >> 8), 0x00, 0x75, 0x02,
                               0xCD, 0x28};
    for (uint16_t i = 0; i < sizeof guarded; ++i) {
      setByte(dosSegment_, static_cast<uint16_t>(0x1000 + i), guarded[i]);
    }
  }
  setWord(dosSegment_, static_cast<uint16_t>(listOfListsOffset - 2u), firstBlock_);

  // DOS's own block, the command processor and its environment, free space.
  const auto writeBlock = [&](uint16_t at, uint8_t kind, uint16_t owner, uint16_t size) {
    // A block's header is one paragraph: the kind at 0, the owner at 1 and the size in paragraphs,
    // without the header, at 3. The next header is therefore at its own segment + size + 1.
    setByte(at, 0, kind);
    setWord(at, 1, owner);
    setWord(at, 3, size);
  };
  // The sizes must make the chain close: 1200h + 00FFh + 1 = 1300h, 1300h + 0100h + 1 = 1401h, and
  // the free block starts at 1412h with 8BEDh paragraphs, which ends it exactly at A000h.
  writeBlock(0x1200, blockInChain, 0x0008, 0x00FF);
  writeBlock(0x1300, blockInChain, 0x1301, 0x0100);
  writeBlock(0x1401, blockInChain, 0x1301, environmentParagraphs);
  const auto freeStart = static_cast<uint16_t>(0x1401 + environmentParagraphs + 1);
  writeBlock(freeStart, lastBlock, 0, static_cast<uint16_t>(topOfMemory - freeStart - 1));
  // The command processor is the root of the process tree: it is the parent of the first program
  // loaded, and endProcess() refuses to end it.
  commandPsp_ = 0x1301;
  Process command;
  command.program = std::make_unique<SimulatedProgram>(*this, commandPsp_, 0x1402);
  processes_.emplace(commandPsp_, std::move(command));
  currentPsp_ = commandPsp_;
  currentDta_ = FarAddress{0x0080, commandPsp_};

  installDefaults();
}

uint32_t SimulatedPc::linear(uint16_t segment, uint16_t offset) {
  // Addresses wrap at 1 MB as on the 8086: FFFFh:0010h is byte 0.
  return (uint32_t{segment} * 16u + offset) & 0xFFFFFu;
}

uint8_t SimulatedPc::byte(uint16_t segment, uint16_t offset) const { return memory_[linear(segment, offset)]; }
void SimulatedPc::setByte(uint16_t segment, uint16_t offset, uint8_t value) {
  memory_[linear(segment, offset)] = value;
}
uint16_t SimulatedPc::word(uint16_t segment, uint16_t offset) const {
  // The low byte comes first, and the offset of the high one wraps inside the segment: a word at
  // FFFFh takes its high byte from offset 0.
  return static_cast<uint16_t>(byte(segment, offset) |
                               (byte(segment, static_cast<uint16_t>(offset + 1u)) << 8));
}
void SimulatedPc::setWord(uint16_t segment, uint16_t offset, uint16_t value) {
  setByte(segment, offset, static_cast<uint8_t>(value & 0xFF));
  setByte(segment, static_cast<uint16_t>(offset + 1u), static_cast<uint8_t>(value >> 8));
}

FarAddress SimulatedPc::vector(uint8_t number) const {
  // Each vector takes four bytes from 0000:0000 on, offset first and then segment: vector 21h is
  // at 0084h.
  const auto at = static_cast<uint16_t>(number * 4u);
  return FarAddress{word(0, at), word(0, static_cast<uint16_t>(at + 2u))};
}

// Writes the table without DOS, so vectorWrites_ does not record it.
void SimulatedPc::setVectorDirectly(uint8_t number, FarAddress handler) {
  const auto at = static_cast<uint16_t>(number * 4u);
  setWord(0, at, handler.offset);
  setWord(0, static_cast<uint16_t>(at + 2u), handler.segment);
}

uint16_t SimulatedPc::dosVersionWord() const {
  // The major version is in the low byte and the minor in the high one: 1E03h is 3.30, 0B02h is
  // 2.11.
  switch (flavour_) {
    case DosFlavour::dos330:
      return 0x1E03;
    case DosFlavour::dos300:
    case DosFlavour::dos300NoPattern:
      return 0x0003;
    case DosFlavour::dos211:
      return 0x0B02;
  }
  return 0;
}

uint32_t SimulatedPc::ticks() const {
  return uint32_t{word(0x0040, 0x006C)} | (uint32_t{word(0x0040, 0x006E)} << 16);
}

std::string SimulatedPc::faultReport() const {
  std::string report;
  for (const std::string& f : faults_) report += f + "\n";
  return report;
}

// ---------------------------------------------------------------- code and stack

void SimulatedPc::placeCode(FarAddress at, SimulatedHandler handler, uint16_t ownerPsp) {
  // Replaces code already placed at the address. An ownerPsp of 0 marks code that dispatch() runs
  // without checking who owns the memory.
  code_[key(at)] = Code{std::move(handler), ownerPsp};
}

uint16_t SimulatedPc::pop() {
  if (stack_.empty()) {
    fault("stack underflow");
    return 0;
  }
  const uint16_t value = stack_.back();
  stack_.pop_back();
  return value;
}

// Looks code up by its address. Both faults answer with an interrupt return, so that finish()
// still takes the frame off and the caller can go on.
HandlerReturn SimulatedPc::dispatch(FarAddress at, Registers& registers) {
  const auto found = code_.find(key(at));
  if (found == code_.end()) {
    fault("jumped to " + address(at) + ", where there is no code");
    return HandlerReturn::interruptReturn;
  }
  const uint16_t owner = found->second.ownerPsp;
  // The owner word is in the header one paragraph below the PSP. Freeing the block clears it, so a
  // vector left pointing into a removed program is reported instead of run.
  if (owner != 0 && word(static_cast<uint16_t>(owner - 1u), 1) != owner) {
    fault("ran code at " + address(at) + " in memory that program " + hex(owner) + " no longer owns");
    return HandlerReturn::interruptReturn;
  }
  // A copy: the handler may place or replace code while it runs.
  const SimulatedHandler handler = found->second.handler;
  return handler(registers);
}

// Takes off the frame of three words that an INT pushed. After a jump the last handler in the
// chain has already removed it, and popping again would eat an outer frame. With resultFlags the
// pushed flags are dropped and the handler's own kept; a far return leaves the flags word on the
// stack.
void SimulatedPc::finish(HandlerReturn how, Registers& registers) {
  switch (how) {
    case HandlerReturn::jumped:
      return;
    case HandlerReturn::interruptReturn:
      pop();
      pop();
      registers.flags = pop();
      return;
    case HandlerReturn::resultFlags:
      pop();
      pop();
      pop();
      return;
    case HandlerReturn::farReturn:
      pop();
      pop();
      return;
  }
}

// The processor's INT: the flags pushed, then the handler entered with the
// interrupt and trap flags clear. A handler that returns with IRET gives the
// pushed word back; one that returns with RETF 2 or RETF, the flags it ran
// with as it left them.
void SimulatedPc::interrupt(uint8_t number, Registers& registers) {
  push(registers.flags);
  push(0);  // CS and IP of the caller: no one looks at them
  push(0);
  registers.flags = enteredFlags(registers.flags);
  finish(dispatch(vector(number), registers), registers);
}

// Calls a service with a frame of its own and checks what it leaves: one word when a far return is
// expected, else none. A service that returns far where an interrupt return was expected thus
// leaves 1 against 0 and is reported.
void SimulatedPc::callAsInterrupt(FarAddress at, Registers& registers, ServiceReturn kind) {
  const std::size_t before = stack_.size();
  push(registers.flags);
  push(0);
  push(0);
  registers.flags = enteredFlags(registers.flags);
  finish(dispatch(at, registers), registers);
  const std::size_t expected = before + (kind == ServiceReturn::farReturn ? 1u : 0u);
  if (stack_.size() != expected) {
    const auto left = static_cast<long>(stack_.size()) - static_cast<long>(before);
    fault("the service at " + address(at) + " left " + std::to_string(left) +
          " words on the stack of a call that expected " + std::to_string(expected - before));
  }
  // Restores the old depth even after a mismatch, so that the frames of the outer calls still line
  // up.
  stack_.resize(before);
}

// Pushes nothing: the next handler returns with the frame of the INT that began the chain, and
// finish() removes it here. A handler that calls this must return HandlerReturn::jumped, or the
// frame would be taken off twice.
void SimulatedPc::jumpTo(FarAddress at, Registers& registers) {
  registers.flags = enteredFlags(registers.flags);
  finish(dispatch(at, registers), registers);
}

uint16_t SimulatedPc::interruptedFlags() const {
  // The flags are pushed first and lie below CS and IP, third from the top. This holds only while
  // the running handler's frame is on top; with fewer than three words there is no interrupted
  // code to read them from.
  if (stack_.size() < 3) return interruptFlag;
  return stack_[stack_.size() - 3];
}

// ---------------------------------------------------------------- hardware

void SimulatedPc::hardwareInterrupt(uint8_t number, uint8_t irqBit) {
  if ((inService_ & irqBit) != 0) {
    fault("interrupt " + hex(number) + " raised while the last one is still in service");
    return;
  }
  // The bit stays set while the handler runs and must be cleared through endOfInterrupt(), whether
  // by the BIOS or by a handler that replaces it.
  inService_ = static_cast<uint8_t>(inService_ | irqBit);
  Registers interrupted;
  interrupt(number, interrupted);
  if ((inService_ & irqBit) != 0) {
    fault("interrupt " + hex(number) + " ended without an end of interrupt");
    // Cleared after the report, so that later interrupts on this line are not refused as well.
    inService_ = static_cast<uint8_t>(inService_ & ~irqBit);
  }
}

void SimulatedPc::endOfInterrupt() {
  // The interrupt controller ends the highest-priority one in service.
  if ((inService_ & 0x01) != 0) {
    inService_ = static_cast<uint8_t>(inService_ & ~0x01);
  } else if ((inService_ & 0x02) != 0) {
    inService_ = static_cast<uint8_t>(inService_ & ~0x02);
  } else {
    fault("end of interrupt with none in service");
  }
}

void SimulatedPc::tick() { hardwareInterrupt(0x08, 0x01); }

void SimulatedPc::pressKey(uint8_t scanCode, uint8_t flags) {
  // The flags and the port must be set before the interrupt, as the handlers read both while it
  // runs. They are still set afterwards.
  setShiftFlags(flags);
  port60_ = scanCode;
  hardwareInterrupt(0x09, 0x02);
}

void SimulatedPc::releaseKey(uint8_t scanCode) {
  port60_ = static_cast<uint8_t>(scanCode | releaseBit);
  hardwareInterrupt(0x09, 0x02);
}

void SimulatedPc::pressHotKey(HotKey hotKey, uint8_t extra) {
  // The hot key's shift mask holds through both the press and the release; only then do the
  // earlier flags come back.
  const uint8_t before = shiftFlags();
  pressKey(hotKeyScanCode(hotKey), static_cast<uint8_t>(hotKeyShiftMask(hotKey) | extra));
  releaseKey(hotKeyScanCode(hotKey));
  setShiftFlags(before);
}

void SimulatedPc::interruptWindow() {
  // Lets in at most one event, and none while a hardware interrupt is in service.
  if (inService_ == 0) deliverOne();
}

bool SimulatedPc::deliverOne() {
  if (queue_.empty()) return false;
  // Copied and removed before delivery, because the handler may open interrupts itself and take
  // the next event from the queue.
  const Event event = queue_.front();
  queue_.pop_front();
  deliver(event);
  return true;
}

void SimulatedPc::deliver(const Event& event) {
  switch (event.kind) {
    case Event::make:
      pressKey(event.scanCode, event.shiftFlags);
      return;
    case Event::release:
      // releaseKey() does not touch the flags. A queued release carries 0, so no shift key is held
      // after it, whereas pressHotKey() restores what was set before.
      setShiftFlags(event.shiftFlags);
      releaseKey(event.scanCode);
      return;
    case Event::timerTick:
      tick();
      return;
  }
}

void SimulatedPc::queuePress(uint8_t scanCode, uint8_t flags) {
  queue_.push_back(Event{Event::make, scanCode, flags});
}

void SimulatedPc::queueRelease(uint8_t scanCode) {
  queue_.push_back(Event{Event::release, scanCode, 0});
}

void SimulatedPc::queueHotKey(HotKey hotKey, uint8_t extra) {
  queuePress(hotKeyScanCode(hotKey), static_cast<uint8_t>(hotKeyShiftMask(hotKey) | extra));
  queueRelease(hotKeyScanCode(hotKey));
}

void SimulatedPc::queueKeystroke(uint8_t scanCode) {
  queuePress(scanCode, 0);
  queueRelease(scanCode);
}

void SimulatedPc::queueTicks(int count) {
  for (int i = 0; i < count; ++i) queue_.push_back(Event{Event::timerTick, 0, 0});
}

void SimulatedPc::runQueued() { runQueuedInside(); }

void SimulatedPc::runQueuedInside() {
  // Takes in events that the handlers add on the way too, and delivers nothing when called from
  // inside a hardware interrupt.
  while (inService_ == 0 && deliverOne()) {
  }
}

// Turns an endless wait into a fault with an Enter key, so that the waiting code goes on and the
// test can report.
void SimulatedPc::starve(const char* where) {
  fault(std::string(where) + " waited for a key with nothing left to happen; Enter was pressed");
  // Put straight into the buffer without INT 09h, so it arrives even during a hardware interrupt
  // and no keyboard hook sees it.
  keyBuffer_.push_back(enterKey);
  emptyPolls_ = 0;
}

void SimulatedPc::noteEmptyPoll() {
  // The count starts again when a key enters the buffer, so it is the 10001st empty poll since
  // then that presses Enter.
  if (++emptyPolls_ > emptyPollLimit) starve("a keyboard poll loop");
}

// ---------------------------------------------------------------- foreground calls

Registers SimulatedPc::dosCall(Registers registers) {
  // Goes through the vector, so that hooks on INT 21h run just as for a call from a foreground
  // program.
  interrupt(0x21, registers);
  return registers;
}

Registers SimulatedPc::keyboardService(Registers registers) {
  interrupt(0x16, registers);
  return registers;
}

uint16_t SimulatedPc::readKeyThroughBios() {
  Registers r;
  r.setAh(0x00);
  return keyboardService(r).ax;
}

uint8_t SimulatedPc::readCharacterThroughDos() {
  Registers r;
  r.setAh(0x01);
  return dosCall(r).al();
}

Registers SimulatedPc::dosFileRead() {
  Registers r;
  r.setAh(0x3F);
  r.bx = 5;
  r.cx = 512;
  // Function 3Fh takes the file transfer path in dosServices(), so everything queued happens
  // during this call with InDos raised.
  return dosCall(r);
}

Registers SimulatedPc::biosDiskRead() {
  Registers r;
  r.setAh(0x02);
  r.setAl(1);
  interrupt(0x13, r);
  return r;
}

SimulatedPc::StackedCall SimulatedPc::absoluteDiskCall(uint8_t number, uint16_t callerFlags) {
  Registers registers;
  // This is the word the INT pushes. The default service returns far and leaves it behind, so the
  // caller finds it in leftOnStack.
  registers.flags = callerFlags;
  registers.cx = 1;
  return stackedCall(number, registers);
}

SimulatedPc::StackedCall SimulatedPc::stackedCall(uint8_t number, Registers registers) {
  const std::size_t before = stack_.size();
  StackedCall call;
  call.registers = registers;
  interrupt(number, call.registers);
  // Words left over are handed to the caller to judge rather than reported, and the stack is then
  // cut back to its old depth.
  if (stack_.size() > before) {
    call.leftOnStack.assign(stack_.begin() + static_cast<std::ptrdiff_t>(before), stack_.end());
  }
  stack_.resize(before);
  return call;
}

// ---------------------------------------------------------------- defaults

void SimulatedPc::installDefaults() {
  placeCode(plainIret, [](Registers&) { return HandlerReturn::interruptReturn; });
  // All 256 vectors get a bare IRET first, so that an INT without a service finds code and raises
  // no fault. The services placed below then overwrite theirs.
  for (int v = 0; v < 256; ++v) setVectorDirectly(static_cast<uint8_t>(v), plainIret);

  const auto place = [&](uint8_t number, FarAddress at, SimulatedHandler handler) {
    placeCode(at, std::move(handler));
    setVectorDirectly(number, at);
  };
  place(0x08, {0xFEA5, biosSegment}, [this](Registers& r) { return biosTimer(r); });
  place(0x09, {0xE987, biosSegment}, [this](Registers& r) { return biosKeyboard(r); });
  place(0x10, {0xF065, biosSegment}, [](Registers&) { return HandlerReturn::interruptReturn; });
  place(0x13, {0xEC59, biosSegment}, [this](Registers& r) { return biosDisk(r); });
  place(0x14, {0xE739, biosSegment}, [](Registers&) { return HandlerReturn::resultFlags; });
  place(0x16, {0xE82E, biosSegment}, [this](Registers& r) { return biosKeyboardService(r); });
  place(0x17, {0xEFD2, biosSegment}, [](Registers&) { return HandlerReturn::resultFlags; });
  place(0x21, {0x40EB, dosSegment_}, [this](Registers& r) { return dosServices(r); });
  place(0x25, {0x4130, dosSegment_}, [this](Registers& r) { return absoluteDisk(r); });
  place(0x26, {0x4160, dosSegment_}, [this](Registers& r) { return absoluteDisk(r); });
  place(0x28, {0x4190, dosSegment_}, [this](Registers&) {
    ++idleCalls_;
    return HandlerReturn::interruptReturn;
  });
}

HandlerReturn SimulatedPc::biosTimer(Registers&) {
  // The count is 32 bits in two words, so a low word of FFFFh carries into the high one.
  const uint32_t count = ticks() + 1;
  setWord(0x0040, 0x006C, static_cast<uint16_t>(count & 0xFFFF));
  setWord(0x0040, 0x006E, static_cast<uint16_t>(count >> 16));
  // Needed on each path that reaches the BIOS, or hardwareInterrupt() reports a missing end of
  // interrupt.
  endOfInterrupt();
  return HandlerReturn::interruptReturn;
}

HandlerReturn SimulatedPc::biosKeyboard(Registers&) {
  const uint8_t scanCode = port60_;
  // Records releases as well as presses, so that a test can tell which keys a resident handler
  // kept from the BIOS.
  biosScanCodes_.push_back(scanCode);
  acknowledgeKeyboard();
  if ((scanCode & releaseBit) == 0 && !isShiftKey(scanCode)) {
    // The scan code goes into the high byte and the character into the low one: 1Eh with 'a' gives
    // 1E61h.
    keyBuffer_.push_back(static_cast<uint16_t>((scanCode << 8) | characterOf(scanCode, shiftFlags())));
    emptyPolls_ = 0;
  }
  endOfInterrupt();
  return HandlerReturn::interruptReturn;
}

HandlerReturn SimulatedPc::biosKeyboardService(Registers& r) {
  const uint8_t function = r.ah();
  // The emptiness is noted before the request is served, so the record shows whether the caller
  // would have had to wait.
  keyboardRequests_.push_back(KeyboardRequest{function, keyBuffer_.empty()});
  switch (function) {
    case 0x00:
    case 0x10:
      // The BIOS's own wait, for a caller no wrapper turned into a poll.
      while (keyBuffer_.empty()) {
        // Either an event is delivered, which may bring a key, or starve() puts Enter into the
        // buffer, so the wait comes to an end.
        if (inService_ != 0 || !deliverOne()) starve("INT 16h function 00h");
      }
      r.ax = keyBuffer_.front();
      keyBuffer_.pop_front();
      r.setFlag(zeroFlag, false);
      r.setFlag(carryFlag, false);
      break;
    case 0x01:
    case 0x11:
      if (keyBuffer_.empty()) {
        noteEmptyPoll();
      }
      // A set zero flag means no key. A waiting key is only shown and stays in the buffer until
      // function 00h or 10h takes it.
      r.setFlag(zeroFlag, keyBuffer_.empty());
      if (!keyBuffer_.empty()) r.ax = keyBuffer_.front();
      break;
    case 0x02:
      r.setAl(shiftFlags());
      break;
    default:
      break;
  }
  // With a plain IRET the caller would get its old flags back and lose the zero flag set here.
  return HandlerReturn::resultFlags;
}

HandlerReturn SimulatedPc::biosDisk(Registers& r) {
  // A long transfer: the disk takes the time in which everything queued
  // happens.
  runQueuedInside();
  r.setAh(0);
  r.setFlag(carryFlag, false);
  return HandlerReturn::resultFlags;
}

HandlerReturn SimulatedPc::absoluteDisk(Registers& r) {
  runQueuedInside();
  r.setFlag(carryFlag, absoluteDiskCarry_);
  r.ax = absoluteDiskCarry_ ? 0x0802 : 0;
  // Far return: the flags word of the INT stays on the caller's stack.
  return HandlerReturn::farReturn;
}

HandlerReturn SimulatedPc::dosConsoleInput(Registers& r) {
  // InDos stays raised for the whole wait, so a resident program that respects it can pop up here
  // only by way of INT 28h.
  setInDos(static_cast<uint8_t>(inDos() + 1u));
  for (;;) {
    if (idleWhileWaiting_) {
      Registers idle;
      interrupt(0x28, idle);
    }
    Registers poll;
    poll.setAh(0x01);
    // Polls instead of waiting in function 00h, so that the idle interrupt and the hooks on INT
    // 16h get a turn on each pass.
    interrupt(0x16, poll);
    if (!poll.flag(zeroFlag)) break;
    // One event on each pass. With nothing queued the empty polls add up until Enter is pressed,
    // which ends the loop.
    interruptWindow();
  }
  Registers read;
  read.setAh(0x00);
  interrupt(0x16, read);
  r.setAl(read.al());
  setInDos(static_cast<uint8_t>(inDos() - 1u));
  return HandlerReturn::resultFlags;
}

HandlerReturn SimulatedPc::dosServices(Registers& r) {
  const uint8_t function = r.ah();
  dosFunctions_.push_back(function);
  // Cleared before the function runs, so a call counts as successful unless fail() sets the flag.
  r.setFlag(carryFlag, false);
  const auto fail = [&](uint16_t code) {
    r.ax = code;
    r.setFlag(carryFlag, true);
  };
  switch (function) {
    case 0x00:
      fault("DOS was asked for function 00h");
      endProcess(currentPsp_, 0, false, 0);
      break;
    case 0x01:
    case 0x07:
    case 0x08:
      return dosConsoleInput(r);
    case 0x02:
      standardOutput_ += static_cast<char>(r.dx & 0xFF);
      break;
    case 0x1A:
      currentDta_ = FarAddress{r.dx, r.ds};
      break;
    case 0x25:
      vectorWrites_.push_back(r.al());
      setVectorDirectly(r.al(), FarAddress{r.dx, r.ds});
      break;
    case 0x2F:
      r.es = currentDta_.segment;
      r.bx = currentDta_.offset;
      break;
    case 0x30:
      r.ax = dosVersionWord();
      break;
    case 0x31:
      // endProcess() comes back here, and so does the C++ code that asked for it; the parent is
      // then already the current process.
      endProcess(currentPsp_, r.al(), true, r.dx);
      break;
    case 0x34:
      r.es = dosSegment_;
      r.bx = inDosOffset_;
      break;
    case 0x35: {
      const FarAddress at = vector(r.al());
      r.es = at.segment;
      r.bx = at.offset;
      break;
    }
    case 0x3F:
    case 0x40:
      if (function == 0x40 && r.bx == 1) {
        for (uint16_t i = 0; i < r.cx; ++i) {
          standardOutput_ += static_cast<char>(byte(r.ds, static_cast<uint16_t>(r.dx + i)));
        }
      } else {
        // A file transfer: DOS is busy while everything queued happens.
        setInDos(static_cast<uint8_t>(inDos() + 1u));
        runQueuedInside();
        setInDos(static_cast<uint8_t>(inDos() - 1u));
      }
      // Reports the full count as transferred, whether the text was collected or the queue was
      // run.
      r.ax = r.cx;
      break;
    case 0x49: {
      const auto block = static_cast<uint16_t>(r.es - 1u);
      // refusedFree_ names one segment whose release fails although its block is valid, with the
      // same error 9 as a bad block.
      if (!validBlock(block) || r.es == refusedFree_) {
        fail(9);
        break;
      }
      // Only the owner is cleared; free neighbours are joined later, when allocate() runs.
      setWord(block, 1, 0);
      break;
    }
    case 0x4A: {
      const auto block = static_cast<uint16_t>(r.es - 1u);
      if (!validBlock(block)) {
        fail(9);
        break;
      }
      uint16_t size = word(block, 3);
      if (r.bx > size) {
        // Grow into the free blocks that follow, if they are enough.
        uint8_t kind = byte(block, 0);
        while (kind == blockInChain) {
          const auto next = static_cast<uint16_t>(block + size + 1u);
          if (!validBlock(next) || word(next, 1) != 0) break;
          // A joined neighbour adds its header paragraph as well: 10h and 20h make 31h. Its kind
          // is taken over below, so a block that absorbs the last one becomes the last.
          size = static_cast<uint16_t>(size + word(next, 3) + 1u);
          kind = byte(next, 0);
          setByte(block, 0, kind);
          setWord(block, 3, size);
        }
        if (r.bx > size) {
          fail(8);
          // On failure BX tells the largest size possible. The free blocks absorbed on the way
          // stay joined to this one.
          r.bx = size;
          break;
        }
      }
      if (r.bx < size) {
        // The new header lies right behind the paragraphs kept: for memory at 2000h cut from 100h
        // to 20h it is at 2020h, with a size of DFh.
        const auto rest = static_cast<uint16_t>(r.es + r.bx);
        // The remainder must take the old kind before the block itself is marked as followed by
        // another, or the end of the chain would be lost.
        setByte(rest, 0, byte(block, 0));
        setWord(rest, 1, 0);
        setWord(rest, 3, static_cast<uint16_t>(size - r.bx - 1u));
        setByte(block, 0, blockInChain);
        setWord(block, 3, r.bx);
      }
      break;
    }
    case 0x4C:
      endProcess(currentPsp_, r.al(), false, 0);
      break;
    case 0x50:
      // Notes the critical error flag at each call that reads or sets the PSP, so that a test can
      // check whether a resident program had raised it around the call.
      criticalAtPsp_.push_back(criticalError());
      currentPsp_ = r.bx;
      break;
    case 0x51:
    case 0x62:
      criticalAtPsp_.push_back(criticalError());
      r.bx = currentPsp_;
      break;
    case 0x52:
      r.es = dosSegment_;
      r.bx = listOfListsOffset;
      break;
    default:
      fail(1);
      break;
  }
  return HandlerReturn::resultFlags;
}

// ---------------------------------------------------------------- memory blocks and processes

bool SimulatedPc::validBlock(uint16_t block) const {
  const uint8_t kind = byte(block, 0);
  return kind == blockInChain || kind == lastBlock;
}

std::vector<MemoryBlock> SimulatedPc::memoryBlocks() const {
  std::vector<MemoryBlock> blocks;
  // Wider than a segment, so that a damaged chain running past FFFFh ends the loop instead of
  // wrapping to low memory.
  uint32_t at = firstBlock_;
  while (at <= 0xFFFFu) {
    const auto segment = static_cast<uint16_t>(at);
    if (!validBlock(segment)) break;
    blocks.push_back(MemoryBlock{segment, byte(segment, 0), word(segment, 1), word(segment, 3)});
    if (byte(segment, 0) == lastBlock) break;
    at += uint32_t{word(segment, 3)} + 1u;
  }
  return blocks;
}

std::vector<MemoryBlock> SimulatedPc::blocksOwnedBy(uint16_t psp) const {
  std::vector<MemoryBlock> owned;
  for (const MemoryBlock& block : memoryBlocks()) {
    if (block.owner == psp) owned.push_back(block);
  }
  return owned;
}

void SimulatedPc::mergeFreeBlocks() {
  uint32_t at = firstBlock_;
  while (at <= 0xFFFFu) {
    const auto block = static_cast<uint16_t>(at);
    if (!validBlock(block)) return;
    if (word(block, 1) == 0) {
      // Keeps absorbing while the next block is free, so a whole run of free blocks becomes one
      // before the walk moves on.
      while (byte(block, 0) == blockInChain) {
        const auto next = static_cast<uint16_t>(block + word(block, 3) + 1u);
        if (!validBlock(next) || word(next, 1) != 0) break;
        setWord(block, 3, static_cast<uint16_t>(word(block, 3) + word(next, 3) + 1u));
        setByte(block, 0, byte(next, 0));
      }
    }
    if (byte(block, 0) == lastBlock) return;
    at += uint32_t{word(block, 3)} + 1u;
  }
}

// Returns the segment of the memory, one above its header, or 0 when nothing fits. Normally the
// first free block that is large enough is taken; with largest it is the biggest free block,
// whole, and paragraphs is only the least that will do.
uint16_t SimulatedPc::allocate(uint16_t paragraphs, uint16_t owner, bool largest) {
  mergeFreeBlocks();
  MemoryBlock chosen{};
  for (const MemoryBlock& block : memoryBlocks()) {
    if (block.owner != 0) continue;
    if (largest ? block.size > chosen.size : (block.size >= paragraphs && chosen.segment == 0)) {
      chosen = block;
    }
  }
  if (chosen.segment == 0 || chosen.size < paragraphs) return 0;
  const uint16_t take = largest ? chosen.size : paragraphs;
  // A block just one paragraph larger than needed is split too, and the remainder is then a header
  // with size 0.
  if (take < chosen.size) {
    const auto rest = static_cast<uint16_t>(chosen.segment + take + 1u);
    setByte(rest, 0, chosen.kind);
    setWord(rest, 1, 0);
    setWord(rest, 3, static_cast<uint16_t>(chosen.size - take - 1u));
    setByte(chosen.segment, 0, blockInChain);
    setWord(chosen.segment, 3, take);
  }
  setWord(chosen.segment, 1, owner);
  return static_cast<uint16_t>(chosen.segment + 1u);
}

SimulatedProgram& SimulatedPc::startProcess(uint16_t programBlock, uint16_t environment) {
  const uint16_t psp = programBlock;
  // load() allocates both blocks under a temporary owner, as the PSP is not known until its block
  // has a place. Now both belong to the program, which is how endProcess() finds them.
  setWord(static_cast<uint16_t>(psp - 1u), 1, psp);
  setWord(static_cast<uint16_t>(environment - 1u), 1, psp);
  // The PSP, and the image as the file holds it where the marker lies:
  // zeros, with the data segment word filled in at load.
  for (uint16_t i = 0; i < 0x100; ++i) setByte(psp, i, 0);
  // A PSP starts with the bytes of INT 20h and holds the parent's PSP at 16h and the environment's
  // segment at 2Ch.
  setByte(psp, 0, 0xCD);
  setByte(psp, 1, 0x20);
  setWord(psp, 0x0016, currentPsp_);
  setWord(psp, 0x002C, environment);
  for (uint16_t i = 0; i < markerSize; ++i) {
    setByte(psp, static_cast<uint16_t>(SimulatedProgram::markerOffset + i), 0);
  }
  setWord(psp, static_cast<uint16_t>(SimulatedProgram::markerOffset + markerSegmentField), psp);

  Process process;
  process.program = std::make_unique<SimulatedProgram>(*this, psp, environment);
  process.parent = currentPsp_;
  // Refers to the object the unique_ptr owns, which stays where it is when process is moved into
  // the map.
  SimulatedProgram& program = *process.program;
  processes_[psp] = std::move(process);
  currentPsp_ = psp;
  currentDta_ = FarAddress{0x0080, psp};
  return program;
}

SimulatedProgram& SimulatedPc::load() {
  const uint16_t environment = allocate(environmentParagraphs, 0xFFFF, false);
  // The environment is taken first, since the program then gets the largest free block whole and
  // could leave no room for it.
  const uint16_t programBlock = environment == 0 ? 0 : allocate(0, 0xFFFF, true);
  if (environment == 0 || programBlock == 0) {
    fault("no memory to load a program");
    // Gives the caller a valid reference even on failure; it is the command processor's program,
    // not a new one.
    return *processes_.at(commandPsp_).program;
  }
  return startProcess(programBlock, environment);
}

void SimulatedPc::endProcess(uint16_t psp, int code, bool stayResident, uint16_t keep) {
  const auto found = processes_.find(psp);
  if (psp == commandPsp_ || found == processes_.end()) {
    fault("the command processor was asked to end");
    return;
  }
  Process& process = found->second;
  process.exitCode = code;
  // The entry stays in the map after the end, so that ended(), resident() and exitCode() can still
  // answer.
  process.ended = true;
  if (stayResident) {
    process.resident = true;
    Registers resize;
    resize.setAh(0x4A);
    resize.es = psp;
    resize.bx = keep < minimumKeep ? minimumKeep : keep;
    // Called directly, without INT 21h, so that no hook sees a request the program never made; its
    // entry in dosFunctions_ is taken out again below for the same reason.
    dosServices(resize);
    if (resize.flag(carryFlag)) fault("terminate and stay resident could not keep the block");
    dosFunctions_.pop_back();
  } else {
    // Frees the environment along with the program. A resident program keeps its environment
    // unless it has freed it itself.
    for (const MemoryBlock& block : blocksOwnedBy(psp)) setWord(block.segment, 1, 0);
  }
  currentPsp_ = process.parent;
  currentDta_ = FarAddress{0x0080, process.parent};
}

SimulatedProgram& SimulatedPc::loadHookingResident(const std::vector<uint8_t>& vectors) {
  SimulatedProgram& program = load();
  const uint16_t psp = program.psp();
  for (const uint8_t number : vectors) {
    const FarAddress previous = program.getVector(number);
    const FarAddress at = program.handlerAddress(number);
    // Each handler remembers the vector it replaced, counts the call and passes it on. The psp
    // given as owner makes dispatch() report a fault if the handler is reached after the program's
    // memory was freed.
    placeCode(at, [this, psp, previous](Registers& r) {
      ++processes_.at(psp).hookCalls;
      jumpTo(previous, r);
      return HandlerReturn::jumped;
    }, psp);
    program.setVector(number, at);
  }
  program.terminateAndStayResident(0, 0x0020);
  return program;
}

int SimulatedPc::hookCalls(uint16_t psp) const {
  const auto found = processes_.find(psp);
  return found == processes_.end() ? 0 : found->second.hookCalls;
}

bool SimulatedPc::ended(uint16_t psp) const {
  const auto found = processes_.find(psp);
  return found != processes_.end() && found->second.ended;
}

bool SimulatedPc::resident(uint16_t psp) const {
  const auto found = processes_.find(psp);
  return found != processes_.end() && found->second.resident;
}

int SimulatedPc::exitCode(uint16_t psp) const {
  const auto found = processes_.find(psp);
  // -1 stands for a PSP that was never a process.
  return found == processes_.end() ? -1 : found->second.exitCode;
}

// ---------------------------------------------------------------- a copy of the viewer

SimulatedCopy::SimulatedCopy(SimulatedPc& pc)
    : pc_(pc), program_(pc.load()), host_(program_, program_.image(), ResumePoint{&SimulatedCopy::enter, this}) {
  // Placed before startProgram(), so that vectors pointed at these addresses from then on find
  // code. The handlers and the resume point keep this pointer, so the copy must stay at its
  // address while the machine can still reach them.
  for (const uint8_t number : attachOrder) {
    pc_.placeCode(program_.handlerAddress(number), [this, number](Registers& r) {
      // As the DOS binding's stubs hand them over: the flags are the
      // interrupted code's, read from the frame the INT pushed.
      r.flags = pc_.interruptedFlags();
      return toHandlerReturn(handleInterrupt(host_.kernel(), program_, number, r));
    }, program_.psp());
  }
  started_ = host_.startProgram();
}

void SimulatedCopy::enter(void* self) {
  auto& copy = *static_cast<SimulatedCopy*>(self);
  const ResidentContext& context = copy.host_.kernel().context;
  // Taken before the body runs, so it shows the current PSP and InDos as they are at the moment of
  // the pop-up.
  copy.popUps_.push_back(PopUp{copy.pc_.currentPsp(), context.interruptedProcess,
                               context.interruptedTransferArea, copy.pc_.inDos()});
  if (copy.body_) copy.body_(copy);
  // With popsDown_ false the program stays popped up after the body returns.
  if (copy.popsDown_) copy.host_.popDown();
}

int16_t SimulatedCopy::install(HotKey hotKey) {
  const int16_t code = host_.installResident(hotKey, simulatedBanner);
  // Only a finished installation goes resident; with any other code the process is left as it is
  // and the caller decides what to do.
  if (code == installDone) host_.stayResident(simulatedBanner);
  return code;
}

}  // namespace selfdoc
