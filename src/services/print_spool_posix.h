// PrintSpool: the printer (PRN, LPT1 to LPT3) on this host, a print job that
// is handed to a spooler program when the output is closed.
//
// The bytes the print engine writes are kept in an unnamed temporary file,
// each code page 437 byte as the UTF-8 of its glyph (box drawing, accents and
// the control-range symbols included), except CR, LF and form feed, which
// stay the line and page controls. CUPS reads a text job as UTF-8 and ends it at
// the first byte that is not (F0h, FFh), so raw code page 437 would lose
// pages without a word. At the close the spooler (`lp`, or the words of
// SELFDOC_PRINT_COMMAND, run without a shell) gets the whole job as its
// standard input; lp is also told the job's format and character set and,
// where a page would not fit one sheet at its defaults, the lines and
// columns per inch that make it fit (lpOptions). The job counts as printed
// only when the spooler read all of it and exited with status 0; otherwise
// the close fails and reason() says why, in the spooler's own words where
// it wrote any. Nothing is sent while the engine prints, so a spooler that
// dies cannot leave the engine writing to a dead pipe, and a refused job can
// simply be printed again. doc/printing.md has the choices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace selfdoc {

// The printer's text for bytes of code page 437 (see above), appended to out.
void appendPrinterText(std::string& out, std::string_view bytes);

// The tallest and widest page of a job, as the text printer lays it out:
// lines ended by LF, pages by form feed.
struct PrintedShape {
  int32_t pageLines = 0;  // the most lines on one page
  int32_t lineWidth = 0;  // the most characters in one line
};

// Measures the bytes of a job as they are written.
class ShapeMeter {
 public:
  void add(std::string_view bytes);
  // The shape so far, the page not yet ended by a form feed included.
  PrintedShape shape() const;

 private:
  PrintedShape shape_;
  int32_t pageLines_ = 0;
  int32_t lineColumns_ = 0;
};

// The options for lp: the format and character set, then lpi when the
// tallest page has 60 lines or more and cpi when the widest line is
// wider than 77 characters, each as "-o" and "name=value".
std::vector<std::string> lpOptions(const PrintedShape& shape);

// The spooler's command: the words of SELFDOC_PRINT_COMMAND (split at blanks
// and tabs), or "lp"; when the program is lp, lpOptions go right after it,
// so that options of the user's own that follow take precedence.
std::vector<std::string> spoolerCommand(const PrintedShape& shape);

class PrintSpool {
 public:
  // More than any text a printer is asked to print; a damaged document whose
  // lines decode to 32,387 characters each could otherwise fill the disk.
  static constexpr int64_t defaultLargestJob = int64_t{1} << 30;

  explicit PrintSpool(int64_t largestJob = defaultLargestJob) : largestJob_(largestJob) {}
  ~PrintSpool();
  PrintSpool(const PrintSpool&) = delete;
  PrintSpool& operator=(const PrintSpool&) = delete;

  // An empty job; false, with a reason, when no file can be made for it.
  bool begin();
  // Adds the bytes to the job. False, with a reason and the job as it was
  // before the call, when its file cannot take them or the job would grow
  // past the largest job.
  bool add(const uint8_t* bytes, std::size_t count);
  // Runs the spooler on the job and waits for it; true when it read all of
  // the job and exited with status 0 (an empty job is not sent and counts
  // as printed). The job is over either way.
  bool submit();
  // Why the last call failed: a line for the message bar, code page 437.
  const std::string& reason() const { return reason_; }

 private:
  void release();

  int64_t largestJob_;
  int job_ = -1;
  int64_t size_ = 0;
  ShapeMeter meter_;
  std::string reason_;
};

}  // namespace selfdoc
