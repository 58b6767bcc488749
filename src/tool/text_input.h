// The text `build` reads, as a stream of bytes that can be read once more
// from its start: the automatic encoding (UTF-8 when the whole text is valid
// UTF-8, else code page 437) is only certain at the end, and a text that
// proves not to be UTF-8 is read again as code page 437.
//
// A regular file is read again from the file. A stream (standard input, a
// pipe, a device) gives its bytes only once, so what it gives is kept in a
// spool while it may be needed again: in memory up to a few megabytes, then
// in a scratch file (file_io.h: in $TMPDIR, else /tmp; TMP's folder on
// Windows) that no way out of the tool leaves behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace selfdoc {

class TextInput {
 public:
  virtual ~TextInput() = default;
  // Up to `count` bytes into `data`; 0 at the end. Throws ToolError (exit
  // 74) when reading fails.
  virtual std::size_t read(char* data, std::size_t count) = 0;
  // Reads from the start again, once; only for an input opened to be read
  // twice. The spool is not kept after that.
  virtual void rewind() = 0;
  // A regular file: its size before it was read, else -1.
  virtual int64_t knownSize() const { return -1; }
};

struct TextInputOptions {
  bool twice = false;  // may be rewound
  std::string sourceName = "-";  // for messages
  std::size_t spoolMemory = std::size_t{4} << 20;  // then a file
};

// INPUT as `build` names it: a path, or "-" for `standardInput`. Exit 66
// when it cannot be opened (missing, unreadable, a folder).
std::unique_ptr<TextInput> openTextInput(const std::string& path, std::istream& standardInput,
                                         const TextInputOptions& options);

// Bytes in memory, for tests: a stream, or a regular file when `sized`.
std::unique_ptr<TextInput> memoryTextInput(std::string_view bytes, bool sized);

}  // namespace selfdoc
