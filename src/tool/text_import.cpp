#include "tool/text_import.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "document/format.h"
#include "tool/cp437_encoding.h"
#include "tool/options.h"
#include "tool/terminal_formatting.h"
#include "tool/transliteration.h"

namespace selfdoc {

namespace {

constexpr std::size_t maxEncodedLine = 255;
// Every character takes at most 2 bytes, so a line this short always fits
// and needs no trial encoding.
constexpr std::size_t alwaysFits = maxEncodedLine / 2;
// The most characters 255 bytes can produce are 127 runs of 255 spaces (2
// bytes each) and one space-and-character code: a longer line cannot fit,
// whatever it holds, and is not worth a trial encoding.
constexpr std::size_t neverFits = 127 * 255 + 2 + 1;
constexpr int tabWidth = 8;
constexpr uint8_t backspace = 0x08;
constexpr uint8_t escape = 0x1B;

// The parts of a text end at line ends, so that no line, tab stop or page
// break spans two.
constexpr std::size_t maxParts = 8;

std::string hexCodePoint(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

std::string hexByte(uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

// What the main loop must stop for: the four formatting characters, the
// bytes that start terminal formatting when it is to be taken out and, in
// UTF-8, every byte of a multi-byte sequence. Everything else is copied.
std::array<bool, 256> stopTable(bool utf8, bool formatting) {
  std::array<bool, 256> stop{};
  stop['\n'] = stop['\r'] = stop['\t'] = stop['\f'] = true;
  stop[escape] = stop[backspace] = formatting;
  if (utf8) {
    for (std::size_t b = 0x80; b < 256; ++b) stop[b] = true;
  }
  return stop;
}

bool endsSegment(uint8_t b) { return b == '\n' || b == '\r' || b == '\f'; }

// The whole text, as every part sees it: for the places in messages.
struct Text {
  std::string_view input;
  const uint8_t* bytes;
  std::size_t start;  // after the byte-order mark
  bool utf8;

  std::size_t afterLineEnd(std::size_t i) const {
    if (bytes[i] == '\r' && i + 1 < input.size() && bytes[i + 1] == '\n') return i + 2;
    return i + 1;
  }

  // The number of the input line that holds byte `offset`. Errors are rare,
  // so it is counted afresh instead of on every line end.
  std::size_t lineNumberAt(std::size_t offset) const {
    std::size_t line = 1;
    for (std::size_t i = start; i < offset;) {
      if (bytes[i] == '\n' || bytes[i] == '\r') {
        i = afterLineEnd(i);
        if (i <= offset) ++line;
      } else {
        ++i;
      }
    }
    return line;
  }

  // The 1-based column of byte `offset`: characters from its line's start.
  std::size_t columnAt(std::size_t offset) const {
    std::size_t begin = offset;
    while (begin > start && bytes[begin - 1] != '\n' && bytes[begin - 1] != '\r') --begin;
    std::size_t column = 1;
    for (std::size_t i = begin; i < offset; ++i) {
      if (!utf8 || (bytes[i] & 0xC0) != 0x80) ++column;
    }
    return column;
  }
};

// One part of the text, imported by itself: its lines and where form feeds
// end pages. Pages are made when the parts are joined. The lines are kept in
// the storage, or, for a chunk, encoded into it one by one, so that the
// storage holds only the line being made.
struct Part {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string storage;
  std::vector<std::size_t> lineEnds;  // line n of the part ends at lineEnds[n] in storage
  ImportedChunk* chunk = nullptr;     // where the lines are encoded instead
  std::size_t lineCount = 0;
  std::vector<std::size_t> breaks;    // a form feed after this many of the part's lines
  ImportCounts counts;
  bool notUtf8 = false;  // a guess of UTF-8 proved wrong here
  bool failed = false;   // the text cannot become a document: failure says why
  std::size_t errorOffset = 0;
  ImportFailure failure;
};

// Thrown inside a part's import to end it at its first error.
struct PartFailed {};

class PartImporter {
 public:
  PartImporter(const Text& text, const ImportOptions& options, bool guessing, Part& part)
      : text_(text),
        bytes_(text.bytes),
        options_(options),
        guessing_(guessing),
        part_(part),
        stop_(stopTable(text.utf8, options.removeControls)),
        plainStop_(stopTable(text.utf8, false)) {
    if (part.chunk == nullptr) {
      const std::size_t size = part.end - part.begin;
      part.storage.reserve(size + size / 16 + 64);
      part.lineEnds.reserve(size / 32 + 16);
    }
  }

  void run() {
    try {
      importPart();
    } catch (const PartFailed&) {
      part_.failed = true;
    }
  }

 private:
  class NotUtf8 {};

  void importPart() {
    const std::size_t n = part_.end;
    std::size_t i = part_.begin;
    lineStart_ = i;
    startSegment(i);
    while (i < n) {
      i = importCharacters(i, n, options_.removeControls);
      if (part_.notUtf8) return;
      if (i >= n) break;
      if (bytes_[i] == '\f') {
        if (lineLength() > 0) endLine();
        part_.breaks.push_back(part_.lineCount);
        ++i;
        // "text\f\n" is a page break, not a page break and an empty line.
        if (i < n && (bytes_[i] == '\n' || bytes_[i] == '\r')) {
          i = afterLineEnd(i);
          lineStart_ = i;
        }
      } else {
        endLine();
        i = afterLineEnd(i);
        lineStart_ = i;
      }
      startSegment(i);
    }
    if (lineLength() > 0) endLine();
  }

  // Imports the characters from `i` up to `end` or the next line end or form
  // feed, and returns where it stopped. When `clean` and terminal
  // formatting turns up, the whole segment (the text since the last line end
  // or form feed) is imported again without it.
  std::size_t importCharacters(std::size_t i, std::size_t end, bool clean) {
    const std::array<bool, 256>& stop = clean ? stop_ : plainStop_;
    std::string& out = part_.storage;
    while (i < end) {
      const std::size_t j = plainRunEnd(i, end, stop);
      if (j > i) {
        out.append(text_.input.data() + i, j - i);
        i = j;
        if (i >= end) break;
      }
      switch (bytes_[i]) {
        case '\n':
        case '\r':
        case '\f':
          return i;
        case '\t':
          out.append(static_cast<std::size_t>(tabWidth) - lineLength() % tabWidth, ' ');
          ++i;
          break;
        case escape:
        case backspace:
          return importCleanSegment();
        default:
          i = takeUtf8(i, end, clean);
          if (part_.notUtf8) return part_.end;
          break;
      }
    }
    return i;
  }

  // A segment starts after a line end or a form feed, with the line empty.
  void startSegment(std::size_t i) {
    segmentStart_ = i;
    segmentReplaced_ = part_.counts.replacedCharacters;
    segmentTransliterated_ = part_.counts.transliteratedCharacters;
    transliterator_.reset();
  }

  std::size_t segmentEnd() const {
    std::size_t end = segmentStart_;
    while (end < part_.end && !endsSegment(bytes_[end])) ++end;
    return end;
  }

  // The segment once more, from its start, as the pieces that remain when
  // its terminal formatting is taken out. Returns the segment's end.
  std::size_t importCleanSegment() {
    const std::size_t end = segmentEnd();
    const std::string_view segment = text_.input.substr(segmentStart_, end - segmentStart_);
    // Bytes that are not UTF-8 count wherever they are, also inside what
    // is taken out: they decide how the text is read.
    if (text_.utf8) {
      const std::size_t bad = firstInvalidUtf8(segment);
      if (bad != std::string_view::npos) return invalidUtf8(segmentStart_ + bad);
    }
    part_.storage.resize(lineBegin_);
    part_.counts.replacedCharacters = segmentReplaced_;
    part_.counts.transliteratedCharacters = segmentTransliterated_;
    transliterator_.reset();
    const CleanedLine& cleaned = cleaner_.clean(segment, text_.utf8);
    part_.counts.removedSequences += cleaned.removedSequences;
    part_.counts.overstrikes += cleaned.overstrikes;
    for (const LinePiece& piece : cleaned.pieces) {
      importCharacters(segmentStart_ + piece.begin, segmentStart_ + piece.end, false);
    }
    return end;
  }

  std::size_t lineLength() const { return part_.storage.size() - lineBegin_; }

  std::size_t afterLineEnd(std::size_t i) const {
    if (bytes_[i] == '\r' && i + 1 < part_.end && bytes_[i + 1] == '\n') return i + 2;
    return i + 1;
  }

  // The end of the run of bytes from `i` that are copied as they are. Text
  // is mostly such bytes, so eight are tested at once: a word without a
  // byte below 0x20 or from 0x80 up holds none to stop at.
  std::size_t plainRunEnd(std::size_t i, std::size_t n, const std::array<bool, 256>& stop) const {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highBits = 0x8080808080808080ull;
    while (i + 8 <= n) {
      uint64_t word = 0;
      std::memcpy(&word, bytes_ + i, sizeof word);
      const uint64_t below20 = (word - ones * 0x20) & ~word & highBits;
      if ((below20 | (word & highBits)) != 0) break;
      i += 8;
    }
    while (i < n && !stop[bytes_[i]]) ++i;
    return i;
  }

  std::size_t takeUtf8(std::size_t i, std::size_t end, bool clean) {
    const Utf8Char c = decodeUtf8(bytes_ + i, end - i);
    if (c.length == 0) return invalidUtf8(i);
    if (clean && c.codePoint >= 0x80 && c.codePoint <= 0x9F) return importCleanSegment();
    const int byte = cp437ByteOf(c.codePoint);
    if (byte >= 0) {
      part_.storage += static_cast<char>(byte);
      return i + c.length;
    }
    if (options_.transliterate) {
      const Transliterator::Outcome outcome = transliterator_.append(part_.storage, lineBegin_, c.codePoint);
      if (outcome != Transliterator::Outcome::none) {
        if (outcome == Transliterator::Outcome::transliterated) ++part_.counts.transliteratedCharacters;
        return i + c.length;
      }
    }
    if (options_.replaceUnmappable) {
      part_.storage += '?';
      ++part_.counts.replacedCharacters;
      return i + c.length;
    }
    // An overstrike later in the segment may strike the character out.
    if (clean && hasTerminalFormatting(text_.input.substr(i, segmentEnd() - i), true)) {
      return importCleanSegment();
    }
    // The character itself is shown too, unless it is a C1 control that
    // a terminal would obey instead of show.
    const std::string shown =
        c.codePoint >= 0xA0 ? " (" + std::string(text_.input.substr(i, c.length)) + ")" : "";
    fail(i, "character " + hexCodePoint(c.codePoint) + shown +
                " has no code page 437 equivalent; use --replace to write it as '?'");
  }

  // A byte that is not UTF-8 at `i`: the guess of UTF-8 was wrong, or the
  // text is not what --encoding utf-8 says.
  std::size_t invalidUtf8(std::size_t i) {
    if (guessing_) {
      part_.notUtf8 = true;
      return part_.end;
    }
    fail(i, "invalid UTF-8 (byte " + hexByte(bytes_[i]) + "); read the text as code page 437 with --encoding cp437");
  }

  void endLine() {
    std::string& out = part_.storage;
    while (out.size() > lineBegin_ && out.back() == ' ') out.pop_back();
    const auto width = static_cast<std::size_t>(options_.wrapColumns);
    if (width == 0 || lineLength() <= width) {
      addLine();
    } else {
      wrapped_.assign(out, lineBegin_);
      out.resize(lineBegin_);
      wrap(wrapped_, width);
    }
  }

  void wrap(std::string_view rest, std::size_t width) {
    while (rest.size() > width) {
      std::size_t cut = 0;
      for (std::size_t k = width; k > 0; --k) {
        if (rest[k] == ' ') {
          cut = k;
          break;
        }
      }
      std::string_view head = rest.substr(0, cut);
      while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
      if (head.empty()) {
        // No blank to break at (or only indentation before the word): the
        // word is cut at the width.
        addLine(rest.substr(0, width));
        rest.remove_prefix(width);
      } else {
        addLine(head);
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      }
    }
    if (!rest.empty()) addLine(rest);
  }

  void addLine(std::string_view line) {
    part_.storage.append(line);
    addLine();
  }

  // The line is the tail of the storage, from lineBegin_.
  void addLine() {
    const std::string_view line = std::string_view(part_.storage).substr(lineBegin_);
    if (line.size() > alwaysFits) checkLineFits(line);
    ++part_.lineCount;
    ImportedChunk* chunk = part_.chunk;
    if (chunk == nullptr) {
      part_.lineEnds.push_back(part_.storage.size());
      lineBegin_ = part_.storage.size();
      return;
    }
    if (line.size() > widestVisibleLine) {
      ++chunk->wideLines;
      if (line.size() > chunk->widest) {
        chunk->widest = line.size();
        chunk->widestIndex = part_.lineCount - 1;
      }
    }
    // It fits in 255 bytes: checked above when it is long enough to need it.
    const std::string encoded = encodeLine(line);
    chunk->lengths.push_back(static_cast<uint8_t>(encoded.size()));
    chunk->encoded += encoded;
    part_.storage.clear();
    lineBegin_ = 0;
  }

  void checkLineFits(std::string_view line) const {
    const std::size_t encoded = line.size() >= neverFits ? 0 : encodedLength(line);
    if (encoded != 0 && encoded <= maxEncodedLine) return;
    const std::string size = encoded == 0 ? "is " + std::to_string(line.size()) + " characters long"
                                          : "encodes to " + std::to_string(encoded) + " bytes";
    const std::string advice = options_.wrapColumns > 0
                                   ? "even wrapped at " + std::to_string(options_.wrapColumns) +
                                         " columns; wrap it narrower"
                                   : "break it, or wrap long lines with --wrap COLS";
    part_.errorOffset = lineStart_;
    part_.failure = {text_.lineNumberAt(lineStart_), 0,
                     "line too long: it " + size + " and a document line holds at most " +
                         std::to_string(maxEncodedLine) + " bytes (" + advice + ")"};
    throw PartFailed();
  }

  [[noreturn]] void fail(std::size_t offset, const std::string& what) const {
    part_.errorOffset = offset;
    part_.failure = {text_.lineNumberAt(offset), text_.columnAt(offset), what};
    throw PartFailed();
  }

  const Text& text_;
  const uint8_t* bytes_;
  const ImportOptions& options_;
  bool guessing_;  // automatic, and reading as UTF-8 until it fails
  Part& part_;
  const std::array<bool, 256> stop_;       // for the text as it is
  const std::array<bool, 256> plainStop_;  // for what remains of formatted text
  std::size_t lineBegin_ = 0;  // where the current line begins in the storage
  std::size_t lineStart_ = 0;  // where the current input line begins
  std::string wrapped_;
  std::size_t segmentStart_ = 0;  // where the text since the last line end or form feed begins
  std::size_t segmentReplaced_ = 0;  // the counts when it began
  std::size_t segmentTransliterated_ = 0;
  Transliterator transliterator_;
  TerminalLineCleaner cleaner_;
};

// Parts of about equal size, each ending just after a LF (or at the end).
std::vector<Part> splitParts(const Text& text, std::size_t minimumPart) {
  const std::size_t n = text.input.size();
  const std::size_t hardware = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  const std::size_t count = std::clamp<std::size_t>((n - text.start) / std::max<std::size_t>(minimumPart, 1), 1,
                                                    std::min(maxParts, hardware));
  std::vector<Part> parts;
  std::size_t begin = text.start;
  for (std::size_t k = 1; k <= count && begin < n; ++k) {
    std::size_t end = n;
    if (k < count) {
      const std::size_t aim = std::max(begin, text.start + (n - text.start) * k / count);
      const void* lf = std::memchr(text.input.data() + aim, '\n', n - aim);
      end = lf == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(lf) - text.input.data()) + 1;
    }
    Part part;
    part.begin = begin;
    part.end = end;
    parts.push_back(std::move(part));
    begin = end;
  }
  if (parts.empty()) {
    Part part;
    part.begin = part.end = begin;
    parts.push_back(std::move(part));
  }
  return parts;
}

// Imports the parts, in parallel when there are several.
void importParts(const Text& text, const ImportOptions& options, bool guessing, std::vector<Part>& parts) {
  if (parts.size() == 1) {
    PartImporter(text, options, guessing, parts[0]).run();
    return;
  }
  std::vector<std::thread> workers;
  for (Part& part : parts) {
    workers.emplace_back([&text, &options, guessing, &part]() { PartImporter(text, options, guessing, part).run(); });
  }
  for (std::thread& worker : workers) worker.join();
}

// The parts joined into pages: form feeds end pages, and so does a full page
// when the next line comes.
ImportedText joinParts(std::vector<Part>& parts, const ImportOptions& options, const Text& text) {
  ImportedText result;
  result.readAsUtf8 = text.utf8;
  std::size_t lineCount = 0;
  std::size_t formFeeds = 0;
  for (const Part& part : parts) {
    lineCount += part.lineEnds.size();
    formFeeds += part.breaks.size();
    result.add(part.counts);
  }
  result.lines.reserve(lineCount);
  result.storages.resize(parts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) result.storages[k] = std::move(parts[k].storage);

  const auto linesPerPage = static_cast<std::size_t>(options.linesPerPage);
  std::size_t onPage = 0;
  result.pageStarts.push_back(0);
  auto pageBreak = [&result, &onPage]() {
    result.pageStarts.push_back(result.lines.size());
    onPage = 0;
  };
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Part& part = parts[k];
    const std::string_view storage = result.storages[k];
    std::size_t nextBreak = 0;
    std::size_t begin = 0;
    for (std::size_t n = 0; n < part.lineEnds.size(); ++n) {
      while (nextBreak < part.breaks.size() && part.breaks[nextBreak] == n) {
        pageBreak();
        ++nextBreak;
      }
      if (onPage >= linesPerPage) pageBreak();
      result.lines.push_back(storage.substr(begin, part.lineEnds[n] - begin));
      begin = part.lineEnds[n];
      ++onPage;
    }
    for (; nextBreak < part.breaks.size(); ++nextBreak) pageBreak();
  }
  // A form feed at the end of the text starts no empty page.
  if (result.pageStarts.size() > 1 && result.pageStarts.back() == result.lines.size()) {
    result.pageStarts.pop_back();
  }

  const std::size_t pages = result.pageStarts.size();
  if (pages > static_cast<std::size_t>(maxPageCount)) {
    throw ToolError(exitDataError, tooManyPagesError(options, pages, lineCount, formFeeds));
  }
  return result;
}

// Imports the text read one way. Sets `notUtf8` instead when a guess of
// UTF-8 proves wrong.
ImportedText importAs(std::string_view input, const ImportOptions& options, bool utf8, bool guessing,
                      bool& notUtf8) {
  Text text{input, reinterpret_cast<const uint8_t*>(input.data()), 0, utf8};
  if (utf8 && input.size() >= 3 && input.substr(0, 3) == "\xEF\xBB\xBF") text.start = 3;
  std::vector<Part> parts = splitParts(text, options.minimumPartSize);
  importParts(text, options, guessing, parts);

  notUtf8 = std::any_of(parts.begin(), parts.end(), [](const Part& p) { return p.notUtf8; });
  if (notUtf8) return ImportedText();
  // The parts stop at their first error, and the first part's is the
  // text's first. Read as a guess, the text may still prove not to be UTF-8
  // past the place where that part stopped.
  for (const Part& part : parts) {
    if (!part.failed) continue;
    if (guessing && firstInvalidUtf8(input.substr(part.errorOffset)) != std::string_view::npos) {
      notUtf8 = true;
      return ImportedText();
    }
    throw ToolError(exitDataError, part.failure.message(options.sourceName));
  }
  return joinParts(parts, options, text);
}

}  // namespace

void ImportCounts::add(const ImportCounts& more) {
  replacedCharacters += more.replacedCharacters;
  transliteratedCharacters += more.transliteratedCharacters;
  removedSequences += more.removedSequences;
  overstrikes += more.overstrikes;
}

std::string ImportFailure::message(const std::string& sourceName, std::size_t firstLine) const {
  std::string out = sourceName + ":" + std::to_string(line + firstLine - 1) + ":";
  if (column > 0) out += std::to_string(column) + ":";
  return out + " " + what;
}

std::string tooManyPagesError(const ImportOptions& options, std::size_t pages, uint64_t lines, uint64_t formFeeds) {
  std::string advice = "use more --lines-per-page or split the text";
  const uint64_t needed = (lines + maxPageCount - 1) / maxPageCount;
  if (formFeeds == 0 && needed <= static_cast<uint64_t>(maxLinesPerPage)) {
    advice = "try --lines-per-page " + std::to_string(needed);
  }
  return options.sourceName + ": the text makes " + std::to_string(pages) + " pages of " +
         std::to_string(options.linesPerPage) + " lines; a document holds at most " + std::to_string(maxPageCount) +
         " pages (" + advice + ")";
}

std::string utf16Error(std::string_view start, const ImportOptions& options) {
  const bool utf16 = start.size() >= 2 && ((start[0] == '\xFF' && start[1] == '\xFE') ||
                                           (start[0] == '\xFE' && start[1] == '\xFF'));
  if (!utf16) return std::string();
  return options.sourceName +
         ": the text is UTF-16 (it starts with a UTF-16 byte-order mark); convert it to UTF-8 first, e.g. with "
         "iconv -f UTF-16 -t UTF-8";
}

std::size_t countLineEnds(std::string_view text) {
  const char* data = text.data();
  const std::size_t n = text.size();
  std::size_t count = 0;
  for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', n - static_cast<std::size_t>(p - data)))) != nullptr; ++p) {
    ++count;
  }
  for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\r', n - static_cast<std::size_t>(p - data)))) != nullptr; ++p) {
    if (p + 1 == data + n || p[1] != '\n') ++count;  // a CR LF is counted by its LF
  }
  return count;
}

