// WindowsDosServices: the DOS file and process services on Windows.
//
// File numbers 1 to 15 map to file handles. Names are UTF-8 inside the
// program (a name typed into the print dialog, code page 437, is read as
// such when it is not valid UTF-8: wide_text_windows.h) and UTF-16 at the
// API. openBinary opens an existing file for reading only, sharing it with
// every other opener (a running document is open for execution); a folder
// or a missing file fails. openForOutput knows the DOS device names in any
// letter case, with or without a colon: PRN and LPT1 to LPT3 are the
// printer, a print job handed to the default printer (RAW) or to the
// command in SELFDOC_PRINT_COMMAND when the number is closed
// (print_job_windows.h); NUL discards the bytes. Any other name is a file,
// created or emptied, which gets the bytes exactly as written; one of
// Windows' own device names (CON, COM1 ...) is opened as the device it is.
// Trailing blanks of an output name are dropped, as DOS drops them. A file
// that one of the numbers holds open (the document being shown) is never
// emptied: its open for output fails.
//
// The critical-error handler of an activation is the system's error mode:
// while it is installed, a drive that is not ready fails the operation
// instead of asking the user in a window.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "services/dos_names.h"
#include "services/dos_services.h"
#include "services/print_job_windows.h"

namespace selfdoc {

class WindowsDosServices : public DosServices {
 public:
  // The program path is this program's file (GetModuleFileNameW) and the
  // command tail the text of the command line after the program's name, as
  // the system gave it.
  WindowsDosServices();
  // The command tail is argv[1..argc-1] joined by single spaces (UTF-8). A
  // nonempty programPath replaces the program's file (a viewer opened on
  // another file).
  WindowsDosServices(int argc, char** argv, std::string programPath = {});
  // Both given outright.
  WindowsDosServices(std::string programPath, std::string commandTail);
  ~WindowsDosServices() override;

  WindowsDosServices(const WindowsDosServices&) = delete;
  WindowsDosServices& operator=(const WindowsDosServices&) = delete;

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
  void installCriticalErrorHandler() override;
  void restoreCriticalErrorHandler() override;

  void writeStandardOutput(std::string_view text) override;
  std::string programPath() override;
  std::string currentDirectory() override;
  std::string commandTail() override;

 private:
  struct Slot {
    void* handle = nullptr;  // a HANDLE, or null
    std::unique_ptr<PrintJob> printer;  // in place of a handle for PRN
    bool open() const { return handle != nullptr || printer != nullptr; }
  };

  Slot* openSlot(int16_t number);
  Slot* freeSlot(int16_t number);
  // True when `path` is a file that one of the open numbers holds.
  bool namesOpenFile(const std::wstring& path) const;

  std::array<Slot, maxFileNumber + 1> slots_{};
  std::string programPath_;
  std::string commandTail_;
  std::string reason_;
  bool errorModeSet_ = false;
  unsigned savedErrorMode_ = 0;
};

// The program's own file, UTF-8; empty when the system does not say.
std::string ownProgramPath();
// The command line after the program's name, as the system gave it to
// the program, leading blanks and tabs removed: the text the C run-time
// splits into argv[1] and on. The name ends at the first blank or tab, or
// right after the closing quote when it starts with one.
std::string commandTailOf(std::wstring_view commandLine);

}  // namespace selfdoc
