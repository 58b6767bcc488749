// PacedKeys: the terminal's keys, asked for at most about once a
// millisecond while nothing waits for a key.
//
// The search and the print run ask for a key between every two lines, which
// would make a terminal poll per line the bulk of their work. Asked again
// within pollInterval of the last real look, there is no new key yet as far
// as a person can tell, so the answer is "none" without asking the terminal;
// even the clock is read only at every clockEvery-th question.
#pragma once

#include <chrono>

#include "console/display.h"

namespace selfdoc {

class PacedKeys : public KeySource {
 public:
  explicit PacedKeys(KeySource& inner) : inner_(inner) {}

  KeyCode readKey() override;
  KeyCode nextKey() override;

 private:
  static constexpr std::chrono::microseconds pollInterval{1000};
  static constexpr int clockEvery = 64;
  KeySource& inner_;
  bool looked_ = false;
  int unread_ = 0;
  std::chrono::steady_clock::time_point lastLook_{};
};

}  // namespace selfdoc
