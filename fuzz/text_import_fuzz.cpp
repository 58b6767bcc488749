// libFuzzer target: options and a text into the import of `selfdoc build`
// (text_import_check.h).
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"
#include "text_import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return selfdoc::fuzz::finishInput("text_import_fuzz", selfdoc::fuzz::checkTextImportInput(data, size));
}
