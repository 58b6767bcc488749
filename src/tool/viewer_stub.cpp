#include "tool/viewer_stub.h"

#include <sys/stat.h>

namespace selfdoc {

namespace {

bool regularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string findViewerStub(const std::string& selfPath, std::vector<std::string>& looked) {
  const std::size_t slash = selfPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : selfPath.substr(0, slash);
  const std::string places[] = {
      folder + "/" + viewerFileName,
      folder + "/../libexec/selfdoc/" + viewerFileName,
  };
  for (const std::string& place : places) {
    looked.push_back(place);
    if (regularFile(place)) return place;
  }
  return std::string();
}

}  // namespace selfdoc
