/*
 * Ties each viewer platform to a name, a stub file and a test of first bytes, and searches the
 * disk for the stub. Lookups by name and by bytes walk one constant table in row order and hand
 * back a pointer into it, so a result stays valid for the whole run. The search takes such a row
 * and the tool's own path, and builds its candidate paths from both.
 */
#include "tool/viewer_stub.h"

#include <array>
#include <cstdint>

#include "tool/html_container.h"
#include "tool/input_file.h"

namespace selfdoc {

namespace {

// The caller makes sure that four bytes exist from at. The cast through uint8_t keeps a byte of
// 0x80 or more from sign-extending over the higher bytes.
uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
  uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + k])) << (8 * k);
  return value;
}

// The literal is split because the hex escape would otherwise take the E as another digit.
bool isElf(std::string_view head) { return head.substr(0, 4) == std::string_view("\x7F" "ELF", 4); }

// A Windows program is an MZ header whose word at 3Ch points at "PE\0\0".
bool isPe(std::string_view head) {
  // At least 0x40 bytes means the word at 3Ch can be read and the subtraction of 4 below cannot
  // wrap.
  if (head.substr(0, 2) != "MZ" || head.size() < 0x40) return false;
  const uint32_t at = littleEndian32(head, 0x3C);
  // The explicit length keeps the two zero bytes in the comparison. In a head of 256 bytes,
  // offsets 0x40 to 252 are accepted.
  return at >= 0x40 && at <= head.size() - 4 && head.substr(at, 4) == std::string_view("PE\0\0", 4);
}

// Excluding PE here keeps the dos and windows rows apart, whichever comes first in the table.
bool isRealModeMz(std::string_view head) { return head.substr(0, 2) == "MZ" && !isPe(head); }

constexpr std::array<ViewerTarget, 4> targets = {{
    {"linux", "selfdoc-viewer", "", "Linux (ELF)", isElf,
     "it is built with the tool (make build)"},
    {"dos", "SELFDOC.EXE", "dos-stub", "DOS (MZ, real mode)", isRealModeMz,
     "it is built where g++ can compile for 16-bit mode (Debian package g++-multilib, x86 only; "
     "targets/dos/build)"},
    {"windows", "selfdoc-viewer.exe", "windows", "Windows (PE)", isPe,
     "it is built where the mingw-w64 cross compiler is installed (Debian package g++-mingw-w64-x86-64): "
     "install it and build again"},
    {"html", "selfdoc-viewer.html", "", "web page (HTML)", looksLikeHtml,
     "it is built where emscripten is installed (Debian packages emscripten, nodejs): install them and "
     "build again"},
}};

std::string folderOf(const std::string& path) {
  // For "/selfdoc" the folder is empty, and the slash the caller adds still makes a path from the
  // root.
  const std::size_t slash = path.find_last_of(pathSeparators);
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::span<const ViewerTarget> viewerTargets() { return targets; }

const ViewerTarget* findViewerTarget(std::string_view name) {
  for (const ViewerTarget& target : targets) {
    if (target.name == name) return &target;
  }
  return nullptr;
}

std::string viewerTargetNames(std::string_view separator) {
  std::string names;
  for (const ViewerTarget& target : targets) {
    if (!names.empty()) names += separator;
    names += target.name;
  }
  return names;
}

const ViewerTarget* targetOfStub(std::string_view head) {
  for (const ViewerTarget& target : targets) {
    if (target.recognises(head)) return &target;
  }
  return nullptr;
}

std::string findViewerStub(const std::string& selfPath, const ViewerTarget& target, std::vector<std::string>& looked) {
  const std::string folder = folderOf(selfPath);
  const std::string file(target.stubFile);
  std::vector<std::string> places = {folder + "/" + file, folder + "/../libexec/selfdoc/" + file};
  if (!target.buildFolder.empty()) places.push_back(folder + "/" + std::string(target.buildFolder) + "/" + file);
  for (const std::string& place : places) {
    // Noted before the check, so the place that succeeds is listed too; earlier entries in the
    // list are kept.
    looked.push_back(place);
    if (isRegularFile(place)) return place;
  }
  return std::string();
}

}  // namespace selfdoc
