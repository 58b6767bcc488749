/*
 * Sorts an output name into printer, null device or plain file: trailing blanks go first, then one
 * colon, and the rest must match a device name in full.
 */
#include "services/output_names.h"

namespace selfdoc {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only the first argument is raised to capitals, so the second must already be in capitals.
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
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  if (equalsIgnoringCase(name, "PRN") || equalsIgnoringCase(name, "LPT1") ||
      equalsIgnoringCase(name, "LPT2") || equalsIgnoringCase(name, "LPT3")) {
    return "PRN";
  }
  if (equalsIgnoringCase(name, "NUL")) return "NUL";
  return std::string();
}

}  // namespace selfdoc
