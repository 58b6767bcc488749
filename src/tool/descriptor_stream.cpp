#include "tool/descriptor_stream.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

DescriptorInput::DescriptorInput(int fd) : DescriptorBuffer(fd) { setg(buffer_.data(), buffer_.data(), buffer_.data()); }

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

DescriptorInput::int_type DescriptorInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::size_t got = readSome(buffer_.data(), buffer_.size());
  setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
  return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

// Large reads go straight into the caller's memory.
std::streamsize DescriptorInput::xsgetn(char* data, std::streamsize count) {
  std::streamsize done = 0;
  const std::streamsize buffered = std::min<std::streamsize>(count, egptr() - gptr());
  if (buffered > 0) {
    std::memcpy(data, gptr(), static_cast<std::size_t>(buffered));
    gbump(static_cast<int>(buffered));
    done = buffered;
  }
  while (done < count) {
    const std::size_t got = readSome(data + done, static_cast<std::size_t>(count - done));
    if (got == 0) break;
    done += static_cast<std::streamsize>(got);
  }
  return done;
}

DescriptorOutput::DescriptorOutput(int fd) : DescriptorBuffer(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorOutput::~DescriptorOutput() { flushBuffer(); }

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

bool DescriptorOutput::flushBuffer() {
  const bool ok = writeAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (!flushBuffer()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorOutput::xsputn(const char* data, std::streamsize count) {
  const auto n = static_cast<std::size_t>(count);
  if (n <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, n);
    pbump(static_cast<int>(count));
    return count;
  }
  if (!flushBuffer() || !writeAll(data, n)) return 0;
  return count;
}

int DescriptorOutput::sync() { return flushBuffer() ? 0 : -1; }

std::string streamErrorSuffix(const std::ios& stream) {
  const auto* buffer = dynamic_cast<const DescriptorBuffer*>(stream.rdbuf());
  if (buffer == nullptr || buffer->error() == 0) return std::string();
  return std::string(": ") + std::strerror(buffer->error());
}

}  // namespace selfdoc
