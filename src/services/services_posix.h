// PosixDosServices: the DOS file and process services on a POSIX host.
//
// File numbers 1 to 15 map to descriptors. openBinary opens an existing file
// read-only (the viewer never writes its document, a running executable
// cannot be opened for writing here, and a missing file must fail like an
// unreadable one instead of leaving an empty file behind). openForOutput
// knows the DOS device names, in any letter case and with or without a
// trailing colon: PRN and LPT1 to LPT3 are the printer, a print job that a
// spooler program (`lp`, or the words of SELFDOC_PRINT_COMMAND) gets as UTF-8
// text when the number is closed (print_spool_posix.h); NUL discards the
// bytes. Any other name is a file, created or emptied, which gets the bytes
// exactly as written. Trailing blanks of an output name are dropped, as DOS
// drops them. A spooler that is missing, fails or does not read all of the
// job makes the close fail, and failureReason says why.
#pragma once

#include <sys/types.h>

#include <array>
#include <memory>
#include <string>

#include "services/dos_names.h"
#include "services/dos_services.h"
#include "services/print_spool_posix.h"

namespace selfdoc {

class PosixDosServices : public DosServices {
 public:
  // The program path is /proc/self/exe; the command tail is empty.
  PosixDosServices();
  // The command tail is argv[1..argc-1] joined by single spaces. A nonempty
  // programPath replaces /proc/self/exe (a viewer opened on another file).
  PosixDosServices(int argc, char** argv, std::string programPath = {});
  // Both given outright.
  PosixDosServices(std::string programPath, std::string commandTail);
  ~PosixDosServices() override;

  PosixDosServices(const PosixDosServices&) = delete;
  PosixDosServices& operator=(const PosixDosServices&) = delete;

  void openBinary(std::string_view name, int16_t number) override;
  void openForOutput(std::string_view name, int16_t number) override;
  int32_t fileLength(int16_t number) override;
  void seek(int16_t number, int32_t position) override;
  uint16_t read(int16_t number, uint8_t* buffer, uint16_t count) override;
  // Straight into the block's bytes: memory is flat here.
  uint16_t readInto(int16_t number, FarBlock& block, uint16_t count) override;
  void write(int16_t number, const uint8_t* bytes, uint16_t count) override;
  void close(int16_t number) override;

  std::string_view failureReason() const override { return reason_; }

  void writeStandardOutput(std::string_view text) override;
  std::string programPath() override;
  std::string currentDirectory() override;
  std::string commandTail() override;

 private:
  struct Slot {
    int fd = -1;
    std::unique_ptr<PrintSpool> printer;  // in place of a descriptor for PRN
    // Where the next read of a regular file opened for reading starts: such
    // a file is read with pread, so that a seek costs no system call (the
    // viewer seeks before every page it reads). -1 for anything else.
    off_t position = -1;
    bool open() const { return fd >= 0 || printer != nullptr; }
  };

  // The slot of an open number, or null with the error state set.
  Slot* openSlot(int16_t number);
  // Takes a free number for a new open, or null with the error state set.
  Slot* freeSlot(int16_t number);
  // True when `path` is a regular file that one of the open numbers holds.
  bool namesOpenFile(const std::string& path) const;

  std::array<Slot, maxFileNumber + 1> slots_{};
  std::string programPath_;
  std::string commandTail_;
  std::string reason_;  // of the last failed output operation
};

}  // namespace selfdoc
