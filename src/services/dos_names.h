// The names a DOS program is given and gives: the DOS device names an output
// may be opened under, and the command tail made from a program's
// arguments. Every host binding of DosServices reads them the same way, so
// they sit here once, free of any platform.
#pragma once

#include <string>
#include <string_view>

namespace selfdoc {

// The name without its trailing blanks, tabs and NUL bytes, as DOS drops
// them from a file name.
std::string_view withoutTrailingBlanks(std::string_view name);
// The DOS device a name stands for: "PRN", "NUL" or empty for a plain file
// name. LPT1 to LPT3 are PRN; any letter case, one optional colon.
std::string dosDeviceName(std::string_view name);
// argv[first..argc-1] joined by single spaces, leading blanks and tabs removed.
std::string joinCommandTail(int argc, char** argv, int first = 1);
// The tail with its leading blanks and tabs removed.
std::string commandTailFrom(std::string_view text);

}  // namespace selfdoc
