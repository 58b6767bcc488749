#include "console/keyboard_web.h"

#include <emscripten/emscripten.h>

namespace selfdoc {

namespace {

// clang-format off
EM_JS(int, pageTakeKey, (), { return selfdocPage.takeKey(); });
EM_ASYNC_JS(int, pageNextKey, (), { return await selfdocPage.nextKey(); });
EM_ASYNC_JS(void, pageYield, (), { await selfdocPage.yieldTurn(); });
// clang-format on

// Asking the clock is a call into the page: only every so many polls.
constexpr unsigned pollsPerClockCheck = 64;

}  // namespace

KeyCode WebKeySource::readKey() {
  if (++polls_ % pollsPerClockCheck == 0) {
    const double now = emscripten_get_now();
    if (now - lastTurn_ >= yieldInterval) {
      pageYield();
      lastTurn_ = emscripten_get_now();
    }
  }
  return static_cast<KeyCode>(pageTakeKey());
}

KeyCode WebKeySource::nextKey() {
  const auto key = static_cast<KeyCode>(pageNextKey());
  lastTurn_ = emscripten_get_now();
  return key;
}

}  // namespace selfdoc
