// libFuzzer target: a document and keys through the whole viewer on the
// screen model (viewer_session_check.h).
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"
#include "viewer_session_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return selfdoc::fuzz::finishInput("viewer_session_fuzz", selfdoc::fuzz::checkViewerSessionInput(data, size));
}
