/*
 * Turns wide arguments into owned UTF-8 words with a null-terminated argv over them.
 */
#include "platforms/windows/utf8_arguments.h"

#include "services/wide_text_windows.h"

namespace selfdoc {

Utf8Arguments::Utf8Arguments(int argc, wchar_t** argv) {
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) words_.push_back(utf8FromWide(argv[i]));
  // Runs after words_ is complete, since growth could move the strings.
  for (std::string& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}

}  // namespace selfdoc
