#include "tool/input_limits.h"

#include <algorithm>
#include <cstring>

#include "document/format.h"
#include "tool/options.h"

namespace selfdoc {

namespace {

// The bytes equal to `byte`, eight at a time: a byte of `word ^ pattern`
// is zero exactly where `word` holds it, the high bit of each zero byte is
// found without a carry into its neighbours, and one multiplication adds
// them up in the top byte.
std::size_t countByte(std::string_view text, char byte) {
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t ones = 0x0101010101010101ull;
  const uint64_t pattern = ones * static_cast<uint8_t>(byte);
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    const uint64_t v = word ^ pattern;
    const uint64_t zeros = ~(((v & low7) + low7) | v | low7);
    count += static_cast<std::size_t>(((zeros >> 7) * ones) >> 56);
  }
  for (; i < text.size(); ++i) count += text[i] == byte ? 1 : 0;
  return count;
}

// The first and the last LF or CR of `text`, or npos.
std::size_t firstLineEnd(std::string_view text) {
  const void* lf = std::memchr(text.data(), '\n', text.size());
  const std::size_t until = lf == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
  const void* cr = std::memchr(text.data(), '\r', until);
  if (cr != nullptr) return static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
  return lf == nullptr ? std::string_view::npos : until;
}

std::size_t lastLineEnd(std::string_view text) {
  const std::size_t lf = text.rfind('\n');
  const std::size_t from = lf == std::string_view::npos ? 0 : lf + 1;
  const std::size_t cr = text.substr(from).rfind('\r');
  return cr == std::string_view::npos ? lf : from + cr;
}

}  // namespace

void TextInputLimits::tooLarge(const std::string& why) const {
  throw ToolError(exitDataError, sourceName_ + ": input too large: " + why);
}

void TextInputLimits::checkSize(uint64_t size) {
  sizeKnown_ = true;
  if (size > maxTextBytes) {
    tooLarge("it is larger than 2 GiB, the most build reads (a document stores at most " +
             std::to_string(maxPageCount) + " pages of 65535 bytes, about 512 MiB); split the text");
  }
}

void TextInputLimits::check(std::string_view bytes) {
  // A stream's counts are judged at every multiple of the block size, so
  // that the outcome does not depend on how the input arrives.
  while (!bytes.empty()) {
    const std::size_t room = static_cast<std::size_t>(blockSize - read_ % blockSize);
    const std::string_view slice = bytes.substr(0, room);
    bytes.remove_prefix(slice.size());
    checkSlice(slice);
    if (read_ % blockSize == 0) checkCounts();
  }
}

void TextInputLimits::checkSlice(std::string_view slice) {
  read_ += slice.size();
  if (read_ > maxTextBytes) checkSize(read_);
  // A CR not followed by a LF ends a line of its own (old Mac texts); one at
  // the end of what has been seen is judged by the next byte.
  if (carriageReturnPending_) {
    carriageReturnPending_ = false;
    if (slice[0] != '\n') ++loneCarriageReturns_;
  }

  // Only a line that began before this slice can be too long: a slice is
  // shorter than the limit.
  if (!sizeKnown_) formFeeds_ += countByte(slice, '\f');
  const std::size_t first = firstLineEnd(slice);
  if (runLength_ + std::min(first, slice.size()) > maxTextLineBytes) {
    tooLarge("line " + std::to_string(1 + lineFeeds_ + loneCarriageReturns_) +
             " has no line end in 16 MiB, and a document line holds at most 255 encoded bytes "
             "(is it a text file?)");
  }
  if (first == std::string_view::npos) {
    runLength_ += slice.size();
    return;
  }
  runLength_ = slice.size() - lastLineEnd(slice) - 1;

  lineFeeds_ += countByte(slice, '\n');
  for (const char* p = slice.data(); (p = static_cast<const char*>(std::memchr(
                                          p, '\r', slice.size() - static_cast<std::size_t>(p - slice.data())))) != nullptr;
       ++p) {
    if (p + 1 == slice.data() + slice.size()) {
      carriageReturnPending_ = true;
    } else if (p[1] != '\n') {
      ++loneCarriageReturns_;
    }
  }
}

void TextInputLimits::checkCounts() const {
  // A file of known size is read whole (it is at most 2 GiB): the import
  // then says exactly how many pages it makes and what would do.
  if (sizeKnown_) return;
  if (formFeeds_ > static_cast<uint64_t>(maxPageCount)) {
    tooLarge("it has more than " + std::to_string(maxPageCount) +
             " form feeds, and each starts a page; a document holds at most " + std::to_string(maxPageCount) +
             " pages (split the text)");
  }
  // A line feed right after a form feed ends no line.
  const uint64_t capacity = static_cast<uint64_t>(maxPageCount) * static_cast<uint64_t>(linesPerPage_);
  const uint64_t lineEnds = lineFeeds_ + loneCarriageReturns_;
  if (lineEnds > formFeeds_ && lineEnds - formFeeds_ > capacity) {
    std::string advice = "split the text";
    if (linesPerPage_ < maxLinesPerPage) {
      advice = "--lines-per-page " + std::to_string(maxLinesPerPage) + " holds up to " +
               std::to_string(static_cast<uint64_t>(maxPageCount) * maxLinesPerPage) + " lines; or " + advice;
    }
    tooLarge("it has more than " + std::to_string(capacity) + " lines, and a document holds at most " +
             std::to_string(maxPageCount) + " pages of " + std::to_string(linesPerPage_) + " lines (" + advice +
             ")");
  }
}

}  // namespace selfdoc
