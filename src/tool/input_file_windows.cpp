/*
 * Implements InputFile with Windows file handles, turning UTF-8 names into UTF-16 for the system
 * calls. The constructor opens the name and sorts it into device or pipe, folder or regular file;
 * read() then goes on from the handle's position and readFileAt() names its own offset. Both take
 * a broken pipe or end-of-file error as the end of the input, not as a failure.
 */
#include "tool/input_file.h"

#include <windows.h>

#include "services/wide_text_windows.h"

namespace selfdoc {

namespace {

HANDLE handleOf(void* handle) { return static_cast<HANDLE>(handle); }

// Reads of a pipe that has lost its writer end; that is the end of the input.
bool isEnd(DWORD error) { return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF; }

}  // namespace

const char* const pathSeparators = "/\\:";

// Opening a file here never waits, so `mayWait` changes nothing.
InputFile::InputFile(const std::string& path, bool) {
  // Backup semantics open folders too, so that one can be told for what it is.
  const HANDLE file = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = windowsErrorText(GetLastError());
    return;
  }
  handle_ = file;
  open_ = true;
  BY_HANDLE_FILE_INFORMATION info{};
  // The type is asked first because only something on a disk can be a folder or have a size; pipes
  // and consoles keep size 0.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    kind_ = Kind::other;
  } else if (GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    kind_ = Kind::folder;
  } else {
    kind_ = Kind::regular;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size)) size_ = static_cast<uint64_t>(size.QuadPart);
  }
}

InputFile::~InputFile() {
  if (open_) CloseHandle(handleOf(handle_));
}

int64_t InputFile::read(char* data, std::size_t count) {
  DWORD got = 0;
  // ReadFile takes a 32-bit count, so one call reads at most 1 GiB. A larger request comes back
  // short, and the caller must call again for the rest.
  const DWORD want = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
  if (ReadFile(handleOf(handle_), data, want, &got, nullptr)) return got;
  const DWORD error = GetLastError();
  if (isEnd(error)) return 0;
  error_ = windowsErrorText(error);
  return -1;
}

bool InputFile::rewind() {
  if (SetFilePointerEx(handleOf(handle_), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return true;
  error_ = windowsErrorText(GetLastError());
  return false;
}

bool InputFile::readAt(uint64_t offset, void* buffer, std::size_t count) {
  return readFileAt(handle_, offset, buffer, count, error_);
}

bool readFileAt(void* handle, uint64_t offset, void* buffer, std::size_t count, std::string& error) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    OVERLAPPED at{};
    // The 64-bit offset is passed in two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
    // On a synchronous handle like InputFile's, such a read also moves the file position, so a
    // later read() goes on behind these bytes.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD want = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    if (!ReadFile(handleOf(handle), out, want, &got, &at)) {
      const DWORD failure = GetLastError();
      error = isEnd(failure) ? std::string() : windowsErrorText(failure);
      return false;
    }
    // A successful read of 0 bytes is the end of the file too; without this check the loop would
    // never finish.
    if (got == 0) {
      error.clear();
      return false;
    }
    out += got;
    offset += got;
    count -= got;
  }
  return true;
}

bool isRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wideFromUtf8(path).c_str());
  // Rules out missing names and folders before anything is opened.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  // A device name (NUL, CON, COM1) has attributes too; a file on a disk
  // opens as one.
  const HANDLE file = CreateFileW(wideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // NUL, for example, opens as a character device, not a disk file, and so gives false.
  const bool disk = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return disk;
}

}  // namespace selfdoc
