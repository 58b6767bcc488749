// Utf8Arguments: the program's arguments, which Windows gives as UTF-16,
// as UTF-8 words and as the argc and argv the portable code takes.
#pragma once

#include <string>
#include <vector>

namespace selfdoc {

class Utf8Arguments {
 public:
  Utf8Arguments(int argc, wchar_t** argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  const std::vector<std::string>& words() const { return words_; }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

}  // namespace selfdoc
