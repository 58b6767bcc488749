/*
 * Turns pages of code page 437 lines into the bytes of a document, and supplies the default
 * trailer, padded text fields and 8.3 names that go with it. The pages are split into runs, worker
 * threads encode each run into a buffer of its own with positions counted from that buffer's
 * start, and one thread then walks the runs in order to make the positions absolute and build the
 * index. Limits are checked before the narrowing casts that rely on them. A refusal comes back as
 * a result with an error and no parts.
 */
#include "tool/document_writer.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <thread>

#include "tool/input_file.h"

namespace selfdoc {

namespace {

constexpr std::size_t maxEncodedLine = 255;
// The index gives a record's length in 16 bits.
constexpr std::size_t maxRecord = 0xFFFF;
// Positions go through 32-bit signed file services.
constexpr uint64_t maxFileSize = 0x7FFFFFFF;
// The trailer's switches hold 0 for off and -1 for on.
constexpr int16_t optionOn = -1;

// The message must not be empty, because ok() tests for an empty error and would take the result
// for a success.
WrittenDocument failure(std::string message, int32_t page = 0, int32_t line = 0) {
  WrittenDocument result;
  result.error = std::move(message);
  result.errorPage = page;
  result.errorLine = line;
  return result;
}

// Lower case is refused here, so callers fold it first. The test for NUL is needed because strchr
// also finds the terminator of its string and would accept it.
bool dosNameCharacter(char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Works byte by byte, so a character of two UTF-8 bytes becomes two underscores and counts twice
// towards the width.
std::string dosPart(std::string_view part, std::size_t width) {
  std::string out;
  for (char c : part) {
    if (out.size() == width) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += dosNameCharacter(c) ? c : '_';
  }
  return out;
}

}  // namespace

DocumentTrailer defaultTrailer() {
  DocumentTrailer t;
  t.magic = trailerMagic;
  std::memset(t.exeFileName, ' ', sizeof t.exeFileName);
  std::memset(t.title, ' ', sizeof t.title);
  std::memset(t.backgroundText, ' ', sizeof t.backgroundText);
  t.linesPerPage = 60;
  t.printMargin = 1;
  t.monoAttribute = 0x07;
  t.colourAttribute = 0x1F;
  t.patternAttribute = 0x17;
  t.startInPager = 0;
  t.printAllowed = optionOn;
  t.residentAllowed = optionOn;
  t.pageSeparators = 0;
  return t;
}

// The field gets no terminating NUL. Blanks go in first, so a shorter text leaves no remains of
// the old one.
void setTrailerText(char* field, std::size_t width, std::string_view text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), std::min(width, text.size()));
}

std::string dosFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of(pathSeparators);
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);  // hidden-file dots
  // The last dot splits the name: "a.b.c" has the base "a.b", whose own dot becomes '_', giving
  // "A_B.C". Without a dot the position is npos and substr takes the whole name as base.
  const std::size_t dot = name.find_last_of('.');
  std::string base = dosPart(name.substr(0, dot), 8);
  std::string out = base.empty() ? "DOCUMENT" : base;
  if (dot != std::string_view::npos) {
    const std::string extension = dosPart(name.substr(dot + 1), 3);
    if (!extension.empty()) out += "." + extension;
  }
  // The longest result is 8 + 1 + 3 = 12 characters, so this pads but does not cut.
  out.resize(12, ' ');
  return out;
}

namespace {

// Borrows the pages without copying them, so they must outlive this object. The string views it
// returns point into them too.
class ContentPages : public PageSource {
 public:
  explicit ContentPages(const std::vector<std::vector<std::string>>& pages) : pages_(pages) {}
  std::size_t pageCount() const override { return pages_.size(); }
  std::size_t lineCount(std::size_t page) const override { return pages_[page].size(); }
  std::string_view line(std::size_t page, std::size_t k) const override { return pages_[page][k]; }

