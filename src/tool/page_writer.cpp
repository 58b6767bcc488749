/*
 * Writes a document to a sink in one pass while its pages are still arriving. start must come
 * first, then add or addPages in text order, then finish. Both ways of adding end in endPage,
 * which emits a page's record and remembers its index entry until finish writes the index. Once
 * writing_ is false, because the sink or a page failed, output stops but counting goes on; a later
 * start clears this.
 */
#include "tool/page_writer.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace selfdoc {

namespace {

// A line's length is stored in one byte.
constexpr std::size_t maxEncodedLine = 255;
// The index keeps a record's length in 16 bits.
constexpr std::size_t maxRecord = 0xFFFF;
// Positions go through 32-bit signed file services.
constexpr uint64_t maxFileSize = 0x7FFFFFFF;
// The pages are handed to the sink in pieces of about this size.
constexpr std::size_t flushBytes = std::size_t{1} << 20;
constexpr unsigned maxThreads = 8;

}  // namespace

// The sink and the bytes behind stub are referred to, not copied, so both must outlive the writer.
PageWriter::PageWriter(ByteSink& sink, std::string_view stub, const DocumentTrailer& trailer)
    : sink_(sink), stub_(stub), trailer_(trailer), linesPerPage_(static_cast<std::size_t>(trailer.linesPerPage)) {}

void PageWriter::start() {
  // If the sink fails here or later, only writing_ shows it; error_ stays empty, so Outcome
  // carries no message for it.
  writing_ = sink_.restart() && sink_.write(stub_);
  out_.clear();
  lengths_.clear();
  page_.clear();
  entries_.clear();
  records_ = 0;
  pages_ = 0;
  onPage_ = 0;
  lineCount_ = 0;
  formFeeds_ = 0;
  wideLines_ = widest_ = 0;
  widestPage_ = widestLine_ = 0;
  error_.clear();
}

// Copies lines in runs that end at the next form feed or at a full page. With 60 lines a page, 50
// already on it and a chunk of 100 lines with a break at 20, the runs are 10, 10, 60 and 20 lines.
// Breaks must be in ascending order.
void PageWriter::add(const ImportedChunk& chunk) {
  const std::size_t n = chunk.lengths.size();
  const std::vector<std::size_t>& breaks = chunk.breaks;
  std::size_t nextBreak = 0;
  std::size_t offset = 0;  // in chunk.encoded
  for (std::size_t k = 0; k < n;) {
    // A break at k is a form feed before line k; repeated ones make empty pages. This comes before
    // the test for a full page, so a form feed right after a full page ends it once and adds no
    // empty page.
    while (nextBreak < breaks.size() && breaks[nextBreak] == k) {
      endPage();
      ++nextBreak;
    }
    if (onPage_ >= linesPerPage_) endPage();
    // The lines up to the next form feed or the end of the page, at once.
    const std::size_t until = nextBreak < breaks.size() ? breaks[nextBreak] : n;
    // At least 1, so the loop advances: breaks at k are used up and the page has room. This needs
    // linesPerPage_ to be at least 1.
    const std::size_t count = std::min(until - k, linesPerPage_ - onPage_);
    const uint8_t* lengths = chunk.lengths.data() + k;
    std::size_t bytes = 0;
    for (std::size_t j = 0; j < count; ++j) bytes += lengths[j];
    lengths_.append(reinterpret_cast<const char*>(lengths), count);
    page_.append(std::string_view(chunk.encoded).substr(offset, bytes));
    // The strict comparison keeps the first of equally wide lines. The page being filled is not
    // yet in pages_, hence the + 1. With 10 lines on the page, k = 20 and widestIndex = 25, the
    // line is 10 + 25 - 20 + 1 = 16.
    if (chunk.widest > widest_ && chunk.widestIndex >= k && chunk.widestIndex < k + count) {
      widest_ = chunk.widest;
      widestPage_ = pages_ + 1;
      widestLine_ = static_cast<int32_t>(onPage_ + chunk.widestIndex - k + 1);
    }
    onPage_ += count;
    offset += bytes;
    k += count;
  }
  // Breaks after the last line are left over from the loop, as is the one addPages puts at the end
  // of each page.
  for (; nextBreak < breaks.size(); ++nextBreak) endPage();
  lineCount_ += n;
  formFeeds_ += breaks.size();
  wideLines_ += chunk.wideLines;
}

