#include "platforms/windows/console_session.h"

#include <cstdio>
#include <string>

namespace selfdoc {

int ConsoleSession::beginFullScreen() {
  std::string error;
  if (console_.start(error)) return 0;
  // The binding tells why it cannot run, and leaves the console alone.
  std::fprintf(stderr, "%s\n", error.c_str());
  return notAConsoleStatus;
}

void ConsoleSession::endFullScreen() { console_.end(); }

void ConsoleSession::lineBell(Console& console) {
  if (console_.running()) {
    beep(console);
    return;
  }
  ringConsoleBell();
}

void ConsoleSession::waitLineKey(Console& console) {
  if (console_.running()) {
    waitKey(console);
    return;
  }
  waitForConsoleKey();
}

}  // namespace selfdoc