 private:
  const std::vector<std::vector<std::string>>& pages_;
};

// The records of pages [first, last), back to back, positions counted from
// the start of `records`; or the first page that cannot be written.
struct EncodedRun {
  std::size_t first = 0;
  std::size_t last = 0;
  std::string records;
  std::vector<PageIndexEntry> entries;  // positions 0-based within records
  WrittenDocument failure;              // ok() unless a page failed
};

// Touches no state but its own run, which is why the threads need no lock. The first bad page ends
// the run, leaving its later entries unset; the caller must look at failure before using them.
void encodeRun(const PageSource& pages, std::size_t linesPerPage, EncodedRun& run) {
  run.entries.resize(run.last - run.first);
  for (std::size_t p = run.first; p < run.last; ++p) {
    const std::size_t lines = pages.lineCount(p);
    const auto pageNumber = static_cast<int32_t>(p + 1);
    if (lines > linesPerPage) {
      run.failure = failure("page " + std::to_string(pageNumber) + " has " + std::to_string(lines) +
                                " lines; a page holds " + std::to_string(linesPerPage),
                            pageNumber);
      return;
    }
    std::string& out = run.records;
    const std::size_t recordStart = out.size();
    // The line lengths come first; they are known once each line is encoded.
    out.append(lines, '\0');
    for (std::size_t k = 0; k < lines; ++k) {
      const std::string encoded = encodeLine(pages.line(p, k));
      // Must come before the length is stored: 256 cut to one byte would read back as 0.
      if (encoded.size() > maxEncodedLine) {
        run.failure = failure("page " + std::to_string(pageNumber) + " line " + std::to_string(k + 1) +
                                  " encodes to " + std::to_string(encoded.size()) +
                                  " bytes; a line holds at most 255",
                              pageNumber, static_cast<int32_t>(k + 1));
        return;
      }
      // Indexed from recordStart each time, since appending a line may move the buffer and would
      // leave a kept pointer dangling.
      out[recordStart + k] = static_cast<char>(encoded.size());
      out += encoded;
    }
    const std::size_t recordLength = out.size() - recordStart;
    // A line takes at most 256 bytes with its length byte, so 255 lines need at most 65,280 and
    // always fit, while 256 full lines come to 65,536, one too many.
    if (recordLength > maxRecord) {
      run.failure = failure("page " + std::to_string(pageNumber) + " takes " +
                                std::to_string(recordLength) +
                                " bytes; a page record holds at most 65535 (use fewer lines per page)",
                            pageNumber);
      return;
    }
    PageIndexEntry& entry = run.entries[p - run.first];
    entry.position = static_cast<uint32_t>(recordStart);  // made absolute later
    entry.byteLength = static_cast<uint16_t>(recordLength);
    entry.lineCount = static_cast<int16_t>(lines);
  }
}

// Pages are encoded in runs of this many, handed out to the threads one at
// a time so that no thread waits for a slow one at the end.
constexpr std::size_t pagesPerRun = 32;
// Below this many runs one thread is quicker than starting more.
constexpr std::size_t runsPerThread = 8;
constexpr std::size_t maxThreads = 8;

// Calls the page source from several threads at once, so its const methods must allow that. The
// runs vector must keep its size meanwhile. A failure in one run does not stop the others, so the
// error reported later is that of the lowest bad page, whatever the timing.
void encodeAll(const PageSource& pages, std::size_t linesPerPage, std::vector<EncodedRun>& runs) {
  // hardware_concurrency may return 0, and clamp needs an upper bound no lower than 1.
  const std::size_t hardware = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  // 700 pages make 22 runs and 22 / 8 = 2 threads; 8190 pages make 256 runs, which would give 32
  // and is held to 8 or the hardware's count.
  const std::size_t threads = std::clamp<std::size_t>(runs.size() / runsPerThread, 1,
                                                      std::min(maxThreads, hardware));
  std::atomic<std::size_t> next{0};
  auto work = [&]() {
    // The atomic increment returns the old value, so each run goes to exactly one thread.
    for (std::size_t r = next++; r < runs.size(); r = next++) encodeRun(pages, linesPerPage, runs[r]);
  };
  if (threads == 1) {
    work();
    return;
  }
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);
  // The workers use this function's locals by reference, so it must not return before they end.
  for (std::thread& worker : workers) worker.join();
}

}  // namespace

