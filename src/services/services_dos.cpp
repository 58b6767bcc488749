/*
 * Carries out file access, standard output and the start-up queries by INT 21h calls. An open
 * stores the DOS handle in a table under the caller's file number, the other file operations look
 * it up there, and close empties the slot. Each file operation clears the last error, makes its
 * call, and asks criticalErrorSeen before it records a failed call, so that a device fault is
 * reported as errorNotReady and not as an error of the operation. The flag behind that is raised
 * by the INT 24h handler, which is in place between installCriticalErrorHandler and
 * restoreCriticalErrorHandler.
 */
#include "services/services_dos.h"

#include "services/far_block.h"
#include "services/real_mode_dos.h"

// The critical-error handler: DOS calls it on INT 24h with its own registers
// and segments, so it touches nothing but one byte of the program's segment,
// reached through CS, and answers "ignore" (AL = 0).
asm(R"(
        .section .text.criticalErrorHandler,"ax"
        .globl selfdocCriticalErrorHandler
selfdocCriticalErrorHandler:
        movb $1, %cs:selfdocCriticalErrorRaised
        movb $0, %al
        iretw
)");

extern "C" {
// Declared only so that its address can be put into the vector. It ends with iret, so C++ code
// must not call it.
void selfdocCriticalErrorHandler();
// Volatile because it changes inside an interrupt the compiler cannot see, and with C linkage so
// that the assembly above can use its plain name.
volatile uint8_t selfdocCriticalErrorRaised = 0;
}

