// Int21DosServices: the DOS file and process services over INT 21h.
//
// File numbers 1 to 15 map to DOS handles. openBinary opens an existing file
// for reading only: the viewer never writes its document, a read-write open
// would fail on a read-only or write-protected copy, and a missing file must
// fail instead of leaving an empty file behind. openForOutput creates or
// empties the file; DOS itself opens the devices (PRN, LPT1-LPT3, NUL ...),
// and a trailing colon after a device name is dropped first. The program path
// comes from behind the environment strings (DOS 3.0 and later), the command
// tail from the PSP.
//
// While installCriticalErrorHandler is in force, a critical error (a drive or
// printer not ready) is answered with "ignore" and the operation it arose in
// fails with errorNotReady, even where DOS then reports success.
#pragma once

#include <array>
#include <string>

#include "services/dos_services.h"

namespace selfdoc {

class Int21DosServices : public DosServices {
 public:
  Int21DosServices();
  ~Int21DosServices() override;
  Int21DosServices(const Int21DosServices&) = delete;
  Int21DosServices& operator=(const Int21DosServices&) = delete;

  void openBinary(std::string_view name, int16_t number) override;
  void openForOutput(std::string_view name, int16_t number) override;
  int32_t fileLength(int16_t number) override;
  void seek(int16_t number, int32_t position) override;
  uint16_t read(int16_t number, uint8_t* buffer, uint16_t count) override;
  uint16_t readInto(int16_t number, FarBlock& block, uint16_t count) override;
  void write(int16_t number, const uint8_t* bytes, uint16_t count) override;
  void close(int16_t number) override;

  void writeStandardOutput(std::string_view text) override;
  std::string programPath() override;
  std::string currentDirectory() override;
  std::string commandTail() override;

  void installCriticalErrorHandler() override;
  void restoreCriticalErrorHandler() override;

 private:
  static constexpr uint16_t noHandle = 0xFFFF;
  // The handle of an open number, or noHandle with the error state set.
  uint16_t handleOf(int16_t number);
  // Ends an operation: a critical error raised during it makes it fail.
  bool criticalErrorSeen();
  uint16_t readTo(int16_t number, uint16_t segment, uint16_t offset, uint16_t count);
  void openWith(std::string_view name, int16_t number, uint16_t function);

  std::array<uint16_t, maxFileNumber + 1> handles_{};
  uint16_t savedVectorOffset_ = 0;
  uint16_t savedVectorSegment_ = 0;
  bool handlerInstalled_ = false;
};

// A device name with its trailing colon dropped ("PRN:" -> "PRN"); any other
// name as it is, trailing blanks removed.
std::string dosOutputName(std::string_view name);

}  // namespace selfdoc
