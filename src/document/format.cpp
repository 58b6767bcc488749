#include "document/format.h"

#include <cstring>

#include "document/byte_words.h"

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

// --- line decoding ---------------------------------------------------------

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

// decodeLineInto goes a machine word of code bytes at a time. A word is
// copied out whole, and its first byte with bit 7 set (a spaced character or
// an escape) stops the copy there; then the codes with bit 7 set are taken
// one by one up to the next plain byte, and the next word starts there. So
// plain text costs one load and one store a word, and prose, where about one
// code in six is a spaced character, one step a word of text. The word's
// bit-7 mask does what a table of code classes would. (The DOS build copies
// the plain bytes one by one: byte_words.h says why.)
//
// It writes straight into the caller's string. Going a word at a time it
// does so in one pass: the string is kept at least as long as the rest of
// the line could need without runs (two characters a byte) plus a word for
// the whole-word stores, and grown where a run needs more; at the end it is
// cut to the characters produced. Going a byte at a time (DOS) the line's
// length is counted first and the string made exactly that long: a pop-up's
// heap there is small, and a line twice its length would not fit in it.

namespace {

using namespace bytewords;

// Room for the rest of a line of `left` code bytes that holds no runs.
template <bool words>
std::size_t roomFor(std::size_t left) {
  return 2 * left + (words ? wordBytes : 0);
}

template <bool words>
void decodeInto(const uint8_t* bytes, std::size_t count, std::string& out) {
  out.resize(words ? roomFor<words>(count) : decodedLength(bytes, count));
  char* base = out.data();
  char* o = base;
  const uint8_t* p = bytes;
  const uint8_t* const end = bytes + count;
  while (p != end) {
    if (words && static_cast<std::size_t>(end - p) >= wordBytes) {
      const Word w = loadWord(p);
      storeWord(o, w);
      const Word stops = w & highBits;
      if (stops == 0) {
        p += wordBytes;
        o += wordBytes;
        continue;
      }
      const std::size_t plain = firstMarked(stops);
      p += plain;
      o += plain;
    } else {
      // The last few bytes of the line (in the DOS build, all of them).
      while (p != end && *p < 0x80) *o++ = static_cast<char>(*p++);
    }
    // The codes with bit 7 set, one by one up to the next plain byte.
    while (p != end && *p >= 0x80) {
      const uint8_t b = *p++;
      if (b < codeAnyChar) {
        o[0] = ' ';
        o[1] = static_cast<char>(b & 0x7Fu);
        o += 2;
        continue;
      }
      if (b == codeAnyChar) {
        if (p == end) break;  // operand missing: the code yields nothing
        *o++ = static_cast<char>(*p++);
        continue;
      }
      const std::size_t operands = b == codeSpaces ? 1 : 2;
      if (static_cast<std::size_t>(end - p) < operands) {
        p = end;
        break;
      }
      const std::size_t n = p[0];
      const uint8_t c = b == codeSpaces ? uint8_t{' '} : p[1];
      p += operands;
      const auto at = static_cast<std::size_t>(o - base);
      const std::size_t need = at + n + roomFor<words>(static_cast<std::size_t>(end - p));
      if (words && need > out.size()) {
        out.resize(need);
        base = out.data();
        o = base + at;
      }
      if (words && n <= 4 * wordBytes) {
        for (std::size_t i = 0; i < n; i += wordBytes) storeWord(o + i, everyByte(c));
      } else {
        std::memset(o, c, n);
      }
      o += n;
    }
  }
  out.resize(static_cast<std::size_t>(o - base));
}

}  // namespace

void decodeLineInto(const uint8_t* bytes, std::size_t count, std::string& out) {
  decodeInto<wordSteps>(bytes, count, out);
}

void decodeLineBytewise(const uint8_t* bytes, std::size_t count, std::string& out) {
  decodeInto<false>(bytes, count, out);
}

std::string decodeLine(const uint8_t* bytes, std::size_t count) {
  std::string out;
  decodeLineInto(bytes, count, out);
  return out;
}

}  // namespace selfdoc
