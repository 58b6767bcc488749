// ReferenceDocument: a second, deliberately plain reading of a document file
// straight from its bytes, against which the fuzz targets compare what the
// viewer's reader produces. It borrows only the record types of
// src/document, none of its code: the trailer fields are picked out at
// their offsets, the line codes decoded one by one,
// and a page record is read the way the loader is meant to read it (filled
// with spaces first, so that a record cut off by the end of the file reads
// as spaces). Also the shortest encoded length of a line, found by trying
// every code at every place. Slow and obvious on purpose.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "document/format.h"

namespace selfdoc::fuzz {

class ReferenceDocument {
 public:
  static constexpr std::size_t trailerBytes = 112;
  static constexpr int32_t largestPageCount = 8190;
  static constexpr int32_t largestLinesPerPage = 510;
  static constexpr std::size_t separatorLength = 108;

  explicit ReferenceDocument(std::string_view file) : file_(file) {
    if (file_.size() < trailerBytes) return;
    const std::size_t t = file_.size() - trailerBytes;
    trailer_.magic = u16(t + 0x00);
    std::memcpy(trailer_.exeFileName, file_.data() + t + 0x02, 12);
    std::memcpy(trailer_.title, file_.data() + t + 0x0E, 35);
    std::memcpy(trailer_.backgroundText, file_.data() + t + 0x31, 35);
    trailer_.indexPosition = u32(t + 0x54);
    trailer_.pageCount = static_cast<int16_t>(u16(t + 0x58));
    trailer_.linesPerPage = static_cast<int16_t>(u16(t + 0x5A));
    trailer_.reserved1 = u16(t + 0x5C);
    trailer_.printMargin = static_cast<int16_t>(u16(t + 0x5E));
    trailer_.monoAttribute = u16(t + 0x60);
    trailer_.colourAttribute = u16(t + 0x62);
    trailer_.reserved2 = u16(t + 0x64);
    trailer_.patternAttribute = u16(t + 0x66);
    trailer_.startInPager = static_cast<int16_t>(u16(t + 0x68));
    trailer_.printAllowed = static_cast<int16_t>(u16(t + 0x6A));
    trailer_.residentAllowed = static_cast<int16_t>(u16(t + 0x6C));
    trailer_.pageSeparators = static_cast<int16_t>(u16(t + 0x6E));

    opens_ = trailer_.magic == 0xFFEE && trailer_.pageCount >= 1 && trailer_.pageCount <= largestPageCount &&
             trailer_.linesPerPage >= 1 && trailer_.linesPerPage <= largestLinesPerPage;
    if (!opens_) return;

    const uint64_t first = trailer_.indexPosition;
    const uint64_t indexEnd = first - 1 + uint64_t{8} * static_cast<uint64_t>(trailer_.pageCount);
    indexReadable_ = first >= 1 && first <= 0x7FFFFFFFu && indexEnd <= file_.size();
    if (!indexReadable_) return;
    entries_.assign(static_cast<std::size_t>(trailer_.pageCount) + 1, PageIndexEntry{});
    for (int32_t k = 1; k <= trailer_.pageCount; ++k) {
      const std::size_t at = static_cast<std::size_t>(first - 1) + static_cast<std::size_t>(k - 1) * 8;
      PageIndexEntry& e = entries_[static_cast<std::size_t>(k)];
      e.position = u32(at);
      e.byteLength = u16(at + 4);
      e.lineCount = static_cast<int16_t>(u16(at + 6));
    }
  }

  // The trailer passes the reader's checks.
  bool opens() const { return opens_; }
  // ... and the whole index lies inside the file.
  bool indexReadable() const { return opens_ && indexReadable_; }
  const DocumentTrailer& trailer() const { return trailer_; }
  int32_t pageCount() const { return trailer_.pageCount; }
  int32_t linesPerPage() const { return trailer_.linesPerPage; }

  PageIndexEntry entry(int32_t k) const {
    if (k < 0 || static_cast<std::size_t>(k) >= entries_.size()) return PageIndexEntry{};
    return entries_[static_cast<std::size_t>(k)];
  }

  std::string separator() const {
    return trailer_.pageSeparators != 0 ? std::string(separatorLength, '=') : std::string();
  }

  // The page's record as the loader holds it: byteLength bytes, spaces
  // wherever the file gives none.
  std::string record(int32_t page) const {
    const PageIndexEntry e = entry(page);
    std::string bytes(e.byteLength, ' ');
    if (e.position >= 1 && e.position <= 0x7FFFFFFFu) {
      const std::size_t from = e.position - 1;
      for (std::size_t i = 0; i < bytes.size() && from + i < file_.size(); ++i) bytes[i] = file_[from + i];
    }
    return bytes;
  }

