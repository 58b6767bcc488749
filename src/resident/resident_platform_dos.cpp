#include "resident/resident_platform_dos.h"

#include <cstddef>

#include "resident/identity_marker.h"
#include "services/far_block.h"
#include "services/real_mode_dos.h"
#include "services/runtime_dos.h"

// What targets/dos/interrupt_stubs.S shares with this file.
extern "C" {
// Where the heap ends and the start-up code begins (targets/dos/exe.ld).
extern char __heap_end[];
// Each stub's entry, by vector.
void residentStub08();
void residentStub09();
void residentStub10();
void residentStub13();
void residentStub14();
void residentStub16();
void residentStub17();
void residentStub21();
void residentStub25();
void residentStub26();
void residentStub28();
// Where a stub entered on another program's stack puts its frame: ESP, then
// this program's segment (the operand of LSS).
extern uint32_t residentStubStackTop;
extern uint16_t residentStubStackSegment;
// The far jump target of a stub that passes its interrupt on.
extern uint16_t residentChainTarget[2];
// The program's stack top for pop-ups.
extern uint32_t residentProgramStackTop;
// Calls of a previous handler: registers in and out, the handler's far
// address. The Far variant is for services that return with RETF and leave
// the flags word behind.
// These and residentDispatch take their arguments on the stack, whatever
// convention the rest of the build uses.
__attribute__((regparm(0))) void residentCallChainIret(selfdoc::Registers* registers,
                                                       const selfdoc::FarAddress* target);
__attribute__((regparm(0))) void residentCallChainFar(selfdoc::Registers* registers,
                                                      const selfdoc::FarAddress* target);
__attribute__((regparm(0))) void residentRunOnProgramStack(void (*entry)(void*), void* argument);

// The stubs' frame, as they push it: segment registers, PUSHAL, the stack
// they were entered on, and the vector (which the dispatch replaces with the
// way back).
struct ResidentStubFrame {
  uint16_t gs, fs, es, ds;
  uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
  uint16_t entrySs, pad;
  uint32_t entryEsp;
  uint32_t vector;
};
__attribute__((regparm(0))) uint32_t residentDispatch(ResidentStubFrame* frame);

// The identity marker: zero in the bss until the copy goes resident.
uint8_t residentIdentityMarker[selfdoc::markerSize];
}

namespace selfdoc {

namespace {

// How the stub returns (the vector word of its frame on the way back).
enum : uint32_t { returnByIret = 0, returnByChain = 1, returnByFarReturn = 2 };

// The interrupt stack, for stubs entered on another program's stack.
constexpr std::size_t interruptStackBytes = 1280;
alignas(4) uint8_t interruptStack[interruptStackBytes];

// Heap room a pop-up may still need above what the heap holds at the
// install (strings of the screens, the print dialog's fields; more for a
// document of long lines, see reservePopUpHeap), and the pop-up's own stack.
// Measured in DOSBox (targets/dos/test, doc/dos-build.md): the deepest
// pop-up (pager, go to page, a search, every page printed to a file) uses
// some 1,030 bytes of the heap besides its long lines' share and 1,114 of
// the stack; each leaves about as much again free.
constexpr uint16_t popUpStringBytes = 2048;
uint16_t popUpHeapBytes = popUpStringBytes;
constexpr uint16_t popUpStackBytes = 2048;

DosResidentHost* connectedHost = nullptr;

uint16_t low(uint32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }
uint32_t withLow(uint32_t value, uint16_t word) { return (value & 0xFFFF0000u) | word; }

uint16_t near(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }
uint16_t near(void (*f)()) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(f)); }

void pokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("pushw %%es; movw %0, %%es; movb %2, %%es:(%%bx); popw %%es"
               :
               : "r"(segment), "b"(offset), "q"(value)
               : "memory");
}

void outPort(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" ::"a"(value), "d"(port)); }

// INT 21h with ES:BX as the answer.
FarAddress dosFarAnswer(uint16_t ax) {
  uint16_t segment;
  uint16_t offset;
  asm volatile("pushw %%es; int $0x21; movw %%es, %0; popw %%es"
               : "=r"(segment), "=b"(offset), "+a"(ax)
               :
               : "cc", "memory");
  return FarAddress{offset, segment};
}

void (*const stubs[kernelVectorCount])() = {
    // In attachOrder.
    residentStub08, residentStub10, residentStub13, residentStub14, residentStub16, residentStub17,
    residentStub21, residentStub25, residentStub26, residentStub28, residentStub09,
};

}  // namespace

