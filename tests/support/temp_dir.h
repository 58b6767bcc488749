// TempDir: a fresh folder under $TMPDIR (or /tmp) that is removed with
// everything in it when the object goes; and whole-file helpers for tests.
#pragma once

#include <string>
#include <string_view>

namespace selfdoc {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path()/name
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// Writes the bytes to the file, creating or replacing it; false on failure.
bool writeFile(const std::string& path, std::string_view bytes);
// The whole file, or an empty string when it cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace selfdoc
