// The records of the document file format; the format itself is described in
// doc/format.md. All numbers are little-endian and all file positions 1-based.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace selfdoc {

constexpr std::size_t trailerSize = 112;
constexpr uint16_t trailerMagic = 0xFFEE;
// The in-memory page index must stay below 64 KB: (8190 + 1) x 8 bytes.
constexpr int16_t maxPageCount = 8190;
// The page window holds 2L + 3 decoded lines; this bounds it.
constexpr int16_t maxLinesPerPage = 510;
constexpr std::size_t pageIndexEntrySize = 8;

// The last 112 bytes of a document. Field order and widths are the file's.
struct DocumentTrailer {
  uint16_t magic = 0;
  char exeFileName[12] = {};
  char title[35] = {};
  char backgroundText[35] = {};
  uint32_t indexPosition = 0;
  int16_t pageCount = 0;
  int16_t linesPerPage = 0;
  uint16_t reserved1 = 0;
  int16_t printMargin = 0;
  uint16_t monoAttribute = 0;
  uint16_t colourAttribute = 0;
  uint16_t reserved2 = 0;
  uint16_t patternAttribute = 0;
  // Option words: 0 is off, anything else on (written as -1).
  int16_t startInPager = 0;
  int16_t printAllowed = 0;
  int16_t residentAllowed = 0;
  int16_t pageSeparators = 0;
};

struct PageIndexEntry {
  uint32_t position = 0;    // 1-based position of the page record
  uint16_t byteLength = 0;  // record length: line lengths plus encoded lines
  int16_t lineCount = 0;    // lines stored in the record, 0 to L
};

DocumentTrailer parseTrailer(const uint8_t* bytes);  // exactly trailerSize bytes
void serializeTrailer(const DocumentTrailer& trailer, uint8_t* out);  // trailerSize bytes
PageIndexEntry parsePageIndexEntry(const uint8_t* bytes);  // pageIndexEntrySize bytes
void serializePageIndexEntry(const PageIndexEntry& entry, uint8_t* out);

// A fixed text field of the trailer without its trailing blanks and NULs.
std::string trimmedField(const char* field, std::size_t width);

// Decodes one encoded line (0 to 255 bytes). Malformed lines decode as far
// as they go and never read past `count`: a code whose operands are cut off
// by the end yields nothing, a run of 0 yields nothing. 255 bytes decode to
// at most 32,387 characters.
std::string decodeLine(const uint8_t* bytes, std::size_t count);
// The same into `out`, reusing its storage (the page loader decodes into the
// window's slots).
void decodeLineInto(const uint8_t* bytes, std::size_t count, std::string& out);
// decodeLineInto as the DOS build has it, a byte at a time instead of a
// word: here for the tests that hold both to the same results.
void decodeLineBytewise(const uint8_t* bytes, std::size_t count, std::string& out);
// How many characters decodeLine would produce, without producing them.
std::size_t decodedLength(const uint8_t* bytes, std::size_t count);

// The shortest encoding of a line of code page 437 characters that the line
// codes allow. The caller checks that it fits in 255 bytes. (Written by the
// tool only; it lives in line_encoder.cpp so that a viewer build can leave it
// out.)
std::string encodeLine(std::string_view line);
// The length of encodeLine(line), without building it.
std::size_t encodedLength(std::string_view line);

}  // namespace selfdoc
