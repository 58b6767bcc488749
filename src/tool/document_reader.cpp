#include "tool/document_reader.h"

#include "document/document_file.h"
#include "document/line_window.h"
#include "services/platform_services.h"
#include "tool/html_container.h"

namespace selfdoc {

bool readDocumentPages(const std::string& path, int32_t first, int32_t last,
                       const PageVisitor& visit, std::string& error) {
  // A web page's document is read from the page; every other file as the
  // viewer reads its own.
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

  const int16_t linesPerPage = file.trailer.linesPerPage;
  LineWindow window;
  allocateWindow(window, linesPerPage);
  std::vector<std::string> lines;
  for (int32_t page = first; page <= last && page <= file.trailer.pageCount; ++page) {
    const auto pageNumber = static_cast<int16_t>(page);
    loadPage(window, file, dos, pageNumber, 0);
    int32_t stored = file.pageIndex.entry(page).lineCount;
    if (stored < 0) stored = 0;
    if (stored > linesPerPage) stored = linesPerPage;
    lines.resize(static_cast<std::size_t>(stored));
    for (int32_t k = 1; k <= stored; ++k) lines[static_cast<std::size_t>(k - 1)] = windowSlot(window, k);
    visit(page, lines);
  }
  dos.close(documentFileNumber);
  return true;
}

}  // namespace selfdoc
