// A document's text as plain lines: what `selfdoc dump` writes, and what a
// document writes when its output is not a terminal. Every stored line of a
// page is one output line without its trailing blanks, and a line holding
// only a form feed stands between two pages, so that `selfdoc build` of the
// text makes the same pages again. The lines are read with the viewer's own
// page loader, so the text is exactly what the pager shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_file.h"
#include "document/line_window.h"
#include "services/dos_services.h"

namespace selfdoc {

enum class TextEncoding : uint8_t {
  utf8,   // every byte through its code page 437 glyph: no control code goes out
  cp437,  // the stored bytes as they are
};

// Where the text goes. False from write: the output failed, and the writer
// stops there.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual bool write(std::string_view bytes) = 0;
};

// The stored lines of page `page` (its lineCount, at most linesPerPage) into
// `lines`, through `window`, which the caller allocated for the document's
// lines per page; its first page half is overwritten.
void readPageLines(LineWindow& window, const DocumentFile& file, DosServices& dos, int16_t page,
                   std::vector<std::string>& lines);

// One stored line as an output line: trailing blanks removed, a line feed
// at the end.
void appendTextLine(std::string& out, std::string_view line, TextEncoding encoding);

// Pages `first` to `last` of the open document (trailer and index read; the
// caller keeps the range inside the document), in pieces of about a
// megabyte. False when the sink refused a piece.
bool writeDocumentText(const DocumentFile& file, DosServices& dos, int16_t first, int16_t last,
                       TextEncoding encoding, TextSink& sink);

}  // namespace selfdoc
