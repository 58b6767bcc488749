#include "tool/file_io.h"

#include <algorithm>
#include <cstring>
#include <istream>

#include "tool/descriptor_stream.h"
#include "tool/input_file.h"
#include "tool/input_limits.h"
#include "tool/options.h"

namespace selfdoc {

namespace {

void readStream(std::istream& in, InputBytes& out, InputCheck* check) {
  constexpr std::size_t chunk = 1 << 16;
  while (in) {
    out.reserveMore(chunk);
    in.read(out.writableEnd(), static_cast<std::streamsize>(chunk));
    const auto got = static_cast<std::size_t>(in.gcount());
    out.grow(got);
    if (check != nullptr && got > 0) check->checkRead(out.view(), out.view().size() - got);
  }
  if (in.bad()) throw ToolError(exitIoError, "-: error reading standard input" + streamErrorSuffix(in));
}

}  // namespace

void InputBytes::reserveMore(std::size_t count) {
  if (capacity_ - size_ >= count) return;
  const std::size_t capacity = std::max(size_ + count, capacity_ * 2);
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

InputBytes readWholeInput(const std::string& path, std::istream& standardInput, InputCheck* check) {
  InputBytes out;
  if (path == "-") {
    readStream(standardInput, out, check);
    return out;
  }

  InputFile file(path);
  if (!file.isOpen()) throw ToolError(exitNoInput, path + ": cannot open: " + file.error());
  if (file.kind() == InputFile::Kind::folder) throw ToolError(exitNoInput, path + ": cannot open: it is a folder");
  const bool regular = file.kind() == InputFile::Kind::regular;
  if (check != nullptr && regular) check->checkSize(file.size());

  // One byte more than the size, so that a file that has not grown is
  // known to be read whole after one pass. It is read in slices, so that a
  // check can stop it early.
  constexpr std::size_t slice = 1 << 24;
  std::size_t want = regular ? static_cast<std::size_t>(file.size()) + 1 : 1 << 20;
  for (;;) {
    out.reserveMore(want);
    const int64_t got = file.read(out.writableEnd(), std::min(want, slice));
    if (got < 0) throw ToolError(exitIoError, path + ": error reading: " + file.error());
    if (got == 0) break;
    out.grow(static_cast<std::size_t>(got));
    if (check != nullptr) check->checkRead(out.view(), out.view().size() - static_cast<std::size_t>(got));
    want -= static_cast<std::size_t>(got);
    if (want == 0) want = 1 << 20;  // it grew while being read
  }
  return out;
}

}  // namespace selfdoc
