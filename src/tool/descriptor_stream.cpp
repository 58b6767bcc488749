/*
 * Buffers a descriptor's bytes for the standard streams, while the platform's readSome and
 * writeAll do the transfers and record the first error. Input refills the buffer when it runs
 * empty; output empties it when it is full, synced or destroyed. Transfers too large for the
 * buffer go around it, after the buffered bytes so that the order holds.
 */
#include "tool/descriptor_stream.h"

#include <algorithm>
#include <cstring>

namespace selfdoc {

// Three equal pointers make an empty get area, so the first read goes to underflow.
DescriptorInput::DescriptorInput(int fd) : DescriptorBuffer(fd) { setg(buffer_.data(), buffer_.data(), buffer_.data()); }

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

bool DescriptorOutput::flushBuffer() {
  const bool ok = writeAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // The buffer is emptied even after a failure; error_ is set by then, and writeAll refuses
  // whatever follows.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (!flushBuffer()) return traits_type::eof();
  // Called with eof, overflow is only a request to flush; not_eof turns that into a value that
  // does not read as failure.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorOutput::xsputn(const char* data, std::streamsize count) {
  const auto n = static_cast<std::size_t>(count);
  // Data that exactly fills the free space still fits; the flush then waits for the next
  // character.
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
