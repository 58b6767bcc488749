// The document writer: the bytes of a document file from a viewer binary (the
// stub) and pages of code page 437 lines. `selfdoc build` writes through it,
// and tests and benchmarks use it to make documents of any shape.
//
// The file is the stub, the page records in page order, the page index and
// the 112-byte trailer, every position 1-based from the start of the file;
// the format is described in doc/format.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/format.h"

namespace selfdoc {

struct DocumentContent {
  // Written as given, but for magic, indexPosition and pageCount, which the
  // writer fills in, and linesPerPage, which it fills in when it is 0 (the
  // longest page, at least 1).
  DocumentTrailer trailer;
  std::vector<std::vector<std::string>> pages;  // every line is stored, empty ones too
};

// The lines of a document's pages, wherever they are kept: the writer reads
// them through this, so an import of a million lines can keep them in one
// buffer instead of a million strings.
class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual std::size_t pageCount() const = 0;
  virtual std::size_t lineCount(std::size_t page) const = 0;  // pages from 0
  virtual std::string_view line(std::size_t page, std::size_t k) const = 0;  // lines from 0
};

struct WrittenDocument {
  // The file is these parts back to back (the stub, runs of page records,
  // the index and trailer), so that a large document is not copied once
  // more only to be joined. Empty on failure.
  std::vector<std::string> parts;
  std::string error;  // empty on success
  int32_t errorPage = 0;  // the page (from 1) and line (from 1, 0: the whole
  int32_t errorLine = 0;  // page or document) that could not be written
  bool ok() const { return error.empty(); }
  std::size_t size() const;
  std::string bytes() const;  // the parts joined
};

// Fails, naming the page and line, for a line that does not encode in 255
// bytes, a page of more lines than linesPerPage or whose record exceeds the
// 65535 bytes an index entry can give, no pages or more than 8190, a
// linesPerPage outside 1 to 510, or a file too large for 32-bit positions.
WrittenDocument writeDocument(std::string_view stub, const DocumentContent& content);
// The same for pages kept elsewhere; `trailer` as DocumentContent's. Large
// documents are encoded on several threads; the bytes are the same.
WrittenDocument writeDocument(std::string_view stub, const DocumentTrailer& trailer,
                              const PageSource& pages);

// The trailer `selfdoc build` starts from: magic, 60 lines per page, margin
// 1, text white on blue (0x1F) or light grey on black (0x07) on a
// monochrome adapter, the background pattern light grey on blue (0x17),
// printing and the resident mode offered, no separators, start in the menu.
DocumentTrailer defaultTrailer();

// Fills a fixed text field with `text`, cut to the width and padded with
// spaces.
void setTrailerText(char* field, std::size_t width, std::string_view text);

// The 8.3 DOS form of a path's file name, upper case, padded with spaces to
// 12: "notes.exe" -> "NOTES.EXE   ". Longer parts are cut (name to 8, the
// last extension to 3) and characters DOS does not allow in names become '_'.
std::string dosFileName(std::string_view path);

}  // namespace selfdoc
