// WindowReadLog: what the fuzz build learns about every read of a page
// window slot. The fuzz targets are linked with every call of windowSlot
// from outside line_window.cpp routed through window_read_guard.cpp, which
// counts the reads that name a slot outside the window. In the ordinary
// build nothing is routed and the log stays empty, so the same checks run
// there without it.
#pragma once

#include <cstdint>

namespace selfdoc::fuzz {

struct WindowReadLog {
  int64_t reads = 0;
  int64_t outside = 0;  // slots other than 0 to 2L + 2, the pager's -1 aside
  int32_t firstOutsideSlot = 0;
  int32_t firstOutsideWindowSize = 0;
};

inline WindowReadLog& windowReadLog() {
  static WindowReadLog log;
  return log;
}

}  // namespace selfdoc::fuzz
