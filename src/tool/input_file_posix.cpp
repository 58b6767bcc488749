/*
 * Implements InputFile with POSIX descriptors. The constructor opens the name and classifies what
 * it got; after that, read() moves the descriptor's own position, while readAt() goes through
 * readFileAt() and leaves that position alone. Calls interrupted by a signal (EINTR) are repeated
 * for open and both kinds of read.
 */
#include "tool/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace selfdoc {

namespace {

// Descriptor 0 is valid and becomes a null pointer, so `open_`, not `handle_`, tells whether a
// file is open.
int fdOf(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

}  // namespace

const char* const pathSeparators = "/";

InputFile::InputFile(const std::string& path, bool mayWait) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (mayWait ? 0 : O_NONBLOCK));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return;
  }
  struct stat info {};
  // Asking the descriptor, not the name, describes the file really opened, even if the name has
  // since been replaced.
  if (::fstat(fd, &info) != 0) {
    error_ = std::strerror(errno);
    ::close(fd);
    return;
  }
  handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd));
  open_ = true;
  kind_ = S_ISREG(info.st_mode) ? Kind::regular : S_ISDIR(info.st_mode) ? Kind::folder : Kind::other;
  size_ = kind_ == Kind::regular ? static_cast<uint64_t>(info.st_size) : 0;
}

InputFile::~InputFile() {
  if (open_) ::close(fdOf(handle_));
}

int64_t InputFile::read(char* data, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(fdOf(handle_), data, count);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error_ = std::strerror(errno);
    return -1;
  }
}

bool InputFile::rewind() {
  if (::lseek(fdOf(handle_), 0, SEEK_SET) == 0) return true;
  error_ = std::strerror(errno);
  return false;
}

bool InputFile::readAt(uint64_t offset, void* buffer, std::size_t count) {
  return readFileAt(handle_, offset, buffer, count, error_);
}

bool readFileAt(void* handle, uint64_t offset, void* buffer, std::size_t count, std::string& error) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    // pread may return less than asked for, so the loop advances by what came until `count`
    // reaches 0.
    const ssize_t got = ::pread(fdOf(handle), out, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // 0 bytes means the file ended first, which callers tell from a failure by the empty text.
      error = got == 0 ? std::string() : std::string(std::strerror(errno));
      return false;
    }
    out += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool isRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace selfdoc
