// Finding the viewer binary that every document starts with. The tool looks
// for it without being told: beside the running selfdoc (the build tree),
// then in ../libexec/selfdoc/ from there (an installed tree). `--stub PATH`
// names another one.
#pragma once

#include <string>
#include <vector>

namespace selfdoc {

constexpr const char* viewerFileName = "selfdoc-viewer";

// The first of the places that holds a regular file, or empty; `looked`
// receives every place tried, for the message.
std::string findViewerStub(const std::string& selfPath, std::vector<std::string>& looked);

}  // namespace selfdoc
