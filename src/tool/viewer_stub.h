// The viewers that every document starts with, one for each system a
// document can be made for, and finding the one a build asks for.
//
// viewerTargets is the one table of them: the name `build --target` takes,
// the stub's file name (in libexec/selfdoc/ of an installed tree, and where
// a build tree keeps it), how `info` names the platform of a document's
// stub and how it knows that stub by its first bytes, and what to do when
// the stub was not built. A new platform is one more row.
//
// The tool looks for a target's stub without being told: beside the running
// selfdoc, in ../libexec/selfdoc/ from there (an installed tree), then in the
// build tree's folder for that stub. `--stub PATH` names another one.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace selfdoc {

struct ViewerTarget {
  std::string_view name;         // as --target takes it: "windows"
  std::string_view stubFile;     // "selfdoc-viewer.exe"
  std::string_view buildFolder;  // in a build tree, from the tool's folder: "windows"; "" beside it
  std::string_view platform;     // as info names it: "Windows (PE)"
  // Whether the first bytes of a stub or a document (up to stubHeadSize of
  // them) are a viewer of this platform.
  bool (*recognises)(std::string_view head);
  std::string_view howToGet;     // for the message when the stub is missing
};

// How many of a stub's first bytes recognising it needs at most.
constexpr std::size_t stubHeadSize = 4096;

// linux, dos (the real-mode DOS viewer), windows (the console viewer) and
// html (a web page that shows the document in any browser).
std::span<const ViewerTarget> viewerTargets();
// The row of that name, or null.
const ViewerTarget* findViewerTarget(std::string_view name);
// "linux, dos, windows, html": the names, for messages and the help.
std::string viewerTargetNames(std::string_view separator = ", ");
// The row whose platform the first bytes of a stub or a document are, or
// null for a kind the tool does not know.
const ViewerTarget* targetOfStub(std::string_view head);

// The first of the places that holds a regular file, or empty; `looked`
// receives every place tried, for the message.
std::string findViewerStub(const std::string& selfPath, const ViewerTarget& target, std::vector<std::string>& looked);

}  // namespace selfdoc