void importChunk(std::string_view chunk, bool startsText, bool utf8, bool guessing, const ImportOptions& options,
                 ImportedChunk& out) {
  out.encoded.clear();
  out.lengths.clear();
  out.breaks.clear();
  static_cast<ImportCounts&>(out) = ImportCounts();
  out.wideLines = out.widest = out.widestIndex = 0;
  out.notUtf8 = out.failed = false;
  out.failure = ImportFailure();

  Text text{chunk, reinterpret_cast<const uint8_t*>(chunk.data()), 0, utf8};
  if (startsText && utf8 && chunk.substr(0, 3) == "\xEF\xBB\xBF") text.start = 3;
  Part part;
  part.begin = text.start;
  part.end = chunk.size();
  part.chunk = &out;
  part.breaks.swap(out.breaks);  // its buffer, reused
  PartImporter(text, options, guessing, part).run();

  out.breaks.swap(part.breaks);
  static_cast<ImportCounts&>(out) = part.counts;
  out.notUtf8 = part.notUtf8;
  out.failed = part.failed;
  out.failure = std::move(part.failure);
  // A part stops at its first error; the guess of UTF-8 depends on the rest
  // of it too.
  if (guessing && out.failed && firstInvalidUtf8(chunk.substr(part.errorOffset)) != std::string_view::npos) {
    out.notUtf8 = true;
  }
  out.lineEnds = countLineEnds(chunk);
}

