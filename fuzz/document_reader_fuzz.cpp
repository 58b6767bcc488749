// libFuzzer target: the input is a whole document file, read by the viewer's
// reader from memory (document_reader_check.h).
#include <cstddef>
#include <cstdint>

#include "document_reader_check.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return selfdoc::fuzz::finishInput("document_reader_fuzz",
                                    selfdoc::fuzz::checkDocumentReaderInput(data, size));
}
