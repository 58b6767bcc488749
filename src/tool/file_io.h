// The tool's own file handling: reading a whole input, writing an output so
// that it is never seen half-written (at once, or front to back as it is
// made), scratch space that no way out leaves behind, and telling whether
// two names are the same file. Failures are ToolErrors carrying the
// sysexits code. Each host has its half: file_io_posix.cpp,
// file_io_windows.cpp.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace selfdoc {

// The bytes of a whole input, read straight into one buffer that is not
// cleared first (an input may be tens of megabytes).
class InputBytes {
 public:
  std::string_view view() const { return std::string_view(data_.get(), size_); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  // Room for `count` more bytes at writableEnd().
  void reserveMore(std::size_t count);
  char* writableEnd() { return data_.get() + size_; }
  void grow(std::size_t count) { size_ += count; }
  void append(std::string_view bytes);
  // Keeps the first `count` bytes.
  void shrink(std::size_t count) { size_ = count < size_ ? count : size_; }
  void clear() { size_ = 0; }
  // Gives the memory back.
  void release() { *this = InputBytes(); }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The whole file; "-" reads `standardInput` to its end. Exit 66 when the
// file cannot be opened (missing, unreadable, a folder), 74 when reading
// fails part way.
InputBytes readWholeInput(const std::string& path, std::istream& standardInput);

// Where a file's bytes go as they are made: written front to back, or
// emptied to be written again from the start. Both are false once writing
// has failed; the sink knows why.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(std::string_view bytes) = 0;
  virtual bool restart() = 0;
};

// A sink in memory, for tests.
struct StringSink : ByteSink {
  std::string bytes;
  bool write(std::string_view more) override {
    bytes.append(more);
    return true;
  }
  bool restart() override {
    bytes.clear();
    return true;
  }
};

// Writes the parts, back to back, to a new temporary file beside `path` (or
// beside the file it links to, see replaceableFile), gives it `mode`, flushes
// it to the disk and renames it over that file, so that it is either the old
// file, untouched, or the whole new one. On any failure, an interrupt or
// termination signal included, the temporary file is removed. Exit 73 when
// the file cannot be created or put in place or `path` is not a regular
// file, 74 when writing fails.
void writeFileAtomically(const std::string& path, const std::vector<std::string_view>& parts,
                         mode_t mode);

// The same for a file written as it is made: the temporary file beside
// `path` is made at once, written through the sink, and put in place by
// commit; until then `path` is untouched, and the temporary file is removed
// when the AtomicFile goes without a commit (or on a signal, as above). A
// failure to create or write it is kept, not thrown, so that whoever makes
// the bytes can first report what is wrong with them; commit throws it.
class AtomicFile : public ByteSink {
 public:
  explicit AtomicFile(const std::string& path);  // throws when `path` is not a regular file
  ~AtomicFile() override;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool write(std::string_view bytes) override;
  bool restart() override;
  // Exit 73 when the file could not be created or put in place, 74 when
  // writing failed.
  void commit(mode_t mode);

 private:
  struct State;  // the host's: the temporary file and where it goes
  // Keeps the first failure, for commit to throw; false.
  bool fail(int code, const std::string& message);
  std::unique_ptr<State> state_;
  int failureCode_ = 0;
  std::string failure_;
};

// Scratch space: a temporary file in the host's folder for them ($TMPDIR,
// else /tmp; on Windows the folder that TMP or TEMP names) that no other
// program can open and that goes with the tool on every way out (unlinked
// as it is made on POSIX, deleted when closed on Windows). Bytes are added
// at its end and read back by position.
class ScratchFile {
 public:
  // isOpen() is false, and error() says why, when none can be made.
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool isOpen() const { return open_; }
  // Where it is, for messages.
  const std::string& folder() const { return folder_; }
  // False when not all of them could be written; error() says why.
  bool append(const char* data, std::size_t count);
  // Exactly `count` bytes from `offset`; false on an error (error() says
  // which) or when the file ends first.
  bool readAt(uint64_t offset, char* data, std::size_t count);
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;  // a descriptor or a HANDLE, as the host has it
  bool open_ = false;
  uint64_t size_ = 0;  // appended so far
  std::string folder_;
  std::string error_;
};

// The environment variable that names the folder for scratch files, for
// the advice when it lacks room: "TMPDIR", "TMP" on Windows.
extern const char* const scratchFolderVariable;

// True when both names exist and are the same file (device and inode), so
// hard links and different spellings of one path are caught too.
bool sameFile(const std::string& a, const std::string& b);
// The same for the file standard input reads (when it is a file).
bool isStandardInput(const std::string& path);

// The running executable (/proc/self/exe resolved), or empty.
std::string selfExecutablePath();

}  // namespace selfdoc
