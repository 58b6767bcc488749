/*
 * Turns a range of pages into text and hands it to a sink in pieces. writeDocumentText reuses one
 * window, one list of lines and one buffer: readPageLines fills the list for a page, and
 * appendTextLine adds its lines to the buffer.
 */
#include "document/document_text.h"

#include "services/code_page_437.h"

namespace selfdoc {

void readPageLines(LineWindow& window, const DocumentFile& file, DosServices& dos, int16_t page,
                   std::vector<std::string>& lines) {
  loadPage(window, file, dos, page, 0);
  // The count comes from the file, so it is held to 0 to linesPerPage: -1 gives no lines, and 600
  // in a window of 510 gives 510.
  int32_t stored = file.pageIndex.entry(page).lineCount;
  if (stored < 0) stored = 0;
  if (stored > window.linesPerPage) stored = window.linesPerPage;
  lines.resize(static_cast<std::size_t>(stored));
  for (int32_t k = 1; k <= stored; ++k) lines[static_cast<std::size_t>(k - 1)] = windowSlot(window, k);
}

void appendTextLine(std::string& out, std::string_view line, TextEncoding encoding) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') --end;
  const std::string_view text = line.substr(0, end);
  if (encoding == TextEncoding::utf8) {
    for (char c : text) {
      const auto byte = static_cast<uint8_t>(c);
      if (byte >= 0x20 && byte < 0x7F) {
        out += c;
      } else {
        appendUtf8(out, cp437ToUnicode(byte));
      }
    }
  } else {
    out.append(text);
  }
  out += '\n';
}

bool writeDocumentText(const DocumentFile& file, DosServices& dos, int16_t first, int16_t last,
                       TextEncoding encoding, TextSink& sink) {
  constexpr std::size_t pieceSize = 1 << 20;
  LineWindow window;
  allocateWindow(window, file.trailer.linesPerPage);
  std::vector<std::string> lines;
  std::string piece;
  // Counted in 32 bits so that the loop can end when last is 32767, which a 16-bit counter could
  // not pass.
  for (int32_t page = first; page <= last; ++page) {
    readPageLines(window, file, dos, static_cast<int16_t>(page), lines);
    // On a line of its own, which the import reads as a page break and
    // nothing more, so a page that starts with an empty line keeps it.
    if (page > first) piece += "\f\n";
    for (const std::string& line : lines) appendTextLine(piece, line, encoding);
    // Tested between pages, so a piece can exceed pieceSize by part of a page.
    if (piece.size() >= pieceSize) {
      if (!sink.write(piece)) return false;
      piece.clear();
    }
  }
  // An empty range writes nothing and succeeds.
  return piece.empty() || sink.write(piece);
}

}  // namespace selfdoc