std::size_t ImportedText::lineCount(std::size_t page) const {
  const std::size_t end = page + 1 < pageStarts.size() ? pageStarts[page + 1] : lines.size();
  return end - pageStarts[page];
}

std::vector<std::vector<std::string>> ImportedText::pages() const {
  std::vector<std::vector<std::string>> out(pageCount());
  for (std::size_t p = 0; p < out.size(); ++p) {
    for (std::size_t k = 0; k < lineCount(p); ++k) out[p].emplace_back(line(p, k));
  }
  return out;
}

ImportedText importText(std::string_view input, const ImportOptions& options) {
  if (options.linesPerPage < 1 || options.linesPerPage > maxLinesPerPage) {
    throw ToolError(exitUsage, "--lines-per-page must be 1 to " + std::to_string(maxLinesPerPage));
  }
  bool notUtf8 = false;
  if (options.encoding != InputEncoding::cp437) {
    // Valid UTF-8 is the usual case: read it as such in one pass, and only
    // read again as code page 437 when an automatic guess proves wrong.
    ImportedText text =
        importAs(input, options, true, options.encoding == InputEncoding::automatic, notUtf8);
    if (!notUtf8) return text;
  }
  if (options.encoding == InputEncoding::automatic) {
    const std::string utf16 = utf16Error(input, options);
    if (!utf16.empty()) throw ToolError(exitDataError, utf16);
  }
  return importAs(input, options, false, false, notUtf8);
}

}  // namespace selfdoc
