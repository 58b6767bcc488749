// The POSIX half of the tool's file handling: the atomic write with its
// temporary file, the scratch file, the comparison of files by device and
// inode, and the program's own path.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "tool/file_io.h"
#include "tool/input_file.h"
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

int fdOf(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

// Past this much written, the kernel is asked to start putting it on the
// disk, so that the flush at the end has less left to wait for.
constexpr uint64_t writeBehind = uint64_t{8} << 20;

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

struct AtomicFile::State {
  std::string path;
  std::string target;
  std::unique_ptr<TempGuard> temp;
  int fd = -1;
  uint64_t written = 0;
  uint64_t flushed = 0;  // handed to the disk up to here
};

AtomicFile::AtomicFile(const std::string& path) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.path = path;
  s.target = replaceableFile(path);
  const std::string folder = folderOf(s.target);
  const std::size_t slash = s.target.find_last_of('/');
  // The temporary name must stay within the file name limit of the folder.
  const std::string name = (slash == std::string::npos ? s.target : s.target.substr(slash + 1)).substr(0, 200);
  s.temp = std::make_unique<TempGuard>((folder == "/" ? std::string("/") : folder + "/") + "." + name + ".XXXXXX");
  s.fd = s.temp->fd();
  if (s.fd < 0) {
    fail(exitCannotCreate, path + ": cannot create a file in " + folder + ": " + std::strerror(s.temp->error()));
  }
}

AtomicFile::~AtomicFile() {
  if (state_->fd >= 0) ::close(state_->fd);
}

bool AtomicFile::write(std::string_view bytes) {
  State& s = *state_;
  if (failureCode_ != 0) return false;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t put = ::write(s.fd, data, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return fail(exitIoError, s.path + ": error writing: " + errorText());
    data += put;
    left -= static_cast<std::size_t>(put);
  }
  s.written += bytes.size();
#ifdef SYNC_FILE_RANGE_WRITE
  if (s.written - s.flushed >= writeBehind) {
    ::sync_file_range(s.fd, static_cast<off_t>(s.flushed), static_cast<off_t>(s.written - s.flushed),
                      SYNC_FILE_RANGE_WRITE);
    s.flushed = s.written;
  }
#endif
  return true;
}

bool AtomicFile::restart() {
  State& s = *state_;
  if (failureCode_ != 0) return false;
  if (::ftruncate(s.fd, 0) != 0 || ::lseek(s.fd, 0, SEEK_SET) != 0) {
    return fail(exitIoError, s.path + ": error writing: " + errorText());
  }
  s.written = s.flushed = 0;
  return true;
}

void AtomicFile::commit(mode_t mode) {
  State& s = *state_;
  const std::string& path = s.path;
  if (failureCode_ != 0) throw ToolError(failureCode_, failure_);
  if (::fchmod(s.fd, mode) != 0) {
    throw ToolError(exitCannotCreate, path + ": cannot set its mode: " + errorText());
  }
  if (::fsync(s.fd) != 0) throw ToolError(exitIoError, path + ": error writing: " + errorText());
  const int fd = std::exchange(s.fd, -1);
  if (::close(fd) != 0) throw ToolError(exitIoError, path + ": error writing: " + errorText());
  // Once more just before the rename, which would replace whatever is there
  // by then.
  if (replaceableFile(path) != s.target) {
    throw ToolError(exitCannotCreate, path + ": it changed while the document was written; not replaced");
  }
  if (::rename(s.temp->path().c_str(), s.target.c_str()) != 0) {
    throw ToolError(exitCannotCreate, path + ": cannot put the new file in place: " + errorText());
  }
  s.temp->keep();
}

const char* const scratchFolderVariable = "TMPDIR";

// A file nobody else can open: unlinked as it is made (O_TMPFILE), or
// right after where the file system has no such files.
ScratchFile::ScratchFile() {
  const char* folder = std::getenv(scratchFolderVariable);
  folder_ = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    std::string pattern = folder_ + "/.selfdoc-spool-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      error_ = errorText();
      return;
    }
    ::unlink(pattern.c_str());
  }
  handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd));
  open_ = true;
}

ScratchFile::~ScratchFile() {
  if (open_) ::close(fdOf(handle_));
}

bool ScratchFile::append(const char* data, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fdOf(handle_), data, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error_ = put == 0 ? std::strerror(EIO) : errorText();
      return false;
    }
    data += put;
    count -= static_cast<std::size_t>(put);
    size_ += static_cast<uint64_t>(put);
  }
  return true;
}

bool ScratchFile::readAt(uint64_t offset, char* data, std::size_t count) {
  return readFileAt(handle_, offset, data, count, error_);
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