FarAddress DosResidentPlatform::getVector(uint8_t vector) {
  return dosFarAnswer(static_cast<uint16_t>(0x3500u | vector));
}

void DosResidentPlatform::setVector(uint8_t vector, FarAddress handler) {
  asm volatile("pushw %%ds; movw %1, %%ds; int $0x21; popw %%ds"
               :
               : "a"(static_cast<uint16_t>(0x2500u | vector)), "r"(handler.segment), "d"(handler.offset)
               : "cc", "memory");
}

FarAddress DosResidentPlatform::handlerAddress(uint8_t vector) {
  const std::size_t index = slotIndex(vector);
  if (index == kernelVectorCount) return unhookedSlot;
  return FarAddress{near(stubs[index]), dos::ownSegment()};
}

uint8_t DosResidentPlatform::readKeyboardData() { return dos::inPort(0x60); }

void DosResidentPlatform::acknowledgeKeyboard() {
  const uint8_t control = dos::inPort(0x61);
  outPort(0x61, static_cast<uint8_t>(control | 0x80u));
  outPort(0x61, control);
}

void DosResidentPlatform::endOfInterrupt() { outPort(0x20, 0x20); }

// The byte INT 16h function 02h answers with, read where the BIOS keeps it:
// asking INT 16h here would go through the kernel's own wrapper.
uint8_t DosResidentPlatform::readShiftFlags() { return dos::peekByte(0x0040, 0x0017); }

void DosResidentPlatform::enableInterrupts() { asm volatile("sti" ::: "memory"); }
void DosResidentPlatform::disableInterrupts() { asm volatile("cli" ::: "memory"); }

// The stub makes the jump once this handler has returned, with the
// registers as they are now.
void DosResidentPlatform::jumpToPrevious(const ChainSlot& slot, Registers&) {
  residentChainTarget[0] = slot.offset;
  residentChainTarget[1] = slot.segment;
}

void DosResidentPlatform::callPrevious(const ChainSlot& slot, Registers& registers, ServiceReturn kind) {
  const FarAddress target = slot;
  if (kind == ServiceReturn::farReturn) {
    residentCallChainFar(&registers, &target);
  } else {
    residentCallChainIret(&registers, &target);
  }
}

uint16_t DosResidentPlatform::dosVersion() {
  uint16_t ax = 0x3000;
  uint16_t bx = 0;
  uint16_t cx = 0;
  asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+c"(cx) : : "cc", "memory");
  return ax;
}

FarAddress DosResidentPlatform::inDosAddress() { return dosFarAnswer(0x3400); }

uint16_t DosResidentPlatform::currentPsp() {
  dos::Registers r;
  r.ax = 0x5100;
  dos::callDos(r);
  return r.bx;
}

void DosResidentPlatform::setCurrentPsp(uint16_t psp) {
  dos::Registers r;
  r.ax = 0x5000;
  r.bx = psp;
  dos::callDos(r);
}

FarAddress DosResidentPlatform::currentDta() { return dosFarAnswer(0x2F00); }

void DosResidentPlatform::setCurrentDta(FarAddress dta) {
  asm volatile("pushw %%ds; movw %1, %%ds; int $0x21; popw %%ds"
               :
               : "a"(uint16_t{0x1A00}), "r"(dta.segment), "d"(dta.offset)
               : "cc", "memory");
}

uint16_t DosResidentPlatform::firstMemoryBlock() {
  const FarAddress list = dosFarAnswer(0x5200);
  return dos::peekWord(list.segment, static_cast<uint16_t>(list.offset - 2u));
}

uint8_t DosResidentPlatform::readByte(uint16_t segment, uint16_t offset) {
  return dos::peekByte(segment, offset);
}

void DosResidentPlatform::writeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  pokeByte(segment, offset, value);
}

