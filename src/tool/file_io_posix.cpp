// The POSIX half of the tool's file handling: the atomic write with its
// temporary file, the comparison of files by device and inode, and the
// program's own path.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "tool/file_io.h"
#include "tool/options.h"
#include "tool/output_target.h"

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

// Creates the temporary file and arms the handler for it, with the signals
// blocked in between, so that no signal can leave the file behind; and
// takes the handler down again. A signal the tool was started to ignore (by
// nohup, say) stays ignored.
class TempGuard {
 public:
  explicit TempGuard(std::string pattern) {
    sigset_t cleanup;
    sigset_t old;
    sigemptyset(&cleanup);
    for (int signalNumber : cleanupSignals) sigaddset(&cleanup, signalNumber);
    ::sigprocmask(SIG_BLOCK, &cleanup, &old);
    fd_ = ::mkstemp(pattern.data());
    error_ = errno;
    if (fd_ >= 0 && pattern.size() < sizeof pendingTemp) {
      path_ = pattern;
      std::memcpy(pendingTemp, path_.c_str(), path_.size() + 1);
      struct sigaction action {};
      action.sa_handler = removePendingTemp;
      sigemptyset(&action.sa_mask);
      for (std::size_t k = 0; k < std::size(cleanupSignals); ++k) {
        ::sigaction(cleanupSignals[k], nullptr, &previous_[k]);
        installed_[k] = previous_[k].sa_handler != SIG_IGN;
        if (installed_[k]) ::sigaction(cleanupSignals[k], &action, nullptr);
      }
      pendingArmed = 1;
    } else if (fd_ >= 0) {
      path_ = pattern;
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  ~TempGuard() {
    if (fd_ >= 0 && !kept_) ::unlink(path_.c_str());
    pendingArmed = 0;
    for (std::size_t k = 0; k < std::size(cleanupSignals); ++k) {
      if (installed_[k]) ::sigaction(cleanupSignals[k], &previous_[k], nullptr);
    }
  }
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;

  // The new file's descriptor (the caller closes it), or -1 with error().
  int fd() const { return fd_; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  void keep() {
    kept_ = true;
    pendingArmed = 0;
  }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string path_;
  bool kept_ = false;
  bool installed_[std::size(cleanupSignals)] = {};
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

}  // namespace

void writeFileAtomically(const std::string& path, const std::vector<std::string_view>& parts,
                         mode_t mode) {
  const std::string target = replaceableFile(path);
  const std::string folder = folderOf(target);
  const std::size_t slash = target.find_last_of('/');
  // The temporary name must stay within the file name limit of the folder.
  const std::string name = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 200);
  TempGuard temp((folder == "/" ? std::string("/") : folder + "/") + "." + name + ".XXXXXX");
  if (temp.fd() < 0) {
    throw ToolError(exitCannotCreate,
                    path + ": cannot create a file in " + folder + ": " + std::strerror(temp.error()));
  }
  Descriptor fd(temp.fd());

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
  // Once more just before the rename, which would replace whatever is there
  // by then.
  if (replaceableFile(path) != target) {
    throw ToolError(exitCannotCreate, path + ": it changed while the document was written; not replaced");
  }
  if (::rename(temp.path().c_str(), target.c_str()) != 0) {
    throw ToolError(exitCannotCreate, path + ": cannot put the new file in place: " + errorText());
  }
  temp.keep();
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
