// libFuzzer target: terminal bytes and their times into the key decoder
// (key_decoder_check.h).
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"
#include "key_decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return selfdoc::fuzz::finishInput("key_decoder_fuzz", selfdoc::fuzz::checkKeyDecoderInput(data, size));
}