bool DosResidentPlatform::freeBlock(uint16_t segment) {
  uint16_t ax = 0x4900;
  bool carry;
  asm volatile("pushw %%es; movw %2, %%es; int $0x21; popw %%es"
               : "+a"(ax), "=@ccc"(carry)
               : "r"(segment)
               : "memory");
  return !carry;
}

bool DosResidentPlatform::resizeBlock(uint16_t segment, uint16_t paragraphs) {
  uint16_t ax = 0x4A00;
  uint16_t bx = paragraphs;
  bool carry;
  asm volatile("pushw %%es; movw %3, %%es; int $0x21; popw %%es"
               : "+a"(ax), "+b"(bx), "=@ccc"(carry)
               : "r"(segment)
               : "memory");
  return !carry;
}

namespace {

// What the last steps of going resident need, read on the pop-up stack.
struct Staying {
  uint16_t paragraphs;
  uint8_t exitCode;
  uint16_t wentResident;
};
Staying staying;

// The last steps of going resident, run on the pop-up stack in the memory
// the copy keeps: once the program block has given back the top of its
// segment, the main program's stack and the start-up code there are free
// memory, which the far blocks moved down may be given. With the blocks
// right above the program block, the memory above them is one free block
// for the next program, not a hole under them.
void settleAndStay(void*) {
  uint16_t ax = 0x4A00;
  asm volatile("int $0x21" : "+a"(ax) : "b"(staying.paragraphs) : "cc", "memory");
  FarBlock::moveAllDown();
  // Pop-ups from here on; interrupts stay off until DOS has taken over.
  asm volatile("cli" ::: "memory");
  if (connectedHost != nullptr) connectedHost->kernel().context.wentResident = staying.wentResident;
  asm volatile("int $0x21" ::"a"(static_cast<uint16_t>(0x3100u | staying.exitCode)), "d"(staying.paragraphs)
               : "memory");
}

}  // namespace

START_UP_CODE void DosResidentPlatform::terminateAndStayResident(uint8_t exitCode, uint16_t paragraphs) {
  disableInterrupts();
  // No pop-up while the blocks are being moved: it would find them half
  // moved. A hot key meanwhile finds the copy not resident yet.
  staying.wentResident = 0;
  if (connectedHost != nullptr) {
    staying.wentResident = connectedHost->kernel().context.wentResident;
    connectedHost->kernel().context.wentResident = 0;
  }
  const uint32_t heapTop = dos::keepHeapBelow(popUpHeapBytes);
  const uint32_t stackTop = heapTop + popUpStackBytes;
  if (stackTop < 0xFFF0u) {
    residentProgramStackTop = stackTop - 2u;
    if (connectedHost != nullptr) {
      connectedHost->kernel().context.startStackPointer = static_cast<uint16_t>(stackTop - 2u);
    }
    const auto kept = static_cast<uint16_t>(stackTop / 16u);
    if (kept < paragraphs) paragraphs = kept;
    // The pop-up stack and the free heap below it start out filled with a
    // pattern, so that how deep the one and how high the other were used can
    // be read from the copy's memory (targets/dos/test does). Not where the
    // whole heap had to be kept: the stack would then lie over this code.
    if (stackTop <= reinterpret_cast<uintptr_t>(__heap_end)) {
      // From a paragraph above the free block's header on.
      const uint32_t freeHeap = heapTop - popUpHeapBytes + 16u;
      for (uint32_t at = freeHeap; at < stackTop; ++at) *reinterpret_cast<volatile uint8_t*>(at) = 0xA5;
    }
    // The interrupt stack too (not in use now, with interrupts disabled).
    for (uint8_t& byte : interruptStack) *reinterpret_cast<volatile uint8_t*>(&byte) = 0xA5;
  }
  // The environment is not needed again (the program's path was read from
  // it at the start); a copy that keeps it would keep the shell's strings.
  const uint16_t environment = dos::peekWord(dos::ownSegment(), 0x2C);
  if (environment != 0 && freeBlock(environment)) dos::pokeWord(dos::ownSegment(), 0x2C, 0);
  enableInterrupts();
  staying.paragraphs = paragraphs;
  staying.exitCode = exitCode;
  // Where the whole segment is kept, this stack is kept too; otherwise the
  // top of the segment is about to be given back, and the pop-up stack is
  // in the memory kept (over start-up code, where the heap had to be kept
  // whole: none of it runs again).
  if (paragraphs < 0x1000u) {
    residentRunOnProgramStack(&settleAndStay, nullptr);
  } else {
    settleAndStay(nullptr);
  }
}