void PageWriter::addPages(const std::vector<std::vector<std::string>>& pages) {
  // A page's lines are a chunk of their own that ends in a page break.
  std::vector<ImportedChunk> encoded(pages.size());
  std::vector<std::string> errors(pages.size());
  // Runs on several threads without a lock: each call writes only slot p of encoded and errors,
  // and pages_ does not change until the workers have joined.
  auto encodePage = [&](std::size_t p) {
    const std::vector<std::string>& lines = pages[p];
    const std::string page = std::to_string(pages_ + static_cast<int32_t>(p) + 1);
    if (lines.size() > linesPerPage_) {
      errors[p] = "page " + page + " has " + std::to_string(lines.size()) + " lines; a page holds " +
                  std::to_string(linesPerPage_);
      return;
    }
    ImportedChunk& chunk = encoded[p];
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::string line = encodeLine(lines[k]);
      if (line.size() > maxEncodedLine) {
        errors[p] = "page " + page + " line " + std::to_string(k + 1) + " encodes to " +
                    std::to_string(line.size()) + " bytes; a line holds at most 255";
        return;
      }
      chunk.lengths.push_back(static_cast<uint8_t>(line.size()));
      chunk.encoded += line;
    }
    chunk.breaks.push_back(lines.size());
  };
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  // One thread for each 8 pages, within the limits: 40 pages on 16 cores use 5 threads, and fewer
  // than 16 pages are encoded on the calling thread.
  const auto threads = static_cast<unsigned>(std::clamp<std::size_t>(pages.size() / 8, 1, std::min(maxThreads, hardware)));
  std::atomic<std::size_t> next{0};
  auto work = [&]() {
    for (std::size_t p = next++; p < pages.size(); p = next++) encodePage(p);
  };
  if (threads == 1) {
    work();
  } else {
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
  }
  // Adding in page order makes the output independent of which thread finished first. At the first
  // bad page the earlier ones are already added, and the rest are dropped uncounted.
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (!errors[p].empty()) {
      fail(errors[p]);
      return;
    }
    add(encoded[p]);
  }
}

PageWriter::Outcome PageWriter::finish() {
  // A form feed at the end of the text starts no empty page.
  if (pages_ == 0 || onPage_ > 0) endPage();
  Outcome outcome;
  if (pages_ > maxPageCount) {
    outcome.tooManyPages = true;
    return outcome;
  }
  // Computed in 64 bits and checked before the index position is narrowed to 32 bits below. An
  // earlier page error takes precedence, since fail keeps the first.
  const uint64_t size = stub_.size() + records_ + static_cast<uint64_t>(pages_) * pageIndexEntrySize + trailerSize;
  if (size > maxFileSize) fail("the document is larger than 2 GB");
  if (!error_.empty()) {
    outcome.error = error_;
    return outcome;
  }
  uint8_t entryBytes[pageIndexEntrySize];
  for (const PageIndexEntry& entry : entries_) {
    serializePageIndexEntry(entry, entryBytes);
    emit(std::string_view(reinterpret_cast<const char*>(entryBytes), sizeof entryBytes));
  }
  // A copy, so trailer_ keeps the caller's settings for another start.
  DocumentTrailer trailer = trailer_;
  trailer.magic = trailerMagic;
  // Positions count from 1: with a stub of 1000 bytes and 500 bytes of records, the index starts
  // at 1501.
  trailer.indexPosition = static_cast<uint32_t>(stub_.size() + 1 + records_);
  trailer.pageCount = static_cast<int16_t>(pages_);
  uint8_t trailerBytes[trailerSize];
  serializeTrailer(trailer, trailerBytes);
  emit(std::string_view(reinterpret_cast<const char*>(trailerBytes), sizeof trailerBytes));
  flush();
  return outcome;
}

void PageWriter::endPage() {
  // A record is all the line lengths, one byte each, followed by all the encoded lines: two lines
  // of 3 and 5 bytes take 2 + 8 = 10.
  const std::size_t recordLength = lengths_.size() + page_.size();
  ++pages_;
  if (recordLength > maxRecord) {
    fail("page " + std::to_string(pages_) + " takes " + std::to_string(recordLength) +
         " bytes; a page record holds at most 65535 (use fewer lines per page)");
  }
  // Past the last page a document holds the pages are only counted: what
  // is wrong is reported once the whole text is seen.
  if (pages_ > maxPageCount) writing_ = false;
  if (writing_) {
    PageIndexEntry entry;
    entry.position = static_cast<uint32_t>(stub_.size() + 1 + records_);
    entry.byteLength = static_cast<uint16_t>(recordLength);
    entry.lineCount = static_cast<int16_t>(onPage_);
    entries_.push_back(entry);
    emit(lengths_);
    emit(page_);
  }
  records_ += recordLength;
  onPage_ = 0;
  lengths_.clear();
  page_.clear();
}

// The first page that cannot be written is the one reported, as
// writeDocument reports it; past it the pages are only counted.
void PageWriter::fail(const std::string& error) {
  if (error_.empty()) error_ = error;
  writing_ = false;
}

void PageWriter::emit(std::string_view bytes) {
  if (!writing_) return;
  out_.append(bytes);
  if (out_.size() >= flushBytes) flush();
}

void PageWriter::flush() {
  if (writing_ && out_.size() > 0) writing_ = sink_.write(out_.view());
  // Cleared even when nothing was written, so the buffer does not keep bytes after a failure.
  out_.clear();
}

}  // namespace selfdoc
