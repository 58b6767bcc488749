/*
 * Builds a C-style argv over its own strings, taking the pointers once words_ is full, since
 * growth could move them.
 */
#include "tool/view_arguments.h"

namespace selfdoc {

ViewArguments::ViewArguments(const std::string& document, const std::vector<std::string>& extra) {
  words_.push_back(document);
  words_.insert(words_.end(), extra.begin(), extra.end());
  for (std::string& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}

}  // namespace selfdoc
