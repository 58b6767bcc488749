/*
 * Reads an input whole into one growing buffer and writes an output through AtomicFile. Both read
 * loops reserve room, read straight into the spare end, then grow by the count that arrived.
 * Failures surface as ToolErrors.
 */
#include "tool/file_io.h"

#include <algorithm>
#include <cstring>
#include <istream>

#include "tool/descriptor_stream.h"
#include "tool/input_file.h"
#include "tool/options.h"

namespace selfdoc {

namespace {

void readStream(std::istream& in, InputBytes& out) {
  constexpr std::size_t chunk = 1 << 16;
  while (in) {
    out.reserveMore(chunk);
    in.read(out.writableEnd(), static_cast<std::streamsize>(chunk));
    // The last, short read sets the fail bit too, but gcount still tells how many bytes came, so
    // they are kept before the loop ends.
    out.grow(static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw ToolError(exitIoError, "-: error reading standard input" + streamErrorSuffix(in));
}

}  // namespace

void InputBytes::reserveMore(std::size_t count) {
  if (capacity_ - size_ >= count) return;
  // At least doubling keeps repeated copying cheap: a full 65536-byte buffer asked for 65536 more
  // becomes 131072, then 262144.
  const std::size_t capacity = std::max(size_ + count, capacity_ * 2);
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void InputBytes::append(std::string_view bytes) {
  reserveMore(bytes.size());
  // An empty view may hold a null pointer, which memcpy must not get.
  if (!bytes.empty()) std::memcpy(writableEnd(), bytes.data(), bytes.size());
  grow(bytes.size());
}

InputBytes readWholeInput(const std::string& path, std::istream& standardInput) {
  InputBytes out;
  if (path == "-") {
    readStream(standardInput, out);
    return out;
  }

  InputFile file(path);
  if (!file.isOpen()) throw ToolError(exitNoInput, path + ": cannot open: " + file.error());
  if (file.kind() == InputFile::Kind::folder) throw ToolError(exitNoInput, path + ": cannot open: it is a folder");

  // One byte more than the size, so that a file that has not grown is
  // known to be read whole after one pass.
  std::size_t want = file.kind() == InputFile::Kind::regular ? static_cast<std::size_t>(file.size()) + 1 : 1 << 20;
  for (;;) {
    out.reserveMore(want);
    const int64_t got = file.read(out.writableEnd(), want);
    if (got < 0) throw ToolError(exitIoError, path + ": error reading: " + file.error());
    if (got == 0) break;
    out.grow(static_cast<std::size_t>(got));
    // A steady 10-byte file asks for 11, gets 10, then asks for 1 and gets 0, all without
    // reallocating.
    want -= static_cast<std::size_t>(got);
    if (want == 0) want = 1 << 20;  // it grew while being read
  }
  return out;
}

bool AtomicFile::fail(int code, const std::string& message) {
  // Zero means no failure yet, so `code` must be nonzero.
  if (failureCode_ == 0) {
    failureCode_ = code;
    failure_ = message;
  }
  return false;
}

void writeFileAtomically(const std::string& path, const std::vector<std::string_view>& parts,
                         mode_t mode) {
  AtomicFile file(path);
  for (std::string_view part : parts) {
    // The reason is not lost: commit throws the kept failure before it touches the target.
    if (!file.write(part)) break;
  }
  file.commit(mode);
}

}  // namespace selfdoc
