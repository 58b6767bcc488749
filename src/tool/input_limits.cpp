#include "tool/input_limits.h"

#include <cstring>

#include "document/format.h"
#include "tool/options.h"

namespace selfdoc {

namespace {

std::size_t countByte(std::string_view text, std::size_t from, char byte) {
  std::size_t count = 0;
  const char* p = text.data() + from;
  const char* end = text.data() + text.size();
  while (const void* hit = std::memchr(p, byte, static_cast<std::size_t>(end - p))) {
    ++count;
    p = static_cast<const char*>(hit) + 1;
  }
  return count;
}

// The number of the line that starts at `offset`; LF, CR LF and a lone CR
// each end one. Only for the message, so counted when needed.
std::size_t lineNumberAt(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
  }
  return line;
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

void TextInputLimits::checkLine(std::string_view all, std::size_t end) {
  if (end - lineStart_ <= maxTextLineBytes) return;
  // A text with lone CRs as line ends (old Mac files) has no LF at all.
  const char* base = all.data();
  while (const void* cr = std::memchr(base + lineStart_, '\r', end - lineStart_)) {
    const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
    if (at - lineStart_ > maxTextLineBytes) break;
    lineStart_ = at + 1;
  }
  if (end - lineStart_ <= maxTextLineBytes) return;
  tooLarge("line " + std::to_string(lineNumberAt(all, lineStart_)) +
           " has no line end in 16 MiB, and a document line holds at most 255 encoded bytes "
           "(is it a text file?)");
}

// A CR not followed by a LF ends a line of its own (old Mac texts). One at
// the end of what has been read is counted once the next byte is known.
void TextInputLimits::countLoneCarriageReturns(std::string_view all, std::size_t from) {
  if (carriageReturnPending_ && from < all.size()) {
    carriageReturnPending_ = false;
    if (all[from] != '\n') ++loneCarriageReturns_;
  }
  const char* base = all.data();
  for (std::size_t i = from; i < all.size();) {
    const void* cr = std::memchr(base + i, '\r', all.size() - i);
    if (cr == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
    if (at + 1 == all.size()) {
      carriageReturnPending_ = true;
    } else if (all[at + 1] != '\n') {
      ++loneCarriageReturns_;
    }
    i = at + 1;
  }
}

void TextInputLimits::checkRead(std::string_view all, std::size_t from) {
  if (all.size() > maxTextBytes) checkSize(all.size());
  const char* base = all.data();
  for (std::size_t i = from; i < all.size();) {
    const void* lf = std::memchr(base + i, '\n', all.size() - i);
    const std::size_t end = lf == nullptr ? all.size() : static_cast<std::size_t>(static_cast<const char*>(lf) - base);
    checkLine(all, end);
    if (lf == nullptr) break;
    ++lineFeeds_;
    lineStart_ = end + 1;
    i = end + 1;
  }
  // A file of known size is read whole (it is at most 2 GiB): the import
  // then says exactly how many pages it makes and what would do.
  if (sizeKnown_) return;
  formFeeds_ += countByte(all, from, '\f');
  countLoneCarriageReturns(all, from);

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
