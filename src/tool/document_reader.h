// The pages of a document as the viewer reads them: opened, checked and
// decoded by the viewer's own routines (readDocumentTrailer, readPageIndex,
// loadPage over the POSIX DOS services, or over the document a web page
// carries), so that what `dump` writes and what `build` re-packs is exactly
// what the viewer shows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/document_text.h"

namespace selfdoc {

// One page: its stored lines (lineCount of them, at most linesPerPage),
// decoded to code page 437.
using PageVisitor = std::function<void(int32_t page, const std::vector<std::string>& lines)>;

// Calls `visit` for pages `first` to `last` in order. False, with `error`
// saying why, when the viewer's reader cannot open the document or read its
// index; the caller checks the page range beforehand.
bool readDocumentPages(const std::string& path, int32_t first, int32_t last,
                       const PageVisitor& visit, std::string& error);

// The text of pages `first` to `last` into `sink` (document_text.h), as a
// document whose output is not a terminal writes it. False, with `error`,
// as for readDocumentPages; a sink that refuses a piece ends the text early
// with true (the caller knows its own sink's failure).
bool readDocumentText(const std::string& path, int32_t first, int32_t last, TextEncoding encoding,
                      TextSink& sink, std::string& error);

}  // namespace selfdoc
