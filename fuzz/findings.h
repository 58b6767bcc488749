// Findings: what a fuzz check found wrong. A check notes every broken
// expectation it meets and keeps the first, which names the place; the fuzz
// target aborts on it (so libFuzzer keeps the input) and the regression test
// reports it as a failure.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace selfdoc::fuzz {

class Findings {
 public:
  void note(const std::string& what) {
    if (first_.empty()) first_ = what;
  }
  // Notes `what` when `holds` is false; returns `holds`.
  bool expect(bool holds, const std::string& what) {
    if (!holds) note(what);
    return holds;
  }
  // The same with the message made only when it is needed: for checks
  // that run on every cell, slot or key.
  template <class Describe>
  requires std::is_invocable_r_v<std::string, Describe>
  bool expect(bool holds, Describe&& describe) {
    if (!holds) note(describe());
    return holds;
  }
  bool clean() const { return first_.empty(); }
  const std::string& first() const { return first_; }

 private:
  std::string first_;
};

// A short printable form of a line for a message.
inline std::string shown(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < 48; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  out += text.size() > 48 ? "\"... (" + std::to_string(text.size()) + " characters)" : "\"";
  return out;
}

// " (first difference at column N)" for two texts of the same role.
inline std::string firstDifference(std::string_view got, std::string_view want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return " (first difference at column " + std::to_string(i + 1) + ": " + shown(got.substr(i, 8)) + " for " +
         shown(want.substr(i, 8)) + ")";
}

}  // namespace selfdoc::fuzz
