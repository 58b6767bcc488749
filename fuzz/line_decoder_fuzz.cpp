// libFuzzer target: encoded lines and a search key through the line decoder
// and the search's scan (line_decoder_check.h).
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"
#include "line_decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return selfdoc::fuzz::finishInput("line_decoder_fuzz", selfdoc::fuzz::checkLineDecoderInput(data, size));
}
