// Limits on the text `build` reads, checked while it is read: an input that
// cannot make a document is refused as soon as that is certain (`selfdoc
// build /dev/zero` stops after 16 MiB, `yes | selfdoc build -` after some
// 491,400 lines). The limits, described for users in doc/tool.md:
//
// - more form feeds than a document has pages (8190): each starts a page;
// - more lines than 8190 pages of --lines-per-page hold: every line end
//   (LF, CR LF, a lone CR) ends a line, but for one right after a form feed;
// - a line with no line end in 16 MiB, far more than a document line holds
//   (255 encoded bytes) and than wrapping is meant for;
// - more than 2 GiB in all, four times what a document stores at most (8190
//   records of 65,535 bytes, about 512 MiB).
//
// The first two are exact, the last two generous: a text they refuse would
// have to be mostly blanks that the import drops. The first two are for
// streams (standard input, a pipe, a device), and are judged after every
// 64 KiB of the stream and at its end; for a regular file of at most 2 GiB
// the import says exactly how many pages it makes, and what would do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace selfdoc {

constexpr uint64_t maxTextBytes = uint64_t{1} << 31;
constexpr std::size_t maxTextLineBytes = std::size_t{1} << 24;

// Sees every byte of the input once, in order. Throws
// ToolError(exitDataError) with "NAME: input too large: ...".
class TextInputLimits {
 public:
  TextInputLimits(std::string sourceName, int linesPerPage)
      : sourceName_(std::move(sourceName)), linesPerPage_(linesPerPage) {}
  // The size of a regular file, before it is read.
  void checkSize(uint64_t size);
  // The next bytes of the input.
  void check(std::string_view bytes);
  // The input has ended.
  void finish() { checkCounts(); }

 private:
  static constexpr uint64_t blockSize = 1 << 16;

  [[noreturn]] void tooLarge(const std::string& why) const;
  void checkSlice(std::string_view slice);
  void checkCounts() const;

  std::string sourceName_;
  int linesPerPage_;
  uint64_t read_ = 0;  // bytes seen
  uint64_t lineFeeds_ = 0;
  uint64_t formFeeds_ = 0;
  uint64_t loneCarriageReturns_ = 0;
  bool carriageReturnPending_ = false;  // the last byte seen is a CR
  uint64_t runLength_ = 0;  // bytes since the last LF or CR
  bool sizeKnown_ = false;  // a regular file, not a stream
};

}  // namespace selfdoc
