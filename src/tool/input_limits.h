// Limits on the text `build` reads, checked while it is read: an input that
// cannot make a document is refused as soon as that is certain, before it
// fills the memory (`selfdoc build /dev/zero` stops after 16 MiB, `yes |
// selfdoc build -` after some 491,400 lines). The limits, described for
// users in doc/tool.md:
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
// streams (standard input, a pipe, a device): a regular file of at most
// 2 GiB is read whole, and the import says how many pages it would make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace selfdoc {

// Watches an input while readWholeInput reads it; throws to stop the read.
class InputCheck {
 public:
  virtual ~InputCheck() = default;
  // The size of a regular file, before it is read.
  virtual void checkSize(uint64_t size) = 0;
  // After each part: `all` is what was read so far, its bytes from `from` on
  // are new.
  virtual void checkRead(std::string_view all, std::size_t from) = 0;
};

constexpr uint64_t maxTextBytes = uint64_t{1} << 31;
constexpr std::size_t maxTextLineBytes = std::size_t{1} << 24;

// Throws ToolError(exitDataError) with "NAME: input too large: ...".
class TextInputLimits : public InputCheck {
 public:
  TextInputLimits(std::string sourceName, int linesPerPage)
      : sourceName_(std::move(sourceName)), linesPerPage_(linesPerPage) {}
  void checkSize(uint64_t size) override;
  void checkRead(std::string_view all, std::size_t from) override;

 private:
  [[noreturn]] void tooLarge(const std::string& why) const;
  // The part of the current line up to `end` must stay within the limit.
  void checkLine(std::string_view all, std::size_t end);
  void countLoneCarriageReturns(std::string_view all, std::size_t from);

  std::string sourceName_;
  int linesPerPage_;
  uint64_t lineFeeds_ = 0;
  uint64_t formFeeds_ = 0;
  uint64_t loneCarriageReturns_ = 0;
  bool carriageReturnPending_ = false;  // the last byte read is a CR
  std::size_t lineStart_ = 0;  // where the current line starts
  bool sizeKnown_ = false;     // a regular file, not a stream
};

}  // namespace selfdoc
