#include "tool/viewer_stub.h"

#include <sys/stat.h>

#include "tool/html_container.h"

namespace selfdoc {

namespace {

bool regularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

const std::vector<ViewerTarget>& viewerTargets() {
  static const std::vector<ViewerTarget> targets = {
      {"linux", viewerFileName, "Linux (ELF program)"},
      {"dos", "SELFDOC.EXE", "DOS (MZ program, real mode)"},
      {"html", "selfdoc-viewer.html", "web page (HTML)"},
  };
  return targets;
}

const ViewerTarget* findViewerTarget(std::string_view name) {
  for (const ViewerTarget& target : viewerTargets()) {
    if (name == target.name) return &target;
  }
  return nullptr;
}

const ViewerTarget& hostViewerTarget() { return viewerTargets().front(); }

const ViewerTarget* targetOfStub(std::string_view firstBytes) {
  if (startsWith(firstBytes, "\x7f" "ELF")) return findViewerTarget("linux");
  if (startsWith(firstBytes, "MZ")) return findViewerTarget("dos");
  if (looksLikeHtml(firstBytes)) return findViewerTarget("html");
  return nullptr;
}

std::string viewerTargetNames() {
  std::string names;
  const auto& targets = viewerTargets();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (i > 0) names += i + 1 == targets.size() ? " or " : ", ";
    names += targets[i].name;
  }
  return names;
}

std::string findViewerStub(const std::string& selfPath, const ViewerTarget& target,
                           std::vector<std::string>& looked) {
  const std::size_t slash = selfPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : selfPath.substr(0, slash);
  const std::string places[] = {
      folder + "/" + target.stubFile,
      folder + "/../libexec/selfdoc/" + target.stubFile,
  };
  for (const std::string& place : places) {
    looked.push_back(place);
    if (regularFile(place)) return place;
  }
  return std::string();
}

}  // namespace selfdoc
