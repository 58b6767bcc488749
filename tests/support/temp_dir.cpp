/*
 * Creates a uniquely named folder when the object is constructed and deletes it with its contents
 * on destruction. Construction throws if no folder can be made, so path_ is set in every finished
 * object. The free functions handle whole files in binary and report a failed open through their
 * return value.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace selfdoc {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
#ifdef _WIN32
  // No mkdtemp: a new folder of a name that is not taken yet.
  const std::string folder = base && *base ? std::string(base) : std::filesystem::temp_directory_path().string();
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::string candidate = folder + "/selfdoc-test-" + std::to_string(random());
    std::error_code error;
    // create_directory returns false for a folder that exists, so a name collision just leads to
    // another draw, up to 100 in all.
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot make a test folder in " + folder);
#else
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/selfdoc-test-XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = buffer.data();
#endif
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

namespace {

// Names are UTF-8 on every host; Windows takes them through UTF-16.
std::filesystem::path hostPath(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

bool writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(hostPath(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out errors of buffered writes, such as a full disk, before the result is
  // taken.
  return static_cast<bool>(out.flush());
}

std::string readFile(const std::string& path) {
  std::ifstream in(hostPath(path), std::ios::binary);
  if (!in) return std::string();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(hostPath(path), ignored);
}

}  // namespace selfdoc