WrittenDocument writeDocument(std::string_view stub, const DocumentContent& content) {
  return writeDocument(stub, content.trailer, ContentPages(content.pages));
}

WrittenDocument writeDocument(std::string_view stub, const DocumentTrailer& trailerTemplate,
                              const PageSource& pages) {
  const std::size_t pageCount = pages.pageCount();
  if (pageCount == 0) return failure("a document needs at least one page");
  if (pageCount > static_cast<std::size_t>(maxPageCount)) {
    return failure(std::to_string(pageCount) + " pages; a document holds at most " +
                   std::to_string(maxPageCount));
  }

  DocumentTrailer trailer = trailerTemplate;
  if (trailer.linesPerPage == 0) {
    // Starting at 1 keeps a document of nothing but empty pages within the permitted range.
    std::size_t longest = 1;
    for (std::size_t p = 0; p < pageCount; ++p) longest = std::max(longest, pages.lineCount(p));
    if (longest > static_cast<std::size_t>(maxLinesPerPage)) {
      return failure("a page of " + std::to_string(longest) + " lines; a page holds at most " +
                     std::to_string(maxLinesPerPage));
    }
    trailer.linesPerPage = static_cast<int16_t>(longest);
  }
  if (trailer.linesPerPage < 1 || trailer.linesPerPage > maxLinesPerPage) {
    return failure("linesPerPage " + std::to_string(trailer.linesPerPage) + " is not 1 to " +
                   std::to_string(maxLinesPerPage));
  }
  const auto linesPerPage = static_cast<std::size_t>(trailer.linesPerPage);

  // Rounds up: 700 pages give 22 runs, the last with 28 pages.
  std::vector<EncodedRun> runs((pageCount + pagesPerRun - 1) / pagesPerRun);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    runs[r].first = r * pagesPerRun;
    runs[r].last = std::min(pageCount, (r + 1) * pagesPerRun);
  }
  encodeAll(pages, linesPerPage, runs);

  std::size_t size = stub.size() + pageCount * pageIndexEntrySize + trailerSize;
  for (const EncodedRun& run : runs) {
    if (!run.failure.ok()) return run.failure;  // the runs are in page order
    size += run.records.size();
  }
  // Has to precede the loop below, whose 32-bit casts of positions rely on it.
  if (size > maxFileSize) return failure("the document is larger than 2 GB");

  WrittenDocument result;
  result.parts.reserve(runs.size() + 2);
  result.parts.emplace_back(stub);
  // With a 4-byte stub the first record is at 5. If it takes 6 bytes and the second 2, the second
  // is at 11 and the index at 13.
  std::size_t position = stub.size() + 1;
  std::string tail;
  tail.reserve(pageCount * pageIndexEntrySize + trailerSize);
  uint8_t entryBytes[pageIndexEntrySize];
  for (EncodedRun& run : runs) {
    for (PageIndexEntry entry : run.entries) {
      entry.position = static_cast<uint32_t>(position + entry.position);
      serializePageIndexEntry(entry, entryBytes);
      tail.append(reinterpret_cast<const char*>(entryBytes), sizeof entryBytes);
    }
    // Advances after the run's entries, which all count from the run's start, and before the move
    // below takes the records away.
    position += run.records.size();
    result.parts.push_back(std::move(run.records));
  }

  // Set last, over whatever the caller's template held; position now stands just past the last
  // record, where the index begins.
  trailer.magic = trailerMagic;
  trailer.indexPosition = static_cast<uint32_t>(position);
  trailer.pageCount = static_cast<int16_t>(pageCount);
  uint8_t trailerBytes[trailerSize];
  serializeTrailer(trailer, trailerBytes);
  tail.append(reinterpret_cast<const char*>(trailerBytes), sizeof trailerBytes);
  result.parts.push_back(std::move(tail));
  return result;
}

std::size_t WrittenDocument::size() const {
  std::size_t total = 0;
  for (const std::string& part : parts) total += part.size();
  return total;
}

std::string WrittenDocument::bytes() const {
  std::string out;
  out.reserve(size());
  for (const std::string& part : parts) out += part;
  return out;
}

}  // namespace selfdoc
