#include "document/format.h"

#include <cstring>

namespace selfdoc {

namespace {

uint16_t readU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int16_t readI16(const uint8_t* p) {
  // Through uint16_t so that 0x8000 and above become negative without any
  // signed overflow.
  return static_cast<int16_t>(readU16(p));
}

uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void writeU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFFu);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void writeI16(uint8_t* p, int16_t v) { writeU16(p, static_cast<uint16_t>(v)); }

void writeU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFFu);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFFu);
  p[2] = static_cast<uint8_t>((v >> 16) & 0xFFu);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Trailer offsets.
constexpr std::size_t offMagic = 0x00;
constexpr std::size_t offExeFileName = 0x02;
constexpr std::size_t offTitle = 0x0E;
constexpr std::size_t offBackgroundText = 0x31;
constexpr std::size_t offIndexPosition = 0x54;
constexpr std::size_t offPageCount = 0x58;
constexpr std::size_t offLinesPerPage = 0x5A;
constexpr std::size_t offReserved1 = 0x5C;
constexpr std::size_t offPrintMargin = 0x5E;
constexpr std::size_t offMonoAttribute = 0x60;
constexpr std::size_t offColourAttribute = 0x62;
constexpr std::size_t offReserved2 = 0x64;
constexpr std::size_t offPatternAttribute = 0x66;
constexpr std::size_t offStartInPager = 0x68;
constexpr std::size_t offPrintAllowed = 0x6A;
constexpr std::size_t offResidentAllowed = 0x6C;
constexpr std::size_t offPageSeparators = 0x6E;

static_assert(offPageSeparators + 2 == trailerSize);
static_assert(sizeof(DocumentTrailer::exeFileName) == offTitle - offExeFileName);
static_assert(sizeof(DocumentTrailer::title) == offBackgroundText - offTitle);
static_assert(sizeof(DocumentTrailer::backgroundText) == offIndexPosition - offBackgroundText);

// 0xFD and 0xFE (a run of any character) are told apart from these two only
// by elimination.
constexpr uint8_t codeAnyChar = 0xFC;
constexpr uint8_t codeSpaces = 0xFF;

}  // namespace

DocumentTrailer parseTrailer(const uint8_t* bytes) {
  DocumentTrailer t;
  t.magic = readU16(bytes + offMagic);
  std::memcpy(t.exeFileName, bytes + offExeFileName, sizeof t.exeFileName);
  std::memcpy(t.title, bytes + offTitle, sizeof t.title);
  std::memcpy(t.backgroundText, bytes + offBackgroundText, sizeof t.backgroundText);
  t.indexPosition = readU32(bytes + offIndexPosition);
  t.pageCount = readI16(bytes + offPageCount);
  t.linesPerPage = readI16(bytes + offLinesPerPage);
  t.reserved1 = readU16(bytes + offReserved1);
  t.printMargin = readI16(bytes + offPrintMargin);
  t.monoAttribute = readU16(bytes + offMonoAttribute);
  t.colourAttribute = readU16(bytes + offColourAttribute);
  t.reserved2 = readU16(bytes + offReserved2);
  t.patternAttribute = readU16(bytes + offPatternAttribute);
  t.startInPager = readI16(bytes + offStartInPager);
  t.printAllowed = readI16(bytes + offPrintAllowed);
  t.residentAllowed = readI16(bytes + offResidentAllowed);
  t.pageSeparators = readI16(bytes + offPageSeparators);
  return t;
}

void serializeTrailer(const DocumentTrailer& t, uint8_t* out) {
  writeU16(out + offMagic, t.magic);
  std::memcpy(out + offExeFileName, t.exeFileName, sizeof t.exeFileName);
  std::memcpy(out + offTitle, t.title, sizeof t.title);
  std::memcpy(out + offBackgroundText, t.backgroundText, sizeof t.backgroundText);
  writeU32(out + offIndexPosition, t.indexPosition);
  writeI16(out + offPageCount, t.pageCount);
  writeI16(out + offLinesPerPage, t.linesPerPage);
  writeU16(out + offReserved1, t.reserved1);
  writeI16(out + offPrintMargin, t.printMargin);
  writeU16(out + offMonoAttribute, t.monoAttribute);
  writeU16(out + offColourAttribute, t.colourAttribute);
  writeU16(out + offReserved2, t.reserved2);
  writeU16(out + offPatternAttribute, t.patternAttribute);
  writeI16(out + offStartInPager, t.startInPager);
  writeI16(out + offPrintAllowed, t.printAllowed);
  writeI16(out + offResidentAllowed, t.residentAllowed);
  writeI16(out + offPageSeparators, t.pageSeparators);
}

PageIndexEntry parsePageIndexEntry(const uint8_t* bytes) {
  PageIndexEntry e;
  e.position = readU32(bytes);
  e.byteLength = readU16(bytes + 4);
  e.lineCount = readI16(bytes + 6);
  return e;
}

void serializePageIndexEntry(const PageIndexEntry& entry, uint8_t* out) {
  writeU32(out, entry.position);
  writeU16(out + 4, entry.byteLength);
  writeI16(out + 6, entry.lineCount);
}

std::string trimmedField(const char* field, std::size_t width) {
  std::size_t end = width;
  while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) --end;
  return std::string(field, end);
}

std::size_t decodedLength(const uint8_t* bytes, std::size_t count) {
  std::size_t length = 0;
  std::size_t i = 0;
  while (i < count) {
    const uint8_t b = bytes[i++];
    if (b < 0x80) {
      length += 1;
    } else if (b < codeAnyChar) {
      length += 2;
    } else if (b == codeAnyChar) {
      if (i >= count) break;  // operand missing: the code yields nothing
      ++i;
      length += 1;
    } else {
      const std::size_t operands = b == codeSpaces ? 1 : 2;
      if (count - i < operands) break;
      length += bytes[i];
      i += operands;
    }
  }
  return length;
}

void decodeLineInto(const uint8_t* bytes, std::size_t count, std::string& out) {
  // Sizing first and then filling keeps one allocation per line, which
  // matters when a page of 60 lines is decoded on every page move.
  out.resize(decodedLength(bytes, count));
  char* dst = out.data();
  std::size_t i = 0;
  while (i < count) {
    const uint8_t b = bytes[i++];
    if (b < 0x80) {
      *dst++ = static_cast<char>(b);
    } else if (b < codeAnyChar) {
      *dst++ = ' ';
      *dst++ = static_cast<char>(b & 0x7Fu);
    } else if (b == codeAnyChar) {
      if (i >= count) break;
      *dst++ = static_cast<char>(bytes[i++]);
    } else {
      const std::size_t operands = b == codeSpaces ? 1 : 2;
      if (count - i < operands) break;
      const std::size_t n = bytes[i];
      const char c = b == codeSpaces ? ' ' : static_cast<char>(bytes[i + 1]);
      std::memset(dst, c, n);
      dst += n;
      i += operands;
    }
  }
}

std::string decodeLine(const uint8_t* bytes, std::size_t count) {
  std::string out;
  decodeLineInto(bytes, count, out);
  return out;
}

}  // namespace selfdoc
