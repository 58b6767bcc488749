// WebDosServices: the DOS file and process services in a web page.
//
// A page has no files. Its one document is the payload carried in the page
// (page.js decodes it into bytes), opened under the name programPath()
// reports; the positions in it are those of the document file the payload
// stands for, so the bytes the page does not carry before it read as zeros.
// Output opened by a DOS device name goes to the browser: PRN and LPT1 to
// LPT3 become a print job that the page shows in the browser's print dialog
// when the number is closed, NUL discards the bytes, and any other name is a
// download of exactly the bytes written, under the name's last part.
// Standard output goes to the page's line view. Nothing here fails but a
// number that is not open, a second open of a number, or a read past the
// end of the document.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "services/dos_services.h"

namespace selfdoc {

class WebDosServices : public DosServices {
 public:
  WebDosServices();

  void openBinary(std::string_view name, int16_t number) override;
  void openForOutput(std::string_view name, int16_t number) override;
  int32_t fileLength(int16_t number) override;
  void seek(int16_t number, int32_t position) override;
  uint16_t read(int16_t number, uint8_t* buffer, uint16_t count) override;
  void write(int16_t number, const uint8_t* bytes, uint16_t count) override;
  void close(int16_t number) override;

  void writeStandardOutput(std::string_view text) override;
  std::string programPath() override { return programPath_; }
  std::string currentDirectory() override { return std::string(); }
  std::string commandTail() override { return std::string(); }

 private:
  enum class Kind { closed, document, printer, discard, download };
  struct Slot {
    Kind kind = Kind::closed;
    int32_t position = 1;      // the document's read position, 1-based
    std::string bytes;         // what was written to an output
    std::string downloadName;  // as UTF-8
  };

  Slot* openSlot(int16_t number);
  Slot* freeSlot(int16_t number);

  std::array<Slot, maxFileNumber + 1> slots_{};
  std::string programPath_;
};

// The name a download gets for an output name: its last part after any
// drive, / or \, trailing blanks dropped, as UTF-8 through the PC character
// set; "print.txt" when nothing is left.
std::string downloadFileName(std::string_view outputName);

}  // namespace selfdoc
