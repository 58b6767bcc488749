// The names the print output is opened by, as DOS reads them: trailing
// blanks dropped, and the device names PRN, LPT1 to LPT3 and NUL in any
// letter case, with or without a colon. Every binding of DosServices that
// opens output by name (POSIX, the browser) reads names the same way.
#pragma once

#include <string>
#include <string_view>

namespace selfdoc {

// The name without its trailing blanks, tabs and NUL bytes.
std::string_view withoutTrailingBlanks(std::string_view name);
// The DOS device a name stands for: "PRN", "NUL" or empty for a plain file
// name. LPT1 to LPT3 are PRN.
std::string dosDeviceName(std::string_view name);

}  // namespace selfdoc
