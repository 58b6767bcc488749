// ResidentPlatform: the machine under the resident kernel, behind one seam.
//
// The kernel and the DOS side of the resident operations touch the PC only
// through these operations: the interrupt vectors, the keyboard controller
// and the interrupt controller, the BIOS shift flags, the previous handler of
// a hooked vector, the DOS version and InDOS address, the current PSP and
// DTA, the memory control block chain with free and resize, terminate and
// stay resident, bytes of memory at a segment and offset, and standard
// output. On DOS each is the service named beside it; in tests a simulated
// PC (tests/support/simulated_pc.h) supplies them, with interrupts delivered
// through whatever the vectors hold. Nothing here throws; addresses are
// real-mode segment:offset pairs and all arithmetic on them wraps at 16 bits.
#pragma once

#include <cstdint>
#include <string_view>

namespace selfdoc {

// A real-mode far address. FFFF:FFFF in a chain slot means "not hooked".
struct FarAddress {
  uint16_t offset = 0;
  uint16_t segment = 0;
  friend bool operator==(const FarAddress&, const FarAddress&) = default;
};

// The handler a vector held before the kernel hooked it.
using ChainSlot = FarAddress;
constexpr ChainSlot unhookedSlot{0xFFFF, 0xFFFF};

// The processor flags the kernel and its callers look at.
enum : uint16_t {
  carryFlag = 0x0001,
  zeroFlag = 0x0040,
  signFlag = 0x0080,
  trapFlag = 0x0100,
  interruptFlag = 0x0200,
  overflowFlag = 0x0800,
};

// The registers of an interrupt call: what the caller hands in and what the
// service hands back, flags included.
struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t si = 0;
  uint16_t di = 0;
  uint16_t ds = 0;
  uint16_t es = 0;
  uint16_t flags = interruptFlag;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  void setAh(uint8_t value) { ax = static_cast<uint16_t>((ax & 0x00FF) | (value << 8)); }
  void setAl(uint8_t value) { ax = static_cast<uint16_t>((ax & 0xFF00) | value); }
  bool flag(uint16_t mask) const { return (flags & mask) != 0; }
  void setFlag(uint16_t mask, bool on) {
    flags = static_cast<uint16_t>(on ? (flags | mask) : (flags & ~mask));
  }
};

// How a service called through a chain slot comes back. Most return from
// the interrupt (IRET, or RETF 2 with their result flags), which leaves the
// stack as the call found it. The absolute-disk services (25h, 26h) return
// with a far return and leave the flags word that the call pushed; a call of
// that kind drops the word itself.
enum class ServiceReturn : uint8_t { interruptReturn, farReturn };

// The memory control block that precedes every DOS memory block.
enum : uint8_t { blockInChain = 0x4D, lastBlock = 0x5A };  // 'M', 'Z'

class ResidentPlatform {
 public:
  virtual ~ResidentPlatform() = default;

  // Interrupt vectors (INT 21h functions 35h and 25h).
  virtual FarAddress getVector(uint8_t vector) = 0;
  virtual void setVector(uint8_t vector, FarAddress handler) = 0;
  // Where this copy's kernel handler for the vector lies: this copy's code
  // segment and the handler's offset. A hooked vector holds exactly this.
  virtual FarAddress handlerAddress(uint8_t vector) = 0;

  // The scan code of the keyboard event now being signalled (port 60h),
  // without consuming it.
  virtual uint8_t readKeyboardData() = 0;
  // Port 61h: set bit 7, then write the previous value back.
  virtual void acknowledgeKeyboard() = 0;
  // Port 20h, value 20h: the interrupt controller accepts further interrupts.
  virtual void endOfInterrupt() = 0;
  // The BIOS shift flags byte (INT 16h function 02h).
  virtual uint8_t readShiftFlags() = 0;
  // STI and CLI. Where the handlers enable interrupts, others may arrive.
  virtual void enableInterrupts() = 0;
  virtual void disableInterrupts() = 0;

  // Passes the interrupt on: a far jump through the slot, with interrupts
  // disabled. The previous handler sees the registers as the interrupted
  // code left them, and the flags as the INT left them (the caller's, less
  // the interrupt and trap flags), and returns to that code itself; what it
  // hands back is in `registers` afterwards.
  virtual void jumpToPrevious(const ChainSlot& slot, Registers& registers) = 0;
  // Calls the previous handler as an interrupt (flags pushed, then a far
  // call) and comes back here with its results, result flags included. The
  // handler is entered as the caller's own INT would have entered it: the
  // word pushed is registers.flags, the flags it runs with are those less
  // the interrupt and trap flags, so that a service that returns with RETF 2
  // or RETF hands back what it would have handed back without the kernel.
  virtual void callPrevious(const ChainSlot& slot, Registers& registers, ServiceReturn kind) = 0;

  // DOS version (INT 21h function 30h): major in the low byte, minor in the
  // high byte.
  virtual uint16_t dosVersion() = 0;
  // The InDOS byte's address (INT 21h function 34h, ES:BX).
  virtual FarAddress inDosAddress() = 0;
  // The current PSP (functions 51h and 50h) and DTA (2Fh and 1Ah). The
  // kernel wraps the PSP calls for DOS 2 (getProcess, setProcess).
  virtual uint16_t currentPsp() = 0;
  virtual void setCurrentPsp(uint16_t psp) = 0;
  virtual FarAddress currentDta() = 0;
  virtual void setCurrentDta(FarAddress dta) = 0;
  // The segment of the first memory control block: the word just before the
  // address that function 52h returns.
  virtual uint16_t firstMemoryBlock() = 0;

  virtual uint8_t readByte(uint16_t segment, uint16_t offset) = 0;
  virtual void writeByte(uint16_t segment, uint16_t offset, uint8_t value) = 0;

  // Function 49h: frees the memory block at `segment` (the paragraph after
  // its control block). False when DOS refuses.
  virtual bool freeBlock(uint16_t segment) = 0;
  // Function 4Ah: resizes the block at `segment` to `paragraphs`.
  virtual bool resizeBlock(uint16_t segment, uint16_t paragraphs) = 0;
  // Function 31h: ends the process and keeps `paragraphs` of its block from
  // the PSP on. On DOS it does not return; a host that can keep the process
  // alive returns and the caller ends its activation as gone resident.
  virtual void terminateAndStayResident(uint8_t exitCode, uint16_t paragraphs) = 0;

  // Handle 1. Texts carry their own CR LF.
  virtual void writeStandardOutput(std::string_view text) = 0;
};

// A little-endian word of memory; the second byte's offset wraps inside the
// segment, as the processor's own word reads do.
inline uint16_t readWord(ResidentPlatform& platform, uint16_t segment, uint16_t offset) {
  const uint16_t low = platform.readByte(segment, offset);
  const uint16_t high = platform.readByte(segment, static_cast<uint16_t>(offset + 1u));
  return static_cast<uint16_t>(low | (high << 8));
}

inline void writeWord(ResidentPlatform& platform, uint16_t segment, uint16_t offset, uint16_t value) {
  platform.writeByte(segment, offset, static_cast<uint8_t>(value & 0xFF));
  platform.writeByte(segment, static_cast<uint16_t>(offset + 1u), static_cast<uint8_t>(value >> 8));
}

}  // namespace selfdoc
