// The Windows half of the descriptor streams: ReadFile and WriteFile on the
// handle behind the C run-time's descriptor, so that no text-mode
// translation touches the bytes. A console gets them as UTF-8, which the
// tool's entry point set as the console's output code page.
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "tool/descriptor_stream.h"

namespace selfdoc {

namespace {

// Thrown out of the input buffer; the stream catches it and sets badbit.
struct ReadFailed {};

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The C library's number for a system error, for strerror.
int errnoFor(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

constexpr DWORD largest = 1u << 30;

}  // namespace

std::size_t DescriptorInput::readSome(char* data, std::size_t count) {
  const HANDLE handle = handleOf(fd_);
  DWORD got = 0;
  if (handle != INVALID_HANDLE_VALUE &&
      ReadFile(handle, data, count > largest ? largest : static_cast<DWORD>(count), &got, nullptr)) {
    return got;
  }
  const DWORD error = handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : GetLastError();
  // A pipe whose writer is gone has simply ended.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  if (error_ == 0) error_ = errnoFor(error);
  throw ReadFailed();
}

bool DescriptorOutput::writeAll(const char* data, std::size_t count) {
  // After a failure nothing more is written: the output is broken anyway,
  // and the first reason is the one to report.
  if (error_ != 0) return false;
  const HANDLE handle = handleOf(fd_);
  while (count > 0) {
    DWORD put = 0;
    if (handle == INVALID_HANDLE_VALUE ||
        !WriteFile(handle, data, count > largest ? largest : static_cast<DWORD>(count), &put, nullptr) || put == 0) {
      error_ = handle == INVALID_HANDLE_VALUE ? EBADF : put == 0 && GetLastError() == 0 ? EIO : errnoFor(GetLastError());
      return false;
    }
    data += put;
    count -= put;
  }
  return true;
}

}  // namespace selfdoc
