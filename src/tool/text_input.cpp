#include "tool/text_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <istream>

#include "tool/descriptor_stream.h"
#include "tool/file_io.h"
#include "tool/options.h"

namespace selfdoc {

namespace {

std::string errorText() { return std::strerror(errno); }

// What a stream gave, kept to be given again.
class Spool {
 public:
  Spool(const std::string& sourceName, std::size_t memoryLimit)
      : sourceName_(sourceName), memoryLimit_(memoryLimit) {}
  ~Spool() {
    if (fd_ >= 0) ::close(fd_);
  }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  uint64_t size() const { return size_; }

  void keep(const char* data, std::size_t count) {
    if (fd_ < 0 && memory_.size() + count <= memoryLimit_) {
      memory_.append(data, count);
    } else {
      if (fd_ < 0) moveToFile();
      writeAll(data, count);
    }
    size_ += count;
  }

  // Bytes from `at` on, at most `count`.
  std::size_t replay(uint64_t at, char* data, std::size_t count) const {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(count, size_ - at));
    if (fd_ < 0) {
      std::memcpy(data, memory_.data() + at, n);
      return n;
    }
    for (;;) {
      const ssize_t got = ::pread(fd_, data, n, static_cast<off_t>(at));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) {
        throw ToolError(exitIoError, sourceName_ + ": cannot read the text again from its temporary copy in " +
                                         folder_ + ": " + errorText());
      }
    }
  }

 private:
  static std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
  }

  [[noreturn]] void fail(int code, const std::string& what) const {
    throw ToolError(code, sourceName_ + ": cannot keep a copy of the text, needed to read it again if it " +
                              "proves not to be UTF-8: " + what + " " + folder_ + ": " + errorText() +
                              " (set TMPDIR to a folder with room, or name the encoding with --encoding)");
  }

  // A file nobody else can open: unlinked as it is made (O_TMPFILE), or
  // right after where the file system has no such files.
  void moveToFile() {
    folder_ = temporaryFolder();
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      std::string pattern = folder_ + "/.selfdoc-spool-XXXXXX";
      fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fd_ < 0) fail(exitCannotCreate, "cannot create a file in");
      ::unlink(pattern.c_str());
    }
    writeAll(memory_.data(), memory_.size());
    std::string().swap(memory_);
  }

  void writeAll(const char* data, std::size_t count) {
    while (count > 0) {
      const ssize_t put = ::write(fd_, data, count);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        if (put == 0) errno = EIO;
        fail(exitIoError, "error writing a temporary file in");
      }
      data += put;
      count -= static_cast<std::size_t>(put);
    }
  }

  std::string sourceName_;
  std::size_t memoryLimit_;
  std::string memory_;
  int fd_ = -1;
  std::string folder_;
  uint64_t size_ = 0;
};

// A stream read once, kept in a spool while it may be read again.
class StreamInput : public TextInput {
 public:
  explicit StreamInput(const TextInputOptions& options) {
    if (options.twice) spool_ = std::make_unique<Spool>(options.sourceName, options.spoolMemory);
  }

  std::size_t read(char* data, std::size_t count) override {
    if (replaying_) {
      if (replayed_ < spool_->size()) {
        const std::size_t got = spool_->replay(replayed_, data, count);
        replayed_ += got;
        return got;
      }
      replaying_ = false;
      spool_.reset();
    }
    const std::size_t got = readStream(data, count);
    if (spool_ != nullptr && got > 0) spool_->keep(data, got);
    return got;
  }

  void rewind() override {
    if (spool_ == nullptr || replaying_) {
      throw ToolError(exitIoError, "internal error: the input cannot be read again");
    }
    replaying_ = true;
    replayed_ = 0;
  }

 protected:
  virtual std::size_t readStream(char* data, std::size_t count) = 0;

 private:
  std::unique_ptr<Spool> spool_;
  bool replaying_ = false;
  uint64_t replayed_ = 0;
};

class StandardInput : public StreamInput {
 public:
  StandardInput(std::istream& in, const TextInputOptions& options) : StreamInput(options), in_(in) {}

 protected:
  std::size_t readStream(char* data, std::size_t count) override {
    if (!in_) return 0;
    in_.read(data, static_cast<std::streamsize>(count));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (in_.bad()) throw ToolError(exitIoError, "-: error reading standard input" + streamErrorSuffix(in_));
    return got;
  }

 private:
  std::istream& in_;
};

std::size_t readDescriptor(int fd, const std::string& path, char* data, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(fd, data, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw ToolError(exitIoError, path + ": error reading: " + errorText());
  }
}

// A pipe or a device named by its path.
class DeviceInput : public StreamInput {
 public:
  DeviceInput(int fd, std::string path, const TextInputOptions& options)
      : StreamInput(options), fd_(fd), path_(std::move(path)) {}

 protected:
  std::size_t readStream(char* data, std::size_t count) override {
    return readDescriptor(fd_.get(), path_, data, count);
  }

 private:
  FileDescriptor fd_;
  std::string path_;
};

class RegularFileInput : public TextInput {
 public:
  RegularFileInput(int fd, std::string path, int64_t size) : fd_(fd), path_(std::move(path)), size_(size) {}
  std::size_t read(char* data, std::size_t count) override {
    return readDescriptor(fd_.get(), path_, data, count);
  }
  void rewind() override {
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0) {
      throw ToolError(exitIoError, path_ + ": error reading it again: " + errorText());
    }
  }
  int64_t knownSize() const override { return size_; }

 private:
  FileDescriptor fd_;
  std::string path_;
  int64_t size_;
};

class MemoryInput : public TextInput {
 public:
  MemoryInput(std::string_view bytes, bool sized) : bytes_(bytes), sized_(sized) {}
  std::size_t read(char* data, std::size_t count) override {
    const std::size_t n = std::min(count, bytes_.size() - at_);
    std::memcpy(data, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  void rewind() override { at_ = 0; }
  int64_t knownSize() const override { return sized_ ? static_cast<int64_t>(bytes_.size()) : -1; }

 private:
  std::string_view bytes_;
  bool sized_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<TextInput> openTextInput(const std::string& path, std::istream& standardInput,
                                         const TextInputOptions& options) {
  if (path == "-") return std::make_unique<StandardInput>(standardInput, options);
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw ToolError(exitNoInput, path + ": cannot open: " + errorText());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw ToolError(exitNoInput, path + ": cannot open: " + errorText());
  if (S_ISDIR(info.st_mode)) throw ToolError(exitNoInput, path + ": cannot open: it is a folder");
  if (S_ISREG(info.st_mode)) return std::make_unique<RegularFileInput>(fd.release(), path, info.st_size);
  return std::make_unique<DeviceInput>(fd.release(), path, options);
}

std::unique_ptr<TextInput> memoryTextInput(std::string_view bytes, bool sized) {
  return std::make_unique<MemoryInput>(bytes, sized);
}

}  // namespace selfdoc
