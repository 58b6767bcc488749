// InputFile: a file of this host opened for reading by its name (UTF-8 on
// every host), read in order or at a position, and closed on every way out.
// What the tool reads (texts, documents, viewer binaries) goes through it,
// so that the file handling above it is the same on every host: POSIX
// descriptors (input_file_posix.cpp), Windows file handles with UTF-16 names
// (input_file_windows.cpp).
//
// Also the few facts about names the tool asks for: whether a name is a
// regular file, and which characters separate a path's folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace selfdoc {

class InputFile {
 public:
  enum class Kind { regular, folder, other };  // other: a pipe, a device, a terminal

  // With `mayWait` false the open itself never waits (POSIX: O_NONBLOCK),
  // for a name that might have become a FIFO since it was looked at.
  explicit InputFile(const std::string& path, bool mayWait = true);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False when the file cannot be opened; error() says why ("No such file
  // or directory").
  bool isOpen() const { return open_; }
  Kind kind() const { return kind_; }
  // The size of a regular file, 0 for the other kinds.
  uint64_t size() const { return size_; }

  // Up to `count` bytes from the current position into `data`: how many
  // came, 0 at the end, -1 on an error (error() says which).
  int64_t read(char* data, std::size_t count);
  // Reads in order from the start again; false on an error (error() says
  // which), as for a pipe.
  bool rewind();
  // Exactly `count` bytes at `offset`; false on an error (error() says which)
  // or when the file ends first (error() is then empty).
  bool readAt(uint64_t offset, void* buffer, std::size_t count);

  // The system's words for the last failure, or empty.
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;  // a descriptor or a HANDLE, as the host has it
  bool open_ = false;
  Kind kind_ = Kind::other;
  uint64_t size_ = 0;
  std::string error_;
};

// Exactly `count` bytes at `offset` of an open file (a descriptor or a
// HANDLE, as the host has it): false on an error, which `error` then names,
// or when the file ends first (`error` empty). InputFile and ScratchFile
// (file_io.h) read by position through it.
bool readFileAt(void* handle, uint64_t offset, void* buffer, std::size_t count, std::string& error);

// True when `path` names a regular file (through symbolic links), without
// opening it: a FIFO opened to look would wait for its writer.
bool isRegularFile(const std::string& path);

// The characters that end a folder in a path on this host: "/" on POSIX,
// "/\\:" on Windows (where "C:notes" is "notes" on drive C).
extern const char* const pathSeparators;

}  // namespace selfdoc
