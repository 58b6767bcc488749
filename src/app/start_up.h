// Start-up: the program's entry. It sets the program-wide defaults, writes
// the banner, reads the TSR: option of the command tail, checks that the
// document can be opened and then runs the first activation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/program.h"

namespace selfdoc {

// The banner line: product, version and notice, at most 80 characters. Its
// first 16 characters are the identity by which resident copies know each
// other, so they name the product.
std::string makeBannerText();

// The TSR: option: found anywhere in the tail, in any letter case. The hot
// key choice is the digit right after it when that is 1 to 4, else 0.
struct TsrOption {
  bool given = false;
  int16_t hotKeyChoice = 0;
};
TsrOption findTsrOption(std::string_view commandTail);

// Runs the program and returns its exit code.
int startUp(Program& program);

}  // namespace selfdoc
