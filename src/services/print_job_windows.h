// PrintJob: the printer (PRN, LPT1 to LPT3) on Windows, a print job that is
// handed over when the output is closed, as on Linux (print_spool_posix.h):
// nothing is sent while the engine prints, and a refused job can be printed
// again as a whole.
//
// The bytes are kept in a temporary file that the system deletes with its
// last handle. At the close they go
//   - to the default printer through the spooler (OpenPrinter,
//     StartDocPrinter with the RAW data type, WritePrinter): the printer
//     gets the code page 437 bytes exactly as the engine wrote them, as a
//     PC printer on LPT1 did;
//   - or, when SELFDOC_PRINT_COMMAND is set, to that command, run without a
//     shell (its words split at blanks and tabs), with the job as its
//     standard input: UTF-8 text, every code page 437 byte as its glyph
//     except CR, LF and form feed, as the Linux spooler gets it.
// The job counts as printed only when the spooler took it all (the command:
// read all of it and exited with status 0). Otherwise the close fails and
// reason() says why: the system's words, or the command's first line of
// standard error. doc/windows.md has the choices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace selfdoc {

class PrintJob {
 public:
  // More than any text a printer is asked to print (as on Linux).
  static constexpr int64_t defaultLargestJob = int64_t{1} << 30;

  explicit PrintJob(int64_t largestJob = defaultLargestJob) : largestJob_(largestJob) {}
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // An empty job; false, with a reason, when no file can be made for it.
  bool begin();
  // Adds the bytes; false, with a reason and the job as it was, when the
  // file cannot take them or the job would grow past the largest job.
  bool add(const uint8_t* bytes, std::size_t count);
  // Hands the job over and waits until it is taken; true when all of it
  // was. An empty job is not sent and counts as printed. The job is over
  // either way.
  bool submit();
  // Why the last call failed: a line for the message bar, code page 437.
  const std::string& reason() const { return reason_; }

 private:
  void release();
  bool toPrinter();
  bool toCommand(const std::string& command);

  int64_t largestJob_;
  void* job_ = nullptr;  // the temporary file's HANDLE
  int64_t size_ = 0;
  bool utf8_ = false;    // a command gets UTF-8, the printer the bytes
  std::string command_;
  std::string reason_;
};

// The text a command gets for bytes of code page 437 (see above), appended
// to out: the same as on Linux.
void appendPrinterText(std::string& out, std::string_view bytes);

// SELFDOC_PRINT_COMMAND's words as one Windows command line, each word
// quoted the way programs split their command line (CommandLineToArgvW and
// the C run-time: backslashes doubled only before a quote).
std::wstring commandLineOf(const std::string& words);

}  // namespace selfdoc
