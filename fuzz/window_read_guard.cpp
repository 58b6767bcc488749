// Every call of windowSlot from the pager, the search and the print engine
// comes here first in the fuzz build (the linker's --wrap), so that a read
// that names a slot outside the window is seen even though windowSlot
// itself answers it harmlessly with an empty line. The pager asks for slot
// -1 on purpose for lines outside the document; that one is not counted.
#include <string>

#include "document/line_window.h"
#include "window_read_log.h"

namespace selfdoc::fuzz {

// selfdoc::windowSlot(const LineWindow&, int32_t) by its mangled name, and
// the two names the linker gives the original and its stand-in.
const std::string& realWindowSlot(const selfdoc::LineWindow& window, int32_t slot) __asm__(
    "__real__ZN7selfdoc10windowSlotB5cxx11ERKNS_10LineWindowEi");
const std::string& guardedWindowSlot(const selfdoc::LineWindow& window, int32_t slot) __asm__(
    "__wrap__ZN7selfdoc10windowSlotB5cxx11ERKNS_10LineWindowEi");

const std::string& guardedWindowSlot(const selfdoc::LineWindow& window, int32_t slot) {
  WindowReadLog& log = windowReadLog();
  ++log.reads;
  const auto size = static_cast<int32_t>(window.slots.size());
  if (slot != -1 && (slot < 0 || slot >= size)) {
    if (log.outside == 0) {
      log.firstOutsideSlot = slot;
      log.firstOutsideWindowSize = size;
    }
    ++log.outside;
  }
  return realWindowSlot(window, slot);
}

}  // namespace selfdoc::fuzz
