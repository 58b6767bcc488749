// Standard input and output of the tool as streams over their descriptors
// that remember why a read or write failed, so that the message can say it
// ("error writing standard output: No space left on device"); the standard
// library's streams only say that something failed.
#pragma once

#include <array>
#include <ios>
#include <streambuf>
#include <string>

namespace selfdoc {

class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) {}
  // The errno of the first failed read or write, 0 while none failed.
  int error() const { return error_; }

 protected:
  int fd_;
  int error_ = 0;
  std::array<char, 1 << 16> buffer_{};
};

class DescriptorInput : public DescriptorBuffer {
 public:
  explicit DescriptorInput(int fd);

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* data, std::streamsize count) override;

 private:
  // Bytes read into `data`, 0 at the end; a failed read throws, which the
  // stream turns into badbit.
  std::size_t readSome(char* data, std::size_t count);
};

class DescriptorOutput : public DescriptorBuffer {
 public:
  explicit DescriptorOutput(int fd);
  ~DescriptorOutput() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  bool writeAll(const char* data, std::size_t count);
  bool flushBuffer();
};

// ": REASON" when the stream runs on a DescriptorBuffer that saw a failure,
// else "": for the end of an error message.
std::string streamErrorSuffix(const std::ios& stream);

}  // namespace selfdoc
