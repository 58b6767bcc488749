// Document images for tests: the bytes of a document file (a stub standing
// for the executable, the page records, the page index, the trailer) built
// in memory, either from pages of text or from raw records and index entries
// so that a test can craft a damaged document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/format.h"

namespace selfdoc {

using PageLines = std::vector<std::string>;  // code page 437 text, one line each

// A trailer with the magic, a title and the given page length; everything a
// builder fills in left zero.
DocumentTrailer fixtureTrailer(int16_t linesPerPage = 64);

// One page record: the line lengths, then the encoded lines. Every given
// line is stored, empty ones included.
std::string encodePageRecord(const PageLines& lines);

struct DocumentImage {
  std::string bytes;
  DocumentTrailer trailer;              // as written
  std::vector<PageIndexEntry> entries;  // entries[0] describes page 1
};

// stub, records, index, trailer. The trailer is the template with magic,
// indexPosition and pageCount filled in, and linesPerPage too when the
// template's is 0 (the longest page, at least 1).
DocumentImage buildDocumentImage(std::string_view stub, const DocumentTrailer& trailerTemplate,
                                 const std::vector<PageLines>& pages);

// stub, the records back to back, the entries, the trailer, all exactly as
// given: nothing is filled in or checked.
std::string buildRawDocumentImage(std::string_view stub, const std::vector<std::string>& records,
                                  const std::vector<PageIndexEntry>& entries,
                                  const DocumentTrailer& trailer);
// The 1-based position at which record k (from 0) of such an image starts,
// and that of the index behind the records.
uint32_t rawRecordPosition(std::string_view stub, const std::vector<std::string>& records,
                           std::size_t k);
uint32_t rawIndexPosition(std::string_view stub, const std::vector<std::string>& records);

// Bytes helpers.
std::string trailerBytes(const DocumentTrailer& trailer);
std::string entryBytes(const PageIndexEntry& entry);
void setField(char* field, std::size_t width, std::string_view text);  // space padded

}  // namespace selfdoc
