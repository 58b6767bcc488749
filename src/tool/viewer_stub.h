// The viewers a document can be made for, and finding the stub of each: the
// file every document for that target starts with. The tool looks for it
// without being told: beside the running selfdoc (the build tree), then in
// ../libexec/selfdoc/ from there (an installed tree). `--stub PATH` names
// another one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace selfdoc {

// One row per target: `selfdoc build --target NAME`.
struct ViewerTarget {
  const char* name;      // as --target takes it
  const char* stubFile;  // the stub's file name in libexec/selfdoc/
  const char* platform;  // how `info` names the platform of a document for it
};

// The targets: linux (this system's viewer, the default), dos (the
// real-mode DOS viewer), html (a web page that shows itself in a browser).
const std::vector<ViewerTarget>& viewerTargets();
// The target of that name, or null.
const ViewerTarget* findViewerTarget(std::string_view name);
// The default target: the viewer of the system the tool runs on.
const ViewerTarget& hostViewerTarget();
// The target whose stubs begin like these bytes (the first few hundred of
// a stub or a document), or null for a kind the tool does not know.
const ViewerTarget* targetOfStub(std::string_view firstBytes);
// "linux, dos or html", for messages and help.
std::string viewerTargetNames();

constexpr const char* viewerFileName = "selfdoc-viewer";

// The first of the places that holds the target's stub as a regular file,
// or empty; `looked` receives every place tried, for the message.
std::string findViewerStub(const std::string& selfPath, const ViewerTarget& target,
                           std::vector<std::string>& looked);

}  // namespace selfdoc
