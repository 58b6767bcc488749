#include "platforms/linux/session_display.h"

#include <cstdio>
#include <string>

namespace selfdoc {

void SessionDisplay::beep() {
  inner_.beep();
  bell_.ring();
}

void SessionDisplay::flush() {
  if (pending_) {
    pending_ = false;
    std::string error;
    if (!terminal_.start(error)) {
      // Checked beforehand, so this is a terminal that vanished in
      // between; without a session every key wait answers Esc and the
      // screens end on their own.
      std::fprintf(stderr, "%s\n", error.c_str());
      failed_ = true;
    }
  }
  inner_.flush();
}

}  // namespace selfdoc
