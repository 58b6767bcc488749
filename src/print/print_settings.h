// PrintSettings: what the print dialog and the pager's F2 key set and the
// print engine reads. One record for the whole run of the program.
#pragma once

#include <cstdint>
#include <string>

namespace selfdoc {

struct PrintSettings {
  std::string deviceName;    // device or file, trailing blanks removed
  int16_t asciiCharSet = 0;  // on: bytes from 128 up become ASCII look-alikes
  int16_t leftMargin = 0;    // column in which text begins; 1 or less: no indent
  int16_t firstPage = 0;
  int16_t lastPage = 0;
};

}  // namespace selfdoc
