/*
 * Builds document files in memory for tests. buildDocumentImage() encodes the pages into records,
 * works out the index entries and the trailer from their sizes, and hands all of it to
 * buildRawDocumentImage(), which joins the parts. Both ways share the same position arithmetic and
 * serializers, so a test can take a good image's entries and trailer, alter them and build a
 * damaged one.
 */
#include "support/document_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace selfdoc {

DocumentTrailer fixtureTrailer(int16_t linesPerPage) {
  DocumentTrailer t;
  t.magic = trailerMagic;
  setField(t.exeFileName, sizeof t.exeFileName, "TEST.EXE");
  setField(t.title, sizeof t.title, "Test Document");
  setField(t.backgroundText, sizeof t.backgroundText, "TEST");
  t.linesPerPage = linesPerPage;
  t.printMargin = 1;
  t.monoAttribute = 0x07;
  t.colourAttribute = 0x1F;
  t.patternAttribute = 0x13;
  t.printAllowed = -1;
  t.residentAllowed = -1;
  return t;
}

// Fills with spaces first, then copies what fits: "TEST" in a width of 8 gets four spaces behind
// it, and a longer text is cut. No null is added.
void setField(char* field, std::size_t width, std::string_view text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), std::min(width, text.size()));
}

std::string encodePageRecord(const PageLines& lines) {
  std::string lengths;
  std::string text;
  for (const std::string& line : lines) {
    const std::string encoded = encodeLine(line);
    // The record stores each length in one byte, so an encoded line can have at most 255.
    if (encoded.size() > 255) {
      std::fprintf(stderr, "document fixture: a line encodes to %zu bytes\n", encoded.size());
      std::abort();
    }
    lengths += static_cast<char>(encoded.size());
    text += encoded;
  }
  // The index entry holds the record's size in 16 bits; stopping here keeps the cast in
  // buildDocumentImage() from losing bits.
  if (lengths.size() + text.size() > 0xFFFF) {
    std::fprintf(stderr, "document fixture: a page record exceeds 65535 bytes\n");
    std::abort();
  }
  return lengths + text;
}

std::string trailerBytes(const DocumentTrailer& trailer) {
  std::string bytes(trailerSize, '\0');
  serializeTrailer(trailer, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

std::string entryBytes(const PageIndexEntry& entry) {
  std::string bytes(pageIndexEntrySize, '\0');
  serializePageIndexEntry(entry, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// With a stub of 100 bytes and records of 10 and 20, k = 1 gives 111 and k = 2 gives 131. A k at
// or past the number of records adds them all, which is how the index position is found.
uint32_t rawRecordPosition(std::string_view stub, const std::vector<std::string>& records, std::size_t k) {
  std::size_t offset = stub.size();
  for (std::size_t i = 0; i < k && i < records.size(); ++i) offset += records[i].size();
  return static_cast<uint32_t>(offset + 1);
}

uint32_t rawIndexPosition(std::string_view stub, const std::vector<std::string>& records) {
  return rawRecordPosition(stub, records, records.size());
}

std::string buildRawDocumentImage(std::string_view stub, const std::vector<std::string>& records,
                                  const std::vector<PageIndexEntry>& entries,
                                  const DocumentTrailer& trailer) {
  std::string bytes(stub);
  for (const std::string& r : records) bytes += r;
  for (const PageIndexEntry& e : entries) bytes += entryBytes(e);
  bytes += trailerBytes(trailer);
  return bytes;
}

DocumentImage buildDocumentImage(std::string_view stub, const DocumentTrailer& trailerTemplate,
                                 const std::vector<PageLines>& pages) {
  DocumentImage image;
  std::vector<std::string> records;
  std::size_t longest = 1;
  for (const PageLines& lines : pages) {
    records.push_back(encodePageRecord(lines));
    longest = std::max(longest, lines.size());
  }
  for (std::size_t k = 0; k < pages.size(); ++k) {
    PageIndexEntry e;
    e.position = rawRecordPosition(stub, records, k);
    e.byteLength = static_cast<uint16_t>(records[k].size());
    e.lineCount = static_cast<int16_t>(pages[k].size());
    image.entries.push_back(e);
  }
  // The template is copied whole first, so that the values worked out below replace its own.
  image.trailer = trailerTemplate;
  image.trailer.magic = trailerMagic;
  image.trailer.indexPosition = rawIndexPosition(stub, records);
  image.trailer.pageCount = static_cast<int16_t>(pages.size());
  if (image.trailer.linesPerPage == 0) image.trailer.linesPerPage = static_cast<int16_t>(longest);
  // Comes last, because the trailer's bytes must already carry the index position and page count.
  image.bytes = buildRawDocumentImage(stub, records, image.entries, image.trailer);
  return image;
}

}  // namespace selfdoc
