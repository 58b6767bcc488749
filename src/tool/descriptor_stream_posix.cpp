// The POSIX half of the descriptor streams: read(2) and write(2), waiting
// on a descriptor that another program left non-blocking.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "tool/descriptor_stream.h"

namespace selfdoc {

namespace {

// Thrown out of the input buffer; the stream catches it and sets badbit.
struct ReadFailed {};

// A descriptor left non-blocking by another program on the same pipe or
// terminal: wait until it is ready instead of failing.
bool waitReady(int fd, short events) {
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, -1) >= 0 || errno == EINTR;
}

}  // namespace

std::size_t DescriptorInput::readSome(char* data, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(fd_, data, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    if (errno == EAGAIN && waitReady(fd_, POLLIN)) continue;
    if (error_ == 0) error_ = errno;
    throw ReadFailed();
  }
}

bool DescriptorOutput::writeAll(const char* data, std::size_t count) {
  // After a failure nothing more is written: the output is broken anyway,
  // and the first reason is the one to report.
  if (error_ != 0) return false;
  while (count > 0) {
    const ssize_t put = ::write(fd_, data, count);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN && waitReady(fd_, POLLOUT)) continue;
    if (put <= 0) {
      error_ = put < 0 ? errno : EIO;
      return false;
    }
    data += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace selfdoc
