// The build of a document from a text, in flat memory: the text is read a
// chunk of whole lines at a time, the chunks are imported and their lines
// encoded on several threads, and the pages are written in order as they
// fill. What is held at any time is the chunks in flight (a bounded number),
// the page being filled and the page index, whatever the size of the text.
// The bytes written are those writeDocument makes of importText's pages.
//
// The text is judged as if it were read whole first, as importText and
// writeDocument judge it: what the limits on the input refuse comes first
// (thrown as soon as it is seen), then a stream that holds a document, then
// the first error of the import in the text's order, then too many pages,
// then a page record too long. Only then does the output's own failure
// count: a sink that fails stops the writing, not the judging.
//
// With the automatic encoding the text is read as UTF-8 until a byte shows
// that it is not (or until the end), and then read again from its start as
// code page 437, the output begun again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/format.h"
#include "tool/file_io.h"
#include "tool/text_import.h"

namespace selfdoc {

class TextInput;

struct TextBuildOptions {
  ImportOptions import;  // import.sourceName names the input in messages
  // Chunks are cut at a line end after about this many bytes.
  std::size_t chunkBytes = std::size_t{256} << 10;
  unsigned threads = 0;  // 0: one a processor, at most 8; 1: this thread only
};

struct TextBuild : ImportCounts {
  // A stream whose last bytes are a document trailer: it holds a document,
  // which is re-packed from a file, not imported. Nothing else is judged.
  bool holdsDocument = false;
  // The text cannot become a document: the message, as importText gives it.
  std::string importError;
  // ... or its pages cannot: the message, as writeDocument gives it.
  std::string documentError;
  bool readAsUtf8 = false;
  int32_t pageCount = 0;
  std::size_t wideLines = 0;  // lines wider than widestVisibleLine, and the widest
  std::size_t widest = 0;
  int32_t widestPage = 0;
  int32_t widestLine = 0;
  bool ok() const { return !holdsDocument && importError.empty() && documentError.empty(); }
};

// Writes `stub`, the pages of the text and the index and trailer (from
// `trailer`, which gives the lines per page and the settings) to `sink`.
// Throws ToolError for the input's limits and read errors; what is wrong
// with the text or its pages is in the result, and then the sink holds no
// usable document.
TextBuild buildTextDocument(TextInput& input, std::string_view stub, const DocumentTrailer& trailer,
                            const TextBuildOptions& options, ByteSink& sink);

}  // namespace selfdoc
