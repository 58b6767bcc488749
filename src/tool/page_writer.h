// A document written front to back as its pages are made: the stub, each
// page's record as the page ends, and at the end the page index (kept until
// then, 8 bytes a page) and the trailer. Only the page being filled is held.
// The bytes are those writeDocument makes of the same pages; the format is
// described in doc/format.md.
//
// The streaming build feeds it the imported chunks of a text (their lines
// and form feeds, made into pages as importText makes them); re-packing a
// document feeds it whole pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/format.h"
#include "tool/file_io.h"
#include "tool/text_import.h"

namespace selfdoc {

class PageWriter {
 public:
  // `trailer` gives the lines per page and the settings; the writer fills in
  // the magic, the index position and the page count.
  PageWriter(ByteSink& sink, std::string_view stub, const DocumentTrailer& trailer);

  // (Again) from the start: the stub, and no pages.
  void start();
  // The lines of a chunk, in order: a form feed ends a page, and so does a
  // full page when the next line comes.
  void add(const ImportedChunk& chunk);
  // Whole pages, encoded on several threads. Each ends a page.
  void addPages(const std::vector<std::vector<std::string>>& pages);

  struct Outcome {
    bool tooManyPages = false;  // more than a document holds: nothing written
    std::string error;          // writeDocument's message for the first page that cannot be written
  };
  // Ends the last page (a form feed at the end starts no empty one) and,
  // when the pages make a document, writes the index and the trailer.
  Outcome finish();

  int32_t pageCount() const { return pages_; }
  uint64_t lineCount() const { return lineCount_; }
  uint64_t formFeeds() const { return formFeeds_; }
  // Lines wider than widestVisibleLine, and the widest (the first one that
  // wide: page and line from 1).
  std::size_t wideLines() const { return wideLines_; }
  std::size_t widest() const { return widest_; }
  int32_t widestPage() const { return widestPage_; }
  int32_t widestLine() const { return widestLine_; }

 private:
  void endPage();
  void fail(const std::string& error);
  void emit(std::string_view bytes);
  void flush();

  ByteSink& sink_;
  std::string_view stub_;
  DocumentTrailer trailer_;
  std::size_t linesPerPage_;
  bool writing_ = false;  // false once the sink failed or the document cannot be made
  InputBytes out_;        // written, not yet handed to the sink
  std::string lengths_;   // the page being filled: its line lengths
  std::string page_;      // and its encoded lines
  std::vector<PageIndexEntry> entries_;
  uint64_t records_ = 0;  // bytes of the pages ended so far
  int32_t pages_ = 0;     // pages ended
  std::size_t onPage_ = 0;
  uint64_t lineCount_ = 0;
  uint64_t formFeeds_ = 0;
  std::size_t wideLines_ = 0;
  std::size_t widest_ = 0;
  int32_t widestPage_ = 0;
  int32_t widestLine_ = 0;
  std::string error_;
};

}  // namespace selfdoc