void DosResidentPlatform::writeStandardOutput(std::string_view text) {
  uint16_t ax = 0x4000;
  asm volatile("int $0x21"
               : "+a"(ax)
               : "b"(uint16_t{1}), "c"(static_cast<uint16_t>(text.size())), "d"(near(text.data()))
               : "cc", "memory");
}

ResidentImage dosResidentImage() {
  return ResidentImage{FarAddress{near(residentIdentityMarker), dos::ownSegment()}, 0x1000};
}

START_UP_CODE void connectResidentStubs(DosResidentHost& host) {
  residentStubStackTop = near(interruptStack + interruptStackBytes);
  residentStubStackSegment = dos::ownSegment();
  residentProgramStackTop = 0xFFFE;
  host.kernel().context.startStackPointer = 0xFFFE;
  connectedHost = &host;
}

namespace {

ResumePoint resumeInside;

void enterOnProgramStack(void*) { residentRunOnProgramStack(resumeInside.entry, resumeInside.program); }

}  // namespace

START_UP_CODE void reservePopUpHeap(uint32_t longestLine) {
  const uint32_t bytes = popUpStringBytes + 4u * longestLine;
  popUpHeapBytes = static_cast<uint16_t>(bytes < 0xFFFFu ? bytes : 0xFFFFu);
}

START_UP_CODE ResumePoint programStackResumePoint(ResumePoint entry) {
  resumeInside = entry;
  return ResumePoint{&enterOnProgramStack, nullptr};
}

}  // namespace selfdoc

using namespace selfdoc;

__attribute__((regparm(0))) uint32_t residentDispatch(ResidentStubFrame* frame) {
  const auto vector = static_cast<uint8_t>(frame->vector);
  const uint16_t entrySp = low(frame->entryEsp);
  // The interrupted code's IRET frame: IP, CS, flags.
  const auto flagsAt = static_cast<uint16_t>(entrySp + 4u);
  Registers registers;
  registers.ax = low(frame->eax);
  registers.bx = low(frame->ebx);
  registers.cx = low(frame->ecx);
  registers.dx = low(frame->edx);
  registers.si = low(frame->esi);
  registers.di = low(frame->edi);
  registers.ds = frame->ds;
  registers.es = frame->es;
  registers.flags = dos::peekWord(frame->entrySs, flagsAt);
  if (connectedHost == nullptr) {
    frame->vector = returnByIret;
    return returnByIret;
  }
  Kernel& kernel = connectedHost->kernel();
  if ((vector == 0x08 || vector == 0x28) && kernel.context.onOwnStack == 0) {
    kernel.context.interruptedStack = FarAddress{entrySp, frame->entrySs};
  }
  const Effect effect = handleInterrupt(kernel, connectedHost->platform(), vector, registers);
  frame->eax = withLow(frame->eax, registers.ax);
  frame->ebx = withLow(frame->ebx, registers.bx);
  frame->ecx = withLow(frame->ecx, registers.cx);
  frame->edx = withLow(frame->edx, registers.dx);
  frame->esi = withLow(frame->esi, registers.si);
  frame->edi = withLow(frame->edi, registers.di);
  frame->ds = registers.ds;
  frame->es = registers.es;
  uint32_t way = returnByIret;
  switch (effect) {
    case Effect::passOn:
      way = returnByChain;
      break;
    case Effect::serviceResult:
      // RETF 2 in effect: the caller gets the service's flags.
      dos::pokeWord(frame->entrySs, flagsAt, registers.flags);
      break;
    case Effect::farReturn: {
      // The caller's flags word stays where the INT put it; the stub loads
      // the result flags from just below it and returns with RETF.
      const auto below = static_cast<uint16_t>(entrySp - 2u);
      dos::pokeWord(frame->entrySs, below, registers.flags);
      frame->entryEsp = withLow(frame->entryEsp, below);
      way = returnByFarReturn;
      break;
    }
    default:
      break;
  }
  frame->vector = way;
  return way;
}
