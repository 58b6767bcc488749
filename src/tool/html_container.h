// The web page form of a document: one HTML file that carries the web
// viewer and the document (doc/format.md has the layout).
//
// A document file is its stub followed by the pages, the index and the
// trailer, and the format's positions count from the file's first byte.
// The page cannot hold those bytes as they are, so it holds them as base64
// in a script element of its own, the marker, which stands where the
// stub ends: the page's text up to the payload is the stub, and instead of
// being repeated in the payload it is counted, in the marker's data-before
// attribute. The document the viewer reads is that many bytes (read as
// zeros) followed by the decoded payload, so every position holds.
//
// The tool writes such a page from the web viewer's page (the html
// target's stub, whose marker is empty), and reads one back for info, dump,
// a re-pack into another target and the checks: the payload is found by
// the last marker in the page, which the viewer's own text never holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/dos_services.h"
#include "tool/file_io.h"

namespace selfdoc {

constexpr std::string_view htmlDocumentMarker =
    "<script id=\"selfdoc-document\" type=\"application/octet-stream\" data-before=\"";
// The count is written with this many digits, so that it is known before
// the page around it is.
constexpr std::size_t htmlCountDigits = 10;
constexpr std::string_view htmlMarkerEnd = "</script>";

// Whether a file that begins with these bytes is an HTML page.
bool looksLikeHtml(std::string_view firstBytes);

// The web viewer's page split at its empty marker.
struct HtmlTemplate {
  std::string_view head;  // up to and with the marker's opening text
  std::string_view tail;  // from the marker's closing tag on
};
// False, with `error` saying why, when the page holds no empty marker or
// more than one marker.
bool splitHtmlTemplate(std::string_view page, HtmlTemplate& parts, std::string& error);

// The stub of a document for the page: its text up to the payload, with
// that text's own length as the count.
std::string htmlStub(const HtmlTemplate& page);

// Writes a document laid out behind htmlStub(page) as the page that
// carries it, to `out` as the bytes come: the stub as it is (it is the
// page's text up to the payload), the rest as the payload's base64, and at
// finish the page's tail. The document can be written by a builder that
// knows nothing of pages.
class HtmlPageSink : public ByteSink {
 public:
  HtmlPageSink(const HtmlTemplate& page, ByteSink& out);
  ~HtmlPageSink() override;
  bool write(std::string_view bytes) override;
  bool restart() override;
  // The payload's last bytes and the page's tail; false when writing failed.
  bool finish();

 private:
  class Base64;
  const HtmlTemplate page_;
  ByteSink& out_;
  std::size_t stubLeft_;
  bool payloadBegun_ = false;
  std::unique_ptr<Base64> payload_;
};

// A document as a page carries it.
struct HtmlDocument {
  uint64_t before = 0;  // the positions the page counts instead of carrying
  std::string bytes;    // the payload, decoded
  bool cutShort = false;   // the page ends inside the payload
  std::string problem;     // why the payload could not be read whole, or empty
  uint64_t size() const { return before + bytes.size(); }
  // Reads the document's bytes from `offset` (0-based); false when the
  // document ends before `count` bytes.
  bool readAt(uint64_t offset, void* buffer, std::size_t count) const;
};

// The document in a page's bytes; false when they hold no marker.
bool parseHtmlDocument(std::string_view page, HtmlDocument& document);
// The same for a file, read only when it begins as a page: false when it
// is none (error empty) or cannot be read (error says why).
bool loadHtmlDocument(const std::string& path, HtmlDocument& document, std::string& error);

// DosServices that open `path` as the page's document, for the viewer's
// own reader; output, standard output and every other name fail.
std::unique_ptr<DosServices> htmlDocumentServices(const std::string& path, const HtmlDocument& document);

}  // namespace selfdoc
