// The tool's own file handling: reading a whole input, writing an output so
// that it is never seen half-written, and telling whether two names are the
// same file. Failures are ToolErrors carrying the sysexits code.
#pragma once

#include <sys/types.h>

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace selfdoc {

class InputCheck;

// The bytes of a whole input, read straight into one buffer that is not
// cleared first (an input may be tens of megabytes).
class InputBytes {
 public:
  std::string_view view() const { return std::string_view(data_.get(), size_); }
  // Room for `count` more bytes at writableEnd().
  void reserveMore(std::size_t count);
  char* writableEnd() { return data_.get() + size_; }
  void grow(std::size_t count) { size_ += count; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The whole file; "-" reads `standardInput` to its end. Exit 66 when the
// file cannot be opened (missing, unreadable, a folder), 74 when reading
// fails part way. `check`, when given, sees the input as it is read and may
// stop the read by throwing.
InputBytes readWholeInput(const std::string& path, std::istream& standardInput,
                          InputCheck* check = nullptr);

// Writes the parts, back to back, to a new temporary file beside `path` (or
// beside the file it links to, see replaceableFile), gives it `mode`, flushes
// it to the disk and renames it over that file, so that it is either the old
// file, untouched, or the whole new one. On any failure, an interrupt or
// termination signal included, the temporary file is removed. Exit 73 when
// the file cannot be created or put in place or `path` is not a regular
// file, 74 when writing fails.
void writeFileAtomically(const std::string& path, const std::vector<std::string_view>& parts,
                         mode_t mode);

// True when both names exist and are the same file (device and inode), so
// hard links and different spellings of one path are caught too.
bool sameFile(const std::string& a, const std::string& b);
// The same for the file standard input reads (when it is a file).
bool isStandardInput(const std::string& path);

// The running executable (/proc/self/exe resolved), or empty.
std::string selfExecutablePath();

}  // namespace selfdoc
