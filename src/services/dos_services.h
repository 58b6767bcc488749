// DosServices: the file and process services the viewer relies on, behind one
// seam so that the same core runs on Linux (services_posix.cpp), in tests
// (real files in a temporary folder, plus a wrapper that injects faults) and
// under DOS (services_dos.cpp).
//
// Files are addressed by number, 1 to 15: 1 is the print output, 2 the
// document. Positions are 1-based (byte offset + 1). Every file operation
// clears the error state when it starts and leaves a nonzero code in it when
// it fails; callers test it for zero only. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace selfdoc {

class FarBlock;

constexpr int16_t printFileNumber = 1;
constexpr int16_t documentFileNumber = 2;
constexpr int16_t maxFileNumber = 15;

// Error codes left in the error state. The viewer only tests for zero; the
// values help a person reading a trace.
enum : int16_t {
  errorNone = 0,
  errorBadNumber = 6,     // number 0, above 15, or not open
  errorNumberInUse = 4,   // opening a number that is open
  errorOpenFailed = 2,
  errorShortRead = 30,
  errorWriteFailed = 29,
  errorSeekFailed = 25,
  errorNotReady = 71,     // what the critical-error handler records
};

class DosServices {
 public:
  virtual ~DosServices() = default;

  // Opens an existing file for reading as `number`. (DOS opens it for reading
  // and writing and creates a missing one; the viewer never writes to its
  // document, and on Linux a missing file must fail like an unreadable one.)
  virtual void openBinary(std::string_view name, int16_t number) = 0;
  // Creates the file, or empties it if it exists; device names open devices.
  virtual void openForOutput(std::string_view name, int16_t number) = 0;
  // Length in bytes; the position does not change. -1 and an error on failure.
  virtual int32_t fileLength(int16_t number) = 0;
  // Moves to the 1-based position.
  virtual void seek(int16_t number, int32_t position) = 0;
  // Reads up to `count` bytes into `buffer` and returns how many arrived;
  // fewer than asked is a failure (the bytes that did arrive are kept).
  virtual uint16_t read(int16_t number, uint8_t* buffer, uint16_t count) = 0;
  // Reads up to `count` bytes (at most the block's size) into `block` from
  // its first byte and returns how many arrived, as read() does. The default
  // goes through a buffer of this program's, a piece at a time; the DOS
  // binding reads straight into the block, outside the program's segment,
  // in one call.
  virtual uint16_t readInto(int16_t number, FarBlock& block, uint16_t count);
  // An error, or fewer bytes written than given, is a failure.
  virtual void write(int16_t number, const uint8_t* bytes, uint16_t count) = 0;
  // Closes and frees the number; a number that is not open only sets the error.
  virtual void close(int16_t number) = 0;

  // Standard output (handle 1). Texts carry their own CR LF where they need one.
  virtual void writeStandardOutput(std::string_view text) = 0;
  // The full path under which the program was started, or empty.
  virtual std::string programPath() = 0;
  // Drive and directory, no separator at the end except at the root.
  virtual std::string currentDirectory() = 0;
  // The text after the program name, leading blanks and tabs removed.
  virtual std::string commandTail() = 0;

  // The system's own words for why the last output operation (open for
  // output, write, close) failed, or empty. This host's printer is a spooler
  // program that says why it refused a job ("lp: Error - No default
  // destination."); the print engine shows that beside its own message and
  // decides nothing by it. DOS has no such words, so its binding keeps the
  // default.
  virtual std::string_view failureReason() const { return {}; }

  // The critical-error handler of an activation. Where the platform has none
  // (Linux) these do nothing; where it has one, it records errorNotReady
  // and tells the system to ignore the error.
  virtual void installCriticalErrorHandler() {}
  virtual void restoreCriticalErrorHandler() {}

  int16_t errorState() const { return error_; }
  void recordError(int16_t code) { error_ = code; }
  void clearError() { error_ = errorNone; }

 private:
  int16_t error_ = errorNone;
};

}  // namespace selfdoc
