/*
 * Reads the pages of a document through the viewer's own code, for callers that want lines or
 * finished text. Both entry points go through withOpenDocument, which picks the services for a web
 * page or a plain file, reads the trailer and then the index, runs the caller's part and closes
 * the document. A false result comes with a reason in error.
 */
#include "tool/document_reader.h"

#include "document/document_file.h"
#include "document/line_window.h"
#include "services/platform_services.h"
#include "tool/html_container.h"

namespace selfdoc {

namespace {

// Opens the document at `path` as the viewer does and hands it to `use`. A
// web page's document is read from the page; every other file as the viewer
// reads its own.
template <typename Use>
bool withOpenDocument(const std::string& path, std::string& error, const Use& use) {
  // Declared before the services made from it, so that it is destroyed after them.
  HtmlDocument carried;
  std::string pageError;
  const std::unique_ptr<DosServices> services =
      loadHtmlDocument(path, carried, pageError) ? htmlDocumentServices(path, carried) : platformServices(path);
  DosServices& dos = *services;
  DocumentFile file;
  file.documentFileName = path;
  if (!readDocumentTrailer(file, dos)) {
    dos.close(documentFileNumber);
    error = "the viewer cannot open it (no valid trailer)";
    return false;
  }
  if (!readPageIndex(file, dos)) {
    dos.close(documentFileNumber);
    error = "the viewer cannot read its page index";
    return false;
  }
  use(file, dos);
  dos.close(documentFileNumber);
  return true;
}

}  // namespace

bool readDocumentPages(const std::string& path, int32_t first, int32_t last,
                       const PageVisitor& visit, std::string& error) {
  return withOpenDocument(path, error, [&](const DocumentFile& file, DosServices& dos) {
    LineWindow window;
    allocateWindow(window, file.trailer.linesPerPage);
    // One vector serves page after page; a visitor that wants to keep lines copies them.
    std::vector<std::string> lines;
    // A last beyond the document means up to its end. Nothing here raises first, so it has to be
    // at least 1.
    for (int32_t page = first; page <= last && page <= file.trailer.pageCount; ++page) {
      readPageLines(window, file, dos, static_cast<int16_t>(page), lines);
      visit(page, lines);
    }
  });
}

bool readDocumentText(const std::string& path, int32_t first, int32_t last, TextEncoding encoding,
                      TextSink& sink, std::string& error) {
  return withOpenDocument(path, error, [&](const DocumentFile& file, DosServices& dos) {
    const int32_t end = last < file.trailer.pageCount ? last : file.trailer.pageCount;
    // A range that begins after the last page writes nothing and still counts as success.
    if (first <= end)
      writeDocumentText(file, dos, static_cast<int16_t>(first), static_cast<int16_t>(end), encoding, sink);
  });
}

}  // namespace selfdoc
