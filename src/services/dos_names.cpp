/*
 * Turns the names and arguments a DOS program receives into the forms the services use. Device
 * matching first drops trailing blanks, then one colon, and compares what is left without regard
 * to case.
 */
#include "services/dos_names.h"

namespace selfdoc {

namespace {

// Folds only `a`, and only ASCII letters, so `b` must be given in capitals.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view withoutTrailingBlanks(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\0')) {
    name.remove_suffix(1);
  }
  return name;
}

std::string dosDeviceName(std::string_view name) {
  name = withoutTrailingBlanks(name);
  // After the blanks, since a colon may precede them: "lpt1: " becomes "lpt1:", then "lpt1", and
  // gives PRN. "LPT1 :" keeps its inner blank and counts as a file name.
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  if (equalsIgnoringCase(name, "PRN") || equalsIgnoringCase(name, "LPT1") ||
      equalsIgnoringCase(name, "LPT2") || equalsIgnoringCase(name, "LPT3")) {
    return "PRN";
  }
  if (equalsIgnoringCase(name, "NUL")) return "NUL";
  return std::string();
}

std::string commandTailFrom(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string joinCommandTail(int argc, char** argv, int first) {
  std::string tail;
  for (int i = first; i < argc && argv != nullptr; ++i) {
    if (argv[i] == nullptr) break;
    if (i > first) tail += ' ';
    tail += argv[i];
  }
  return commandTailFrom(tail);
}

}  // namespace selfdoc
