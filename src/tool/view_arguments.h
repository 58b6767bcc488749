// The command line `selfdoc view` hands to the viewer: the document as the
// program name, then the words after FILE, which become the viewer's command
// tail (so `selfdoc view doc TSR:1` is like running doc with TSR:1).
#pragma once

#include <string>
#include <vector>

namespace selfdoc {

class ViewArguments {
 public:
  ViewArguments(const std::string& document, const std::vector<std::string>& extra);
  ViewArguments(const ViewArguments&) = delete;
  ViewArguments& operator=(const ViewArguments&) = delete;

  int argc() const { return static_cast<int>(words_.size()); }
  // argv[argc] is null, as main's is.
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

}  // namespace selfdoc