namespace selfdoc {

namespace {

using dos::Registers;

constexpr uint16_t criticalErrorVector = 0x24;

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares the whole name without regard to case: "lpt1" is a device here, "PRN.TXT" is not.
bool isDeviceName(std::string_view name) {
  std::string upper;
  for (char c : name) upper += upperCase(c);
  static constexpr const char* devices[] = {"PRN",  "LPT1", "LPT2", "LPT3", "NUL",  "AUX", "CON",
                                            "COM1", "COM2", "COM3", "COM4", "CLOCK$"};
  for (const char* device : devices) {
    if (upper == device) return true;
  }
  return false;
}

// DOS takes names as ASCIIZ strings in the data segment; a name with a NUL
// inside would mean another file, so it is no name at all.
bool asciiz(std::string_view name, std::string& out) {
  for (char c : name) {
    if (c == '\0') return false;
  }
  out.assign(name);
  return !out.empty();
}

// The offset alone is enough only for objects in the program's own segment. As DS equals SS, that
// includes buffers on the stack.
uint16_t nearAddress(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// Makes "LPT1: " into "LPT1": trailing blanks go first, as they would hide the colon. The colon of
// "C:" stays, since C is no device name.
std::string dosOutputName(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (!name.empty() && name.back() == ':' && isDeviceName(name.substr(0, name.size() - 1))) {
    name.remove_suffix(1);
  }
  return std::string(name);
}

// noHandle is what marks a number as free, so every slot must hold it before the first open.
Int21DosServices::Int21DosServices() { handles_.fill(noHandle); }

// File numbers start at 1, so slot 0 is passed over. The handler is restored last because closing
// can still write buffered data and raise a critical error.
Int21DosServices::~Int21DosServices() {
  for (int16_t number = 1; number <= maxFileNumber; ++number) {
    if (handles_[static_cast<unsigned>(number)] != noHandle) close(number);
  }
  restoreCriticalErrorHandler();
}

// Reads the flag and resets it, so one fault is reported once and does not spill over into the
// next operation.
bool Int21DosServices::criticalErrorSeen() {
  if (selfdocCriticalErrorRaised == 0) return false;
  selfdocCriticalErrorRaised = 0;
  recordError(errorNotReady);
  return true;
}

// Records errorBadNumber itself, so callers simply return on noHandle. The range is tested first,
// which keeps the table index within bounds.
uint16_t Int21DosServices::handleOf(int16_t number) {
  if (number < 1 || number > maxFileNumber || handles_[static_cast<unsigned>(number)] == noHandle) {
    recordError(errorBadNumber);
    return noHandle;
  }
  return handles_[static_cast<unsigned>(number)];
}

// Opens or creates, depending on the function code for AX; the slot is filled only when the call
// succeeded without a critical error.
void Int21DosServices::openWith(std::string_view name, int16_t number, uint16_t function) {
  clearError();
  // A fault during writeStandardOutput leaves the flag set, since that method does not look at it;
  // kept, it would make this open fail.
  selfdocCriticalErrorRaised = 0;
  if (number < 1 || number > maxFileNumber) {
    recordError(errorBadNumber);
    return;
  }
  if (handles_[static_cast<unsigned>(number)] != noHandle) {
    recordError(errorNumberInUse);
    return;
  }
  std::string path;
  if (!asciiz(name, path)) {
    recordError(errorOpenFailed);
    return;
  }
  Registers r;
  r.ax = function;
  r.cx = 0;  // create: normal attributes
  r.dx = nearAddress(path.c_str());
  dos::callDos(r);
  // Kept in a variable because asking clears the flag, and the answer is needed twice below.
  const bool critical = criticalErrorSeen();
  if (r.carry || critical) {
    if (!r.carry) {
      // Opened in spite of the error: do not keep a handle the caller
      // believes closed.
      Registers c;
      c.ax = 0x3E00;
      c.bx = r.ax;
      dos::callDos(c);
    }
    // After a critical error errorNotReady is already recorded and must not be overwritten.
    if (!critical) recordError(errorOpenFailed);
    return;
  }
  handles_[static_cast<unsigned>(number)] = r.ax;
}

// 3D00h opens an existing file for reading only.
void Int21DosServices::openBinary(std::string_view name, int16_t number) { openWith(name, number, 0x3D00); }

void Int21DosServices::openForOutput(std::string_view name, int16_t number) {
  // 3Ch creates the file, or cuts an existing one to length 0.
  openWith(dosOutputName(name), number, 0x3C00);
}

// DOS has no length query for a handle, so this notes the position, moves to the end, whose offset
// is the length, and moves back. It returns -1 on failure.
int32_t Int21DosServices::fileLength(int16_t number) {
  clearError();
  const uint16_t handle = handleOf(number);
  if (handle == noHandle) return -1;
  Registers here;
  here.ax = 0x4201;
  here.bx = handle;
  dos::callDos(here);
  Registers end;
  end.ax = 0x4202;
  end.bx = handle;
  if (!here.carry) dos::callDos(end);
  Registers back;
  back.ax = 0x4200;
  back.bx = handle;
  // The position comes back as DX:AX but is passed in as CX:DX, so the high half moves from DX to
  // CX and the low half from AX to DX.
  back.cx = here.dx;
  back.dx = here.ax;
  // Tried even when the move to the end failed, so that the caller's position is restored if at
  // all possible.
  if (!here.carry) dos::callDos(back);
  if (criticalErrorSeen()) return -1;
  if (here.carry || end.carry || back.carry) {
    recordError(errorSeekFailed);
    return -1;
  }
  // A length of 70,000 is 11170h: DX holds 1 and AX holds 1170h.
  return static_cast<int32_t>((static_cast<uint32_t>(end.dx) << 16) | end.ax);
}

void Int21DosServices::seek(int16_t number, int32_t position) {
  clearError();
  const uint16_t handle = handleOf(number);
  if (handle == noHandle) return;
  if (position < 1) {
    recordError(errorSeekFailed);
    return;
  }
  // Positions count from 1 and DOS offsets from 0: position 65,537 becomes offset 65,536, which is
  // CX = 1 and DX = 0.
  const uint32_t offset = static_cast<uint32_t>(position) - 1u;
  Registers r;
  r.ax = 0x4200;
  r.bx = handle;
  r.cx = static_cast<uint16_t>(offset >> 16);
  r.dx = static_cast<uint16_t>(offset);
  dos::callDos(r);
  if (criticalErrorSeen()) return;
  if (r.carry) recordError(errorSeekFailed);
}

uint16_t Int21DosServices::read(int16_t number, uint8_t* buffer, uint16_t count) {
  return readTo(number, dos::ownSegment(), nearAddress(buffer), count);
}

// Straight into the block, outside the program's segment.
uint16_t Int21DosServices::readInto(int16_t number, FarBlock& block, uint16_t count) {
  // The shortened count is also what readTo compares with, so this cut records no errorShortRead;
  // the caller sees it only in the returned number.
  if (count > block.size()) count = static_cast<uint16_t>(block.size());
  return readTo(number, static_cast<uint16_t>(block.place()), 0, count);
}

// One read with DS:DX at segment:offset. The critical-error handler reaches
// its byte through CS, so DS may be another segment meanwhile.
uint16_t Int21DosServices::readTo(int16_t number, uint16_t segment, uint16_t offset, uint16_t count) {
  clearError();
  const uint16_t handle = handleOf(number);
  if (handle == noHandle) return 0;
  uint16_t ax = 0x3F00;
  bool carry;
  // DS is changed only within this one statement, as all compiled code relies on it. The operands
  // are in registers, and popw leaves the flags alone, so the carry read afterwards is still the
  // one DOS set.
  asm volatile("pushw %%ds; movw %[segment], %%ds; int $0x21; popw %%ds"
               : "+a"(ax), "=@ccc"(carry)
               : "b"(handle), "c"(count), "d"(offset), [segment] "r"(segment)
               : "memory");
  // With carry set AX holds an error code, not a number of bytes.
  const uint16_t got = carry ? 0 : ax;
  if (criticalErrorSeen()) return got;
  // The end of the file comes without carry: asking for 100 bytes with 40 left returns 40 and
  // records errorShortRead.
  if (carry || got < count) recordError(errorShortRead);
  return got;
}

void Int21DosServices::write(int16_t number, const uint8_t* bytes, uint16_t count) {
  clearError();
  const uint16_t handle = handleOf(number);
  if (handle == noHandle) return;
  // A count of 0 would truncate the file at its position.
  if (count == 0) return;
  Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.dx = nearAddress(bytes);
  dos::callDos(r);
  if (criticalErrorSeen()) return;
  // A full disk shows as fewer bytes written with carry clear, so the count must be compared too.
  if (r.carry || r.ax < count) recordError(errorWriteFailed);
}

void Int21DosServices::close(int16_t number) {
  clearError();
  const uint16_t handle = handleOf(number);
  if (handle == noHandle) return;
  // Freed before the call, so the number can be used again even if DOS reports an error.
  handles_[static_cast<unsigned>(number)] = noHandle;
  Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  dos::callDos(r);
  if (criticalErrorSeen()) return;
  if (r.carry) recordError(errorBadNumber);
}

void Int21DosServices::writeStandardOutput(std::string_view text) {
  // Goes on from the bytes DOS says it took, and gives up when it took none, which would otherwise
  // loop for ever. Failures are not recorded.
  while (!text.empty()) {
    const uint16_t n = static_cast<uint16_t>(text.size() > 512 ? 512 : text.size());
    Registers r;
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = n;
    r.dx = nearAddress(text.data());
    dos::callDos(r);
    if (r.carry || r.ax == 0) return;
    text.remove_prefix(r.ax);
  }
}

START_UP_CODE std::string Int21DosServices::programPath() {
  // Behind the environment strings (ended by an empty string) DOS 3.0 and
  // later put a word count and the program's full path.
  const uint16_t environment = dos::peekWord(dos::ownSegment(), 0x2C);
  std::string path;
  if (environment == 0) return path;
  uint16_t at = 0;
  while (at < 0x7FFF) {
    if (dos::peekByte(environment, at) == 0) {
      if (at == 0 || dos::peekByte(environment, static_cast<uint16_t>(at + 1)) == 0) break;
    }
    ++at;
  }
  if (at >= 0x7FFF) return path;
  // With "A=1", NUL, "B=2", NUL, NUL the search stops at offset 7, the count is at 9 and the path
  // starts at 11. An environment without strings stops at 0 and has its count at 1.
  at = static_cast<uint16_t>(at == 0 ? 1 : at + 2);  // past the terminating empty string
  if (dos::peekWord(environment, at) == 0) return path;  // DOS 2: no path
  at = static_cast<uint16_t>(at + 2);
  for (uint16_t n = 0; n < 128; ++n) {
    const char c = static_cast<char>(dos::peekByte(environment, static_cast<uint16_t>(at + n)));
    if (c == '\0') return path;
    path += c;
  }
  // No NUL within 128 characters: an empty result rather than a path cut short.
  return std::string();
}

START_UP_CODE std::string Int21DosServices::currentDirectory() {
  Registers drive;
  drive.ax = 0x1900;
  dos::callDos(drive);
  char buffer[68] = {};
  Registers r;
  r.ax = 0x4700;
  r.dx = 0;  // the default drive
  r.si = nearAddress(buffer);
  dos::callDos(r);
  std::string name;
  // AL is the drive number counted from 0 for A, so 2 gives C; the mask drops AH.
  name += static_cast<char>('A' + (drive.ax & 0xFFu));
  name += ":\\";
  if (r.carry) return name;
  buffer[sizeof buffer - 1] = '\0';
  // DOS returns the directory without drive and leading backslash, so it fits right behind "C:\";
  // for the root it is empty.
  name += buffer;
  return name;
}

START_UP_CODE std::string Int21DosServices::commandTail() {
  const uint16_t segment = dos::ownSegment();
  uint8_t length = dos::peekByte(segment, 0x80);
  // The tail starts at 81h and the PSP ends at FFh, so 126 characters reach to FEh and no damaged
  // length can lead beyond the PSP.
  if (length > 126) length = 126;
  std::string tail;
  for (uint16_t i = 0; i < length; ++i) {
    const char c = static_cast<char>(dos::peekByte(segment, static_cast<uint16_t>(0x81 + i)));
    if (c == '\r') break;
    tail += c;
  }
  std::size_t start = 0;
  while (start < tail.size() && (tail[start] == ' ' || tail[start] == '\t')) ++start;
  return tail.substr(start);
}

void Int21DosServices::installCriticalErrorHandler() {
  // A second installation would save this handler as the old vector, and the original could no
  // longer be restored.
  if (handlerInstalled_) return;
  uint16_t segment;
  uint16_t offset;
  // DOS returns the old vector in ES:BX. Registers has no ES, hence the separate assembly, which
  // copies ES out before restoring it.
  asm volatile("pushw %%es; int $0x21; movw %%es, %0; popw %%es"
               : "=r"(segment), "=b"(offset)
               : "a"(static_cast<uint16_t>(0x3500u | criticalErrorVector))
               : "cc", "memory");
  savedVectorSegment_ = segment;
  savedVectorOffset_ = offset;
  selfdocCriticalErrorRaised = 0;
  Registers r;
  r.ax = static_cast<uint16_t>(0x2500u | criticalErrorVector);
  // DS:DX must point to the handler; the offset suffices because code and data share one segment.
  r.dx = nearAddress(reinterpret_cast<const void*>(&selfdocCriticalErrorHandler));
  dos::callDos(r);
  handlerInstalled_ = true;
}

void Int21DosServices::restoreCriticalErrorHandler() {
  if (!handlerInstalled_) return;
  const uint16_t segment = savedVectorSegment_;
  const uint16_t offset = savedVectorOffset_;
  // DS has to hold the old handler's segment during the call, so both halves are put into
  // registers first.
  asm volatile("pushw %%ds; movw %1, %%ds; int $0x21; popw %%ds"
               :
               : "a"(static_cast<uint16_t>(0x2500u | criticalErrorVector)), "r"(segment), "d"(offset)
               : "cc", "memory");
  // Makes a further call do nothing, such as the destructor's after an explicit restore.
  handlerInstalled_ = false;
}

}  // namespace selfdoc
