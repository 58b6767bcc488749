// A document file checked as a whole: the trailer, the page index and every
// page record, with the problems found in them. `info` reports it; `dump`,
// `build` (re-packing a document) and `view` refuse what it rejects.
//
// A file is valid when its trailer passes the checks the viewer makes (the
// magic, 1 to 8190 pages, 1 to 510 lines per page) and also: the index lies
// inside the file, every record lies inside the file, every lineCount is 0
// to linesPerPage, every byteLength is lineCount plus the sum of the line
// lengths, and no encoded line ends inside a code or holds a run of 0.
//
// A web page that carries a document (html_container.h) is checked as the
// document it carries, whose size is documentSize; a payload that cannot be
// read whole is one more problem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/format.h"
#include "tool/viewer_stub.h"

namespace selfdoc {

struct DocumentCheck {
  bool opened = false;       // false: openError says why (a missing file, a folder)
  std::string openError;
  bool readFailed = false;   // an I/O error part way; readError says which
  std::string readError;
  uint64_t fileSize = 0;      // the file's own size
  uint64_t documentSize = 0;  // the document's: fileSize, or what a page carries
  const ViewerTarget* platform = nullptr;  // what the stub is for, by its first bytes; null: unknown
  bool htmlPage = false;      // a web page carrying the document
  bool hasTrailer = false;   // at least 112 bytes, the last ones starting EE FF
  bool trailerUsable = false;  // and the viewer's own checks pass too
  DocumentTrailer trailer;   // as stored, when hasTrailer
  bool indexRead = false;
  std::vector<PageIndexEntry> entries;  // entries[0] is page 1
  uint64_t storedLines = 0;  // the sum of the lineCounts
  uint64_t stubSize = 0;     // bytes before the first page record
  std::vector<std::string> problems;  // the first maxReportedProblems
  std::size_t problemCount = 0;       // all of them
  bool valid() const { return opened && !readFailed && hasTrailer && problemCount == 0; }
};

constexpr std::size_t maxReportedProblems = 20;

DocumentCheck checkDocument(const std::string& path);

// Why a checked file that has no trailer is no document, for a message
// after the path: "not a selfdoc document (no trailer)", or what is wrong
// with the document a web page carries.
std::string whyNoDocument(const DocumentCheck& check);

// Whether the bytes end in a trailer the viewer would accept: a document, or
// a stub that is one already.
bool endsInDocumentTrailer(std::string_view fileBytes);

}  // namespace selfdoc