  // The encoded form of each of the page's first L lines as the loader cuts
  // them out of the record (empty for a missing line).
  std::vector<std::string> encodedLines(int32_t page) const {
    const std::string r = record(page);
    const PageIndexEntry e = entry(page);
    const std::size_t stored = e.lineCount < 0 ? 0 : static_cast<std::size_t>(e.lineCount);
    const std::size_t lengths = stored < r.size() ? stored : r.size();
    std::vector<std::string> lines;
    std::size_t text = stored;
    for (std::size_t k = 0; k < static_cast<std::size_t>(linesPerPage()); ++k) {
      if (k >= lengths) {
        lines.emplace_back();
        continue;
      }
      const std::size_t length = static_cast<unsigned char>(r[k]);
      std::string line;
      for (std::size_t i = 0; i < length && text + i < r.size(); ++i) line += r[text + i];
      lines.push_back(line);
      text += length;
    }
    return lines;
  }

  // The page's L lines, decoded.
  std::vector<std::string> pageLines(int32_t page) const {
    std::vector<std::string> lines = encodedLines(page);
    for (std::string& line : lines) line = decode(line);
    return lines;
  }

  // The line codes, one by one. A code whose operands the line does not
  // hold, and a run of no characters, produce nothing.
  static std::string decode(std::string_view encoded) {
    std::string out;
    std::size_t i = 0;
    const std::size_t n = encoded.size();
    while (i < n) {
      const auto b = static_cast<unsigned char>(encoded[i]);
      ++i;
      if (b <= 0x7F) {
        out += static_cast<char>(b);
      } else if (b <= 0xFB) {
        out += ' ';
        out += static_cast<char>(b - 0x80);
      } else if (b == 0xFC) {
        if (i >= n) break;
        out += encoded[i];
        ++i;
      } else if (b == 0xFF) {
        if (i >= n) break;
        const auto count = static_cast<unsigned char>(encoded[i]);
        ++i;
        out.append(count, ' ');
      } else {
        if (i + 1 >= n) break;
        const auto count = static_cast<unsigned char>(encoded[i]);
        const char c = encoded[i + 1];
        i += 2;
        out.append(count, c);
      }
    }
    return out;
  }

 private:
  uint16_t u16(std::size_t at) const { return static_cast<uint16_t>(byte(at) | (byte(at + 1) << 8)); }
  uint32_t u32(std::size_t at) const {
    return static_cast<uint32_t>(byte(at)) | (static_cast<uint32_t>(byte(at + 1)) << 8) |
           (static_cast<uint32_t>(byte(at + 2)) << 16) | (static_cast<uint32_t>(byte(at + 3)) << 24);
  }
  unsigned byte(std::size_t at) const { return static_cast<unsigned char>(file_[at]); }

  std::string_view file_;
  DocumentTrailer trailer_{};
  bool opens_ = false;
  bool indexReadable_ = false;
  std::vector<PageIndexEntry> entries_;
};

// The fewest bytes the line codes can store `line` in: single characters
// (1 byte below 0x80, else 2), a space and a character up to 0x7B in one
// byte, runs of up to 255 equal characters in 3 bytes, of spaces in 2.
// Quadratic in the length of runs; callers keep lines short.
inline std::size_t shortestEncodedLength(std::string_view line) {
  const std::size_t n = line.size();
  std::vector<std::size_t> best(n + 1, 0);
  std::vector<std::size_t> run(n + 1, 0);
  for (std::size_t i = n; i-- > 0;) {
    run[i] = i + 1 < n && line[i + 1] == line[i] ? run[i + 1] + 1 : 1;
    const auto c = static_cast<unsigned char>(line[i]);
    std::size_t b = (c < 0x80 ? 1 : 2) + best[i + 1];
    if (c == ' ' && i + 1 < n && static_cast<unsigned char>(line[i + 1]) <= 0x7B)
      b = std::min(b, 1 + best[i + 2]);
    const std::size_t longest = std::min<std::size_t>(run[i], 255);
    for (std::size_t k = 2; k <= longest; ++k) b = std::min(b, (c == ' ' ? 2 : 3) + best[i + k]);
    best[i] = b;
  }
  return best[0];
}

inline bool sameTrailer(const DocumentTrailer& a, const DocumentTrailer& b) {
  return a.magic == b.magic && std::memcmp(a.exeFileName, b.exeFileName, sizeof a.exeFileName) == 0 &&
         std::memcmp(a.title, b.title, sizeof a.title) == 0 &&
         std::memcmp(a.backgroundText, b.backgroundText, sizeof a.backgroundText) == 0 &&
         a.indexPosition == b.indexPosition && a.pageCount == b.pageCount && a.linesPerPage == b.linesPerPage &&
         a.reserved1 == b.reserved1 && a.printMargin == b.printMargin && a.monoAttribute == b.monoAttribute &&
         a.colourAttribute == b.colourAttribute && a.reserved2 == b.reserved2 &&
         a.patternAttribute == b.patternAttribute && a.startInPager == b.startInPager &&
         a.printAllowed == b.printAllowed && a.residentAllowed == b.residentAllowed &&
         a.pageSeparators == b.pageSeparators;
}

inline bool sameEntry(const PageIndexEntry& a, const PageIndexEntry& b) {
  return a.position == b.position && a.byteLength == b.byteLength && a.lineCount == b.lineCount;
}

}  // namespace selfdoc::fuzz
