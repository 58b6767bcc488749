#include "tool/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <istream>
#include <vector>

#include "tool/options.h"

namespace selfdoc {

namespace {

std::string errorText() { return std::strerror(errno); }

// The temporary output, for the signal handler: a signal while the file is
// being written must not leave it behind.
char pendingTemp[PATH_MAX + 1];
volatile sig_atomic_t pendingArmed = 0;

extern "C" void removePendingTemp(int signalNumber) {
  if (pendingArmed) ::unlink(pendingTemp);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

constexpr int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Arms the handler for one temporary file and takes it down again.
class TempGuard {
 public:
  explicit TempGuard(const std::string& path) : path_(path) {
    if (path.size() < sizeof pendingTemp) {
      std::memcpy(pendingTemp, path.c_str(), path.size() + 1);
      struct sigaction action {};
      action.sa_handler = removePendingTemp;
      sigemptyset(&action.sa_mask);
      for (std::size_t k = 0; k < std::size(cleanupSignals); ++k) {
        ::sigaction(cleanupSignals[k], &action, &previous_[k]);
      }
      installed_ = true;
      pendingArmed = 1;
    }
  }
  ~TempGuard() {
    if (!kept_) ::unlink(path_.c_str());
    pendingArmed = 0;
    if (installed_) {
      for (std::size_t k = 0; k < std::size(cleanupSignals); ++k) {
        ::sigaction(cleanupSignals[k], &previous_[k], nullptr);
      }
    }
  }
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;

  void keep() {
    kept_ = true;
    pendingArmed = 0;
  }

 private:
  std::string path_;
  bool kept_ = false;
  bool installed_ = false;
  struct sigaction previous_[std::size(cleanupSignals)] {};
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, so that the error of close itself is seen.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void readStream(std::istream& in, InputBytes& out) {
  constexpr std::size_t chunk = 1 << 16;
  while (in) {
    out.reserveMore(chunk);
    in.read(out.writableEnd(), static_cast<std::streamsize>(chunk));
    out.grow(static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw ToolError(exitIoError, "-: error reading standard input");
}

}  // namespace

void InputBytes::reserveMore(std::size_t count) {
  if (capacity_ - size_ >= count) return;
  const std::size_t capacity = std::max(size_ + count, capacity_ * 2);
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

InputBytes readWholeInput(const std::string& path, std::istream& standardInput) {
  InputBytes out;
  if (path == "-") {
    readStream(standardInput, out);
    return out;
  }

  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw ToolError(exitNoInput, path + ": cannot open: " + errorText());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw ToolError(exitNoInput, path + ": cannot open: " + errorText());
  if (S_ISDIR(info.st_mode)) throw ToolError(exitNoInput, path + ": cannot open: it is a folder");

  // One byte more than the size, so that a file that has not grown is
  // known to be read whole after one pass.
  std::size_t want = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 1 << 20;
  for (;;) {
    out.reserveMore(want);
    const ssize_t got = ::read(fd.get(), out.writableEnd(), want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ToolError(exitIoError, path + ": error reading: " + errorText());
    if (got == 0) break;
    out.grow(static_cast<std::size_t>(got));
    want -= static_cast<std::size_t>(got);
    if (want == 0) want = 1 << 20;  // it grew while being read
  }
  return out;
}

void writeFileAtomically(const std::string& path, const std::vector<std::string_view>& parts,
                         mode_t mode) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    throw ToolError(exitCannotCreate, path + ": cannot create: it is a folder");
  }

  const std::string folder = folderOf(path);
  const std::size_t slash = path.find_last_of('/');
  // The temporary name must stay within the file name limit of the folder.
  const std::string name = (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, 200);
  std::string pattern = (folder == "/" ? std::string("/") : folder + "/") + "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  Descriptor fd(::mkstemp(buffer.data()));
  if (fd.get() < 0) {
    throw ToolError(exitCannotCreate, path + ": cannot create a file in " + folder + ": " + errorText());
  }
  const std::string temp(buffer.data());
  TempGuard guard(temp);

  for (std::string_view part : parts) {
    const char* data = part.data();
    std::size_t left = part.size();
    while (left > 0) {
      const ssize_t put = ::write(fd.get(), data, left);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw ToolError(exitIoError, path + ": error writing: " + errorText());
      data += put;
      left -= static_cast<std::size_t>(put);
    }
  }
  if (::fchmod(fd.get(), mode) != 0) {
    throw ToolError(exitCannotCreate, path + ": cannot set its mode: " + errorText());
  }
  if (::fsync(fd.get()) != 0) throw ToolError(exitIoError, path + ": error writing: " + errorText());
  if (!fd.close()) throw ToolError(exitIoError, path + ": error writing: " + errorText());
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    throw ToolError(exitCannotCreate, path + ": cannot put the new file in place: " + errorText());
  }
  guard.keep();
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isStandardInput(const std::string& path) {
  struct stat in {};
  struct stat other {};
  if (::fstat(STDIN_FILENO, &in) != 0 || ::stat(path.c_str(), &other) != 0) return false;
  return S_ISREG(in.st_mode) && in.st_dev == other.st_dev && in.st_ino == other.st_ino;
}

std::string selfExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return std::string();
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace selfdoc
