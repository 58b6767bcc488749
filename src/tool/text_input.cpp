/*
 * Opens the input as one of four kinds of source that share one read interface, and turns failures
 * to open, read or spool into ToolError. Regular files and memory go back to their own start;
 * standard input and devices share a base class that copies what it reads into a spool when a
 * second reading may be needed. Such a stream is read live, then after a rewind from the spool,
 * and then live again from where the first reading stopped.
 */
#include "tool/text_input.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <utility>

#include "tool/descriptor_stream.h"
#include "tool/file_io.h"
#include "tool/input_file.h"
#include "tool/options.h"

namespace selfdoc {

namespace {

// What a stream gave, kept to be given again.
class Spool {
 public:
  Spool(const std::string& sourceName, std::size_t memoryLimit)
      : sourceName_(sourceName), memoryLimit_(memoryLimit) {}

  uint64_t size() const { return size_; }

  // The copy moves to the file as a whole, never split between the two places. With a limit of 10
  // and 6 bytes held, 4 more stay in memory, while 5 more send the 6 to the file first and then
  // the 5. Once there is a file, later bytes go to it however few they are.
  void keep(const char* data, std::size_t count) {
    if (file_ == nullptr && memory_.size() + count <= memoryLimit_) {
      memory_.append(data, count);
    } else {
      if (file_ == nullptr) moveToFile();
      if (!file_->append(data, count)) fail(exitIoError, "error writing a temporary file in");
    }
    size_ += count;
  }

  // Bytes from `at` on, at most `count`.
  std::size_t replay(uint64_t at, char* data, std::size_t count) const {
    // `at` must not exceed size_, or the unsigned difference wraps round. With 10 bytes kept,
    // asking for 4 at offset 8 gives 2.
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(count, size_ - at));
    if (file_ == nullptr) {
      std::memcpy(data, memory_.data() + at, n);
      return n;
    }
    if (!file_->readAt(at, data, n)) {
      throw ToolError(exitIoError, sourceName_ + ": cannot read the text again from its temporary copy in " +
                                       file_->folder() + ": " + reason());
    }
    return n;
  }

 private:
  std::string reason() const {
    return file_->error().empty() ? std::string("it ended early") : file_->error();
  }

  // Needs file_ to be set, since the message takes the folder and the reason from it.
  [[noreturn]] void fail(int code, const std::string& what) const {
    throw ToolError(code, sourceName_ + ": cannot keep a copy of the text, needed to read it again if it " +
                              "proves not to be UTF-8: " + what + " " + file_->folder() + ": " + reason() +
                              " (set " + scratchFolderVariable +
                              " to a folder with room, or name the encoding with --encoding)");
  }

  void moveToFile() {
    file_ = std::make_unique<ScratchFile>();
    if (!file_->isOpen()) fail(exitCannotCreate, "cannot create a file in");
    if (!file_->append(memory_.data(), memory_.size())) fail(exitIoError, "error writing a temporary file in");
    // The swap gives the buffer's memory back, which clear() need not do.
    std::string().swap(memory_);
  }

  std::string sourceName_;
  std::size_t memoryLimit_;
  std::string memory_;
  std::unique_ptr<ScratchFile> file_;  // past memoryLimit_
  uint64_t size_ = 0;
};

// A stream read once, kept in a spool while it may be read again.
class StreamInput : public TextInput {
 public:
  explicit StreamInput(const TextInputOptions& options) {
    if (options.twice) spool_ = std::make_unique<Spool>(options.sourceName, options.spoolMemory);
  }

  // A replay may end before the stream does: if 100 bytes were read before the rewind, those 100
  // come from the spool and the next call goes on with the stream. By then the spool is gone, so
  // the rest is not kept.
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
    // The spool is missing when the input was not opened to be read twice, or when a replay has
    // run to its end; either way the first bytes are gone.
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
    // A read that meets the end sets the fail bit along with the end bit but still delivers its
    // last bytes, so the end is reported by the call after it. Only bad() means a real error.
    if (!in_) return 0;
    in_.read(data, static_cast<std::streamsize>(count));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (in_.bad()) throw ToolError(exitIoError, "-: error reading standard input" + streamErrorSuffix(in_));
    return got;
  }

 private:
  std::istream& in_;
};

std::size_t readFrom(InputFile& file, const std::string& path, char* data, std::size_t count) {
  const int64_t got = file.read(data, count);
  // Must come before the cast, which would turn a negative result into a huge count.
  if (got < 0) throw ToolError(exitIoError, path + ": error reading: " + file.error());
  return static_cast<std::size_t>(got);
}

// A pipe or a device named by its path.
class DeviceInput : public StreamInput {
 public:
  DeviceInput(std::unique_ptr<InputFile> file, std::string path, const TextInputOptions& options)
      : StreamInput(options), file_(std::move(file)), path_(std::move(path)) {}

 protected:
  std::size_t readStream(char* data, std::size_t count) override { return readFrom(*file_, path_, data, count); }

 private:
  std::unique_ptr<InputFile> file_;
  std::string path_;
};

class RegularFileInput : public TextInput {
 public:
  // size_ is taken from the member file_, as the parameter has been moved from; file_ must
  // therefore stay declared before size_.
  RegularFileInput(std::unique_ptr<InputFile> file, std::string path)
      : file_(std::move(file)), path_(std::move(path)), size_(static_cast<int64_t>(file_->size())) {}
  std::size_t read(char* data, std::size_t count) override { return readFrom(*file_, path_, data, count); }
  void rewind() override {
    if (!file_->rewind()) throw ToolError(exitIoError, path_ + ": error reading it again: " + file_->error());
  }
  int64_t knownSize() const override { return size_; }

 private:
  std::unique_ptr<InputFile> file_;
  std::string path_;
  int64_t size_;
};

// Holds only a view, so the caller's bytes must outlive it.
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
  auto file = std::make_unique<InputFile>(path);
  if (!file->isOpen()) throw ToolError(exitNoInput, path + ": cannot open: " + file->error());
  if (file->kind() == InputFile::Kind::folder) throw ToolError(exitNoInput, path + ": cannot open: it is a folder");
  // The options are not passed on: a regular file can be rewound without a spool, whatever `twice`
  // says.
  if (file->kind() == InputFile::Kind::regular) return std::make_unique<RegularFileInput>(std::move(file), path);
  return std::make_unique<DeviceInput>(std::move(file), path, options);
}

std::unique_ptr<TextInput> memoryTextInput(std::string_view bytes, bool sized) {
  return std::make_unique<MemoryInput>(bytes, sized);
}

}  // namespace selfdoc
