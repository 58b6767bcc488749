#include "tool/terminal_formatting.h"

#include <cstdint>
#include <cstring>

#include "tool/cp437_encoding.h"
#include "tool/unicode_library.h"

namespace selfdoc {

namespace {

constexpr uint8_t bel = 0x07;
constexpr uint8_t backspace = 0x08;
constexpr uint8_t esc = 0x1B;
constexpr uint8_t c1Csi = 0x9B;
constexpr uint8_t c1St = 0x9C;

bool within(uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; }

// The escape sequences and control strings of one line, by their grammar.
class SequenceReader {
 public:
  SequenceReader(std::string_view line, bool utf8)
      : s_(reinterpret_cast<const uint8_t*>(line.data())), n_(line.size()), utf8_(utf8) {}

  // U+0080-U+009F, which UTF-8 writes as C2 80 to C2 9F.
  bool c1At(std::size_t i) const { return utf8_ && s_[i] == 0xC2 && i + 1 < n_ && within(s_[i + 1], 0x80, 0x9F); }

  // The length of the sequence at `i` (an ESC or a C1 control), or 0 for an
  // ESC that starts none.
  std::size_t lengthAt(std::size_t i) const {
    if (s_[i] != esc) {
      const uint8_t c1 = s_[i + 1];
      if (c1 == c1Csi) return controlSequenceEnd(i + 2) - i;
      if (opensString(static_cast<uint8_t>(c1 - 0x40))) return stringEnd(i + 2) - i;
      return 2;
    }
    if (i + 1 >= n_ || !within(s_[i + 1], 0x20, 0x7E)) return 0;
    const uint8_t next = s_[i + 1];
    if (next == '[') return controlSequenceEnd(i + 2) - i;
    if (opensString(next)) return stringEnd(i + 2) - i;
    std::size_t j = i + 1;
    while (j < n_ && within(s_[j], 0x20, 0x2F)) ++j;
    if (j < n_ && within(s_[j], 0x30, 0x7E)) ++j;
    return j - i;
  }

 private:
  // OSC, DCS, SOS, PM and APC, by their 7-bit final bytes.
  static bool opensString(uint8_t b) { return b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_'; }

  std::size_t controlSequenceEnd(std::size_t j) const {
    while (j < n_ && within(s_[j], 0x30, 0x3F)) ++j;
    while (j < n_ && within(s_[j], 0x20, 0x2F)) ++j;
    if (j < n_ && within(s_[j], 0x40, 0x7E)) ++j;
    return j;
  }

  // The end of a control string's text and its terminator, which is not
  // consumed when it starts a sequence of its own.
  std::size_t stringEnd(std::size_t j) const {
    while (j < n_) {
      const uint8_t b = s_[j];
      if (b == bel) return j + 1;
      if (b == esc) return j + 1 < n_ && s_[j + 1] == '\\' ? j + 2 : j;
      if (c1At(j)) return s_[j + 1] == c1St ? j + 2 : j;
      if (within(b, 0x08, 0x0D) || within(b, 0x20, 0x7E)) {
        ++j;
        continue;
      }
      if (utf8_ && b >= 0x80) {
        const Utf8Char c = decodeUtf8(s_ + j, n_ - j);
        if (c.length > 0 && c.codePoint >= 0xA0) {
          j += c.length;
          continue;
        }
      }
      return j;
    }
    return j;
  }

  const uint8_t* s_;
  std::size_t n_;
  bool utf8_;
};

// What a character counts for when struck over another: a blank never
// replaces what is there, an underscore (the underline) only a blank.
int strikeWeight(char32_t c) {
  if (c == ' ' || c == '\t') return 0;
  if (c == '_') return 1;
  return 2;
}

}  // namespace

const CleanedLine& TerminalLineCleaner::clean(std::string_view line, bool utf8) {
  result_.pieces.clear();
  result_.removedSequences = 0;
  result_.overstrikes = 0;
  cells_.clear();
  const auto* s = reinterpret_cast<const uint8_t*>(line.data());
  const std::size_t n = line.size();
  const SequenceReader sequences(line, utf8);

  std::size_t cursor = 0;    // the cell the next character goes to
  std::size_t lastEnd = static_cast<std::size_t>(-1);  // where the last character ended
  std::size_t lastCell = 0;  // its cell, when it stood
  bool lastStood = false;
  for (std::size_t i = 0; i < n;) {
    if (s[i] == esc || sequences.c1At(i)) {
      const std::size_t length = sequences.lengthAt(i);
      if (length > 0) {
        ++result_.removedSequences;
        i += length;
        continue;
      }
    }
    if (s[i] == backspace) {
      if (cursor > 0) --cursor;
      lastStood = false;
      ++i;
      continue;
    }
    Utf8Char c{s[i], 1};
    if (utf8 && s[i] >= 0x80) {
      c = decodeUtf8(s + i, n - i);
      if (c.length == 0) c = {0xFFFD, 1};
    }
    const std::size_t end = i + c.length;
    const bool mark = c.codePoint >= 0x300 && isCombiningMark(c.codePoint);
    if (mark && lastEnd == i) {
      // A mark goes with its character: it stands or falls with it.
      if (lastStood) cells_[lastCell].end = end;
    } else if (mark && cursor < cells_.size()) {
      // Struck over a character, away from its own: it has no place.
    } else if (cursor < cells_.size()) {
      ++result_.overstrikes;
      Cell& there = cells_[cursor];
      lastStood = strikeWeight(c.codePoint) >= strikeWeight(there.character);
      if (lastStood) there = {i, end, c.codePoint};
      lastCell = cursor++;
    } else {
      cells_.push_back({i, end, c.codePoint});
      lastStood = true;
      lastCell = cursor++;
    }
    lastEnd = end;
    i = end;
  }

  for (const Cell& cell : cells_) {
    if (!result_.pieces.empty() && result_.pieces.back().end == cell.begin) {
      result_.pieces.back().end = cell.end;
    } else {
      result_.pieces.push_back({cell.begin, cell.end});
    }
  }
  return result_;
}

bool hasTerminalFormatting(std::string_view line, bool utf8) {
  if (std::memchr(line.data(), esc, line.size()) != nullptr ||
      std::memchr(line.data(), backspace, line.size()) != nullptr) {
    return true;
  }
  if (!utf8) return false;
  const SequenceReader sequences(line, utf8);
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (sequences.c1At(i)) return true;
  }
  return false;
}

}  // namespace selfdoc
