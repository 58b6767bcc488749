/*
 * Holds the line codes, the trailer and the page index entry to exact bytes, with hand-worked
 * examples first and bulk comparisons after. The decode() helpers carry much of the decoder
 * testing: they check the decoded text's length against decodedLength on the way, so a test that
 * drops the result still tests something. The encoder is measured by length against two slower
 * searches, and its output is decoded back to the original line. The word-at-a-time decoder is
 * compared with byte-at-a-time ones over a shared set of generated lines. Random input comes from
 * generators with fixed seeds, so a failing case comes back on the next run.
 */
#include "document/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../../fuzz/byte_at_a_time.h"

namespace selfdoc {
namespace {

using Bytes = std::vector<uint8_t>;

// Decodes from a heap block of exactly the line's size, so that a read past
// its end is caught by the address sanitizer.
std::string decode(const Bytes& bytes) {
  // An empty line still gets a one-byte block, while the count passed on stays 0.
  auto exact = std::make_unique<uint8_t[]>(bytes.size() + (bytes.empty() ? 1 : 0));
  // The data pointer of an empty vector may be null, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  std::string out = decodeLine(exact.get(), bytes.size());
  EXPECT_EQ(out.size(), decodedLength(exact.get(), bytes.size()));
  return out;
}

// For the encoder's output, whose characters may be negative as char; the conversion to uint8_t
// turns them back into the codes 0x80 to 0xFF.
std::string decode(std::string_view encoded) {
  return decode(Bytes(encoded.begin(), encoded.end()));
}

// FF 04 gives 4 spaces, the next four bytes are the literals of "Item", FD 06 2D gives 6 dashes,
// B1 and B2 are a space with '1' and with '2', and FC C4 escapes one high character: 4 + 4 + 6 + 2
// + 2 + 1 = 19.
TEST(DecodeLine, WorkedExampleGivesNineteenCharacters) {
  const Bytes bytes{0xFF, 0x04, 0x49, 0x74, 0x65, 0x6D, 0xFD, 0x06, 0x2D, 0xB1, 0xB2, 0xFC, 0xC4};
  const std::string line = decode(bytes);
  EXPECT_EQ(line, "    Item------ 1 2\xC4");
  EXPECT_EQ(line.size(), 19u);
}

// One table row; the text in front is printed when the row fails, since the bytes alone would be
// hard to place.
struct DecodeCase {
  const char* what;
  Bytes bytes;
  std::string expected;
};

TEST(DecodeLine, SingleCodes) {
  // Bytes up to 0x7F stand for themselves, and 0x80 to 0xFB for a space plus the low seven bits,
  // so 0xFB is a space and 0x7B. FC takes the next byte literally, even when it is a code itself.
  // Expected texts that contain a NUL are built with an explicit length, or they would end at it.
  const std::vector<DecodeCase> cases = {
      {"empty", {}, ""},
      {"literal NUL", {0x00}, std::string(1, '\0')},
      {"literal 7F", {0x7F}, "\x7F"},
      {"0x80 is a space and NUL", {0x80}, std::string(" \0", 2)},
      {"0xA0 is two spaces", {0xA0}, "  "},
      {"0xFB is a space and a brace", {0xFB}, " {"},
      {"FC FC", {0xFC, 0xFC}, "\xFC"},
      {"FC FD", {0xFC, 0xFD}, "\xFD"},
      {"FC FE", {0xFC, 0xFE}, "\xFE"},
      {"FC FF", {0xFC, 0xFF}, "\xFF"},
      {"FC 00", {0xFC, 0x00}, std::string(1, '\0')},
      {"FC 41", {0xFC, 0x41}, "A"},
      {"FF 01 is one space", {0xFF, 0x01}, " "},
      {"FD FF 41 is 255 A", {0xFD, 0xFF, 0x41}, std::string(255, 'A')},
      {"FE FF 41 is 255 A", {0xFE, 0xFF, 0x41}, std::string(255, 'A')},
      {"FD 03 C4", {0xFD, 0x03, 0xC4}, "\xC4\xC4\xC4"},
      {"FF FF", {0xFF, 0xFF}, std::string(255, ' ')},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.what;
}

TEST(DecodeLine, RunCodesFDAndFEAgreeForEveryOperand) {
  // Steps of 17 hit both ends of the count, 0 and 255, with 14 values between them, and each is
  // tried with all 256 characters. A count of 0 must give the empty string.
  for (int n = 0; n < 256; n += 17) {
    for (int c = 0; c < 256; ++c) {
      const Bytes fd{0xFD, static_cast<uint8_t>(n), static_cast<uint8_t>(c)};
      const Bytes fe{0xFE, static_cast<uint8_t>(n), static_cast<uint8_t>(c)};
      ASSERT_EQ(decode(fd), decode(fe));
      ASSERT_EQ(decode(fd), std::string(static_cast<std::size_t>(n), static_cast<char>(c)));
    }
  }
}

TEST(DecodeLine, MalformedLinesDecodeWhatIsThere) {
  // A cut-off code ends the line but keeps what was decoded before it. A run of 0 still consumes
  // its operands: in 41 FD 00 43 42 the 43 belongs to the run and vanishes, and decoding goes on
  // with 42, giving "AB".
  const std::vector<DecodeCase> cases = {
      {"FC at the end", {0x41, 0xFC}, "A"},
      {"FD alone", {0x41, 0xFD}, "A"},
      {"FD without its character", {0x41, 0xFD, 0x05}, "A"},
      {"FE without its character", {0xFE, 0x05}, ""},
      {"FF at the end", {0x41, 0x42, 0xFF}, "AB"},
      {"run of 0 characters", {0x41, 0xFD, 0x00, 0x43, 0x42}, "AB"},
      {"run of 0 spaces", {0x41, 0xFF, 0x00, 0x42}, "AB"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.what;
}

TEST(DecodeLine, NeverReadsPastTheCountForAnyShortInput) {
  // Every input of one and two bytes, and a sample of three-byte ones; the
  // exact-size heap block in decode() turns an over-read into a failure.
  for (int a = 0; a < 256; ++a) {
    decode(Bytes{static_cast<uint8_t>(a)});
    for (int b = 0; b < 256; ++b) decode(Bytes{static_cast<uint8_t>(a), static_cast<uint8_t>(b)});
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    Bytes bytes(1 + rng() % 6);
    // Bytes from 0xF8 to 0xFF make about half of them codes that take operands, so many of these
    // lines of 1 to 6 bytes end in the middle of a code.
    for (auto& x : bytes) x = static_cast<uint8_t>(0xF8 + rng() % 8);
    decode(bytes);
  }
}

// FF FF is the densest code, 255 characters from 2 bytes. 127 of them take 254 bytes and give
// 32,385 spaces; the one byte left is best spent on A0, two more spaces, for 32,387. That still
// fits in a signed 16-bit number.
TEST(DecodeLine, LongestLineFrom255Bytes) {
  Bytes bytes;
  for (int i = 0; i < 127; ++i) bytes.insert(bytes.end(), {0xFF, 0xFF});
  bytes.push_back(0xA0);
  ASSERT_EQ(bytes.size(), 255u);
  EXPECT_EQ(decode(bytes), std::string(32387, ' '));
  EXPECT_LE(32387, std::numeric_limits<int16_t>::max());
}

TEST(DecodeLine, IntoReusesTheOutputAndReplacesItsContent) {
  // Longer than either result, so any old text left behind would show. The second call, with a
  // count of 0, must clear the string rather than leave it alone.
  std::string out = "old text that is longer";
  const uint8_t bytes[] = {0x41, 0xC2};
  decodeLineInto(bytes, 2, out);
  EXPECT_EQ(out, "A B");
  decodeLineInto(bytes, 0, out);
  EXPECT_EQ(out, "");
}

// ---- trailer and index entry ----

TEST(Trailer, FieldsSitAtTheirOffsetsLittleEndian) {
  // Bytes not set below stay 0, so a field read from the wrong offset or in the wrong byte order
  // gives a wrong value. The widths add up without gaps: the 12-byte name from 0x02 ends at 0x0E,
  // the two 35-byte texts at 0x31 and 0x54, and the last option word at 0x70, which is 112.
  uint8_t bytes[trailerSize] = {};
  bytes[0x00] = 0xEE;
  bytes[0x01] = 0xFF;
  // Fills all 12 bytes and leaves no room for a terminating NUL, so the name has to be read back
  // by width.
  std::memcpy(bytes + 0x02, "GUIDE   EXE ", 12);
  std::memcpy(bytes + 0x0E, "Title", 5);
  std::memcpy(bytes + 0x31, "BG", 2);
  const uint8_t index[] = {0x78, 0x56, 0x34, 0x12};
  std::memcpy(bytes + 0x54, index, 4);
  bytes[0x58] = 0xFE;  // pageCount 8190 = 0x1FFE
  bytes[0x59] = 0x1F;
  bytes[0x5A] = 64;
  bytes[0x5C] = 0x11;
  bytes[0x5E] = 0xFF;  // printMargin -1
  bytes[0x5F] = 0xFF;
  bytes[0x60] = 0x07;
  bytes[0x62] = 0x1F;
  bytes[0x64] = 0x22;
  bytes[0x66] = 0x13;
  bytes[0x68] = 0xFF;
  bytes[0x69] = 0xFF;
  bytes[0x6A] = 0x01;
  // The high byte of the word at 0x6C, making it 0x8000. Option words keep their raw value when
  // parsed: this one reads as -32768 and the one before it as 1, not as -1.
  bytes[0x6D] = 0x80;
  bytes[0x6E] = 0xFF;
  bytes[0x6F] = 0xFF;

  const DocumentTrailer t = parseTrailer(bytes);
  EXPECT_EQ(t.magic, 0xFFEE);
  EXPECT_EQ(std::string(t.exeFileName, 12), "GUIDE   EXE ");
  EXPECT_EQ(trimmedField(t.title, sizeof t.title), "Title");
  EXPECT_EQ(trimmedField(t.backgroundText, sizeof t.backgroundText), "BG");
  EXPECT_EQ(t.indexPosition, 0x12345678u);
  EXPECT_EQ(t.pageCount, 8190);
  EXPECT_EQ(t.linesPerPage, 64);
  EXPECT_EQ(t.reserved1, 0x11);
  EXPECT_EQ(t.printMargin, -1);
  EXPECT_EQ(t.monoAttribute, 0x07);
  EXPECT_EQ(t.colourAttribute, 0x1F);
  EXPECT_EQ(t.reserved2, 0x22);
  EXPECT_EQ(t.patternAttribute, 0x13);
  EXPECT_EQ(t.startInPager, -1);
  EXPECT_EQ(t.printAllowed, 1);
  EXPECT_EQ(t.residentAllowed, static_cast<int16_t>(-32768));
  EXPECT_EQ(t.pageSeparators, -1);
}

// Random bytes fill the reserved words, the option words and the text fields too, so parsing may
// neither reject nor normalise anything: whatever is read must be written back bit for bit.
TEST(Trailer, SerializeIsTheExactInverseOfParse) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    uint8_t bytes[trailerSize];
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    uint8_t again[trailerSize] = {};
    serializeTrailer(parseTrailer(bytes), again);
    ASSERT_EQ(0, std::memcmp(bytes, again, trailerSize));
  }
}

TEST(PageIndexEntry, FieldsAndRoundTrip) {
  // The top bits are set on purpose: position and byteLength must come out unsigned, lineCount
  // signed. The -1 also shows that parsing does no range check, so a caller has to check the count
  // itself.
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x84, 0x10, 0xFF, 0xFF, 0xFF};
  const PageIndexEntry e = parsePageIndexEntry(bytes);
  EXPECT_EQ(e.position, 0x84030201u);
  EXPECT_EQ(e.byteLength, 0xFF10);
  EXPECT_EQ(e.lineCount, -1);
  uint8_t again[pageIndexEntrySize] = {};
  serializePageIndexEntry(e, again);
  EXPECT_EQ(0, std::memcmp(bytes, again, pageIndexEntrySize));
}

TEST(TrimmedField, DropsTrailingSpacesAndNulsOnly) {
  struct Case {
    std::string field;
    std::string expected;
  };
  // Blanks and NULs may be mixed at the end and are stripped in any order. Leading blanks and a
  // NUL inside the text stay, and a field of nothing else becomes empty.
  const std::vector<Case> cases = {
      {"Title   ", "Title"},
      {std::string("Title\0\0\0", 8), "Title"},
      {std::string("Ti tle \0 \0", 10), "Ti tle"},
      {std::string("  \0 ", 4), ""},
      {"  lead", "  lead"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trimmedField(c.field.data(), c.field.size()), c.expected);
}

// ---- the encoder against two references written without its shortcut ----

// Reference 1: a shortest path over positions whose edges are every code the
// decoder accepts, each tried through decodeLine itself. It knows nothing of
// the codes' meaning beyond "a run repeats the next character".
std::size_t shortestByDecoder(std::string_view line) {
  const std::size_t n = line.size();
  const std::size_t unreached = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> dist(n + 1, unreached);
  dist[0] = 0;
  // Takes a code as an edge only if its decoded text matches the line at this position. Codes that
  // yield nothing are dropped, as they would add bytes without moving on.
  auto relax = [&](std::size_t from, const Bytes& code) {
    const std::string produced = decodeLine(code.data(), code.size());
    if (produced.empty() || produced.size() > n - from) return;
    if (line.compare(from, produced.size(), produced) != 0) return;
    dist[from + produced.size()] = std::min(dist[from + produced.size()], dist[from] + code.size());
  };
  // One pass from left to right is enough: every edge leads forward, so dist[i] is final by the
  // time i is reached.
  for (std::size_t i = 0; i < n; ++i) {
    if (dist[i] == unreached) continue;
    for (int b = 0; b < 0xFC; ++b) relax(i, {static_cast<uint8_t>(b)});
    for (int c = 0; c < 256; ++c) relax(i, {0xFC, static_cast<uint8_t>(c)});
    const auto c = static_cast<uint8_t>(line[i]);
    // Only the character at i can start a matching run, so it is the only operand tried. Even so
    // each position costs 252 + 256 + 3 x 255 = 1,273 decodes, which is why this reference is
    // given few or short lines.
    for (int k = 1; k < 256; ++k) {
      relax(i, {0xFD, static_cast<uint8_t>(k), c});
      relax(i, {0xFE, static_cast<uint8_t>(k), c});
      relax(i, {0xFF, static_cast<uint8_t>(k)});
    }
  }
  return dist[n];
}

// Reference 2: a forward dynamic program that tries every run length.
std::size_t shortestByAllRuns(std::string_view line) {
  const std::size_t n = line.size();
  std::vector<std::size_t> dist(n + 1, std::numeric_limits<std::size_t>::max());
  dist[0] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(line[i]);
    auto reach = [&](std::size_t to, std::size_t cost) { dist[to] = std::min(dist[to], dist[i] + cost); };
    // Also makes sure that each position has been reached before it is visited, so adding to
    // dist[i] never starts from the maximum value and wraps.
    reach(i + 1, c < 0x80 ? 1 : 2);
    // The limit is 0x7C because 0x80 | 0x7C would be 0xFC, the escape code.
    if (c == ' ' && i + 1 < n && static_cast<uint8_t>(line[i + 1]) < 0x7C) reach(i + 2, 1);
    // The bound i + k <= n is tested before the character is read, so the scan stops at the end of
    // the line.
    for (std::size_t k = 1; k <= 255 && i + k <= n && line[i + k - 1] == line[i]; ++k) {
      reach(i + k, c == ' ' ? 2 : 3);
    }
  }
  return dist[n];
}

std::string randomLine(std::mt19937& rng, std::size_t maxLength, const std::string& alphabet) {
  std::string line;
  const std::size_t length = rng() % (maxLength + 1);
  while (line.size() < length) {
    const char c = alphabet[rng() % alphabet.size()];
    // Runs now and then, long ones too, so run splitting gets exercised.
    const std::size_t repeat = rng() % 8 == 0 ? 1 + rng() % 300 : 1;
    // Cuts the last run so that the line gets exactly the length drawn.
    line.append(std::min(repeat, length - line.size()), c);
  }
  return line;
}

// Neighbours on both sides of each limit: 0x7B can share a byte with a space and 0x7C cannot, 0x7F
// is a one-byte literal and 0x80 needs the escape. The NUL is added separately, and 0xFC and 0xFF
// are characters that look like codes.
const std::string kEdgeAlphabet = std::string(" A{|\x7F\x80\xC4\xFF\xFC", 9) + std::string(1, '\0');

std::vector<std::string> realLines() {
  // Lines of the kind documents hold, plus runs longer than one code can cover. One literal is
  // split before an 'e' because a hex escape takes in every hex digit that follows it.
  return {
      "",
      "    Item------ 1 2\xC4",
      "Chapter 3: Installing the program",
      "   To install, copy the file to your hard disk and type SETUP at the",
      "   DOS prompt.  The installer asks three questions:",
      "      1.  Where do you want the files?      [C:\\DOC]",
      "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
      "\xBA  Name            \xB3 Size    \xB3 Date       \xBA",
      "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
      std::string(108, '='),
      std::string(80, '-'),
      "if (x | y) { z = ~w; }   // bitwise",
      "                                                                    Page 12",
      "Caf\x82 cr\x8Ame br\x81l\x82""e, na\x8Bve r\x82sum\x82",
      "\t\ttab\tseparated\tcolumns",
      std::string(300, ' ') + "x",
      std::string(510, 'A'),
      "a  b   c    d     e      f       g        h",
  };
}

// ---- the word-at-a-time decoder against the byte-at-a-time one ----

// Lines where the word loop turns: every code at every place of short lines
// (so next to each word boundary), its operands cut off at the end or taken
// from the text after it; runs that outgrow the room the line was given;
// and random lines of several byte mixes, from prose to escapes only.
std::vector<Bytes> decoderTestLines() {
  std::vector<Bytes> lines;
  const uint8_t codes[] = {0x00, 0x7F, 0x80, 0xA0, 0xC1, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const uint8_t code : codes) {
        // The filler becomes the operand of the code before it: 0x00 gives runs of 0, 0xFF gives
        // runs of 255, and 'a' and 0xC1 lie between.
        for (const uint8_t filler : {uint8_t{'a'}, uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0xC1}}) {
          Bytes line(length, filler);
          line[at] = code;
          lines.push_back(line);
        }
      }
    }
  }
  Bytes spaces;
  for (int i = 0; i < 127; ++i) spaces.insert(spaces.end(), {0xFF, 0xFF});
  lines.push_back(spaces);
  // 255 characters from the first 3 bytes, then 252 bytes of two characters each: 759 in all from
  // 255 bytes.
  Bytes runThenSpaced{0xFD, 0xFF, 0x41};
  runThenSpaced.resize(255, 0xC1);
  lines.push_back(runThenSpaced);
  // The reverse order: 400 characters from 200 bytes, then 18 runs of 0, 15, 30 and so on up to
  // 255, which add 2,295 more from 54 bytes.
  Bytes spacedThenRuns(200, 0xC1);
  for (int i = 0; i < 18; ++i) spacedThenRuns.insert(spacedThenRuns.end(), {0xFD, static_cast<uint8_t>(i * 15), 0x3D});
  lines.push_back(spacedThenRuns);

  std::mt19937 rng(19);
  for (int i = 0; i < 20000; ++i) {
    Bytes line(rng() % 256);
    const int mix = i % 4;
    for (auto& b : line) {
      const auto r = static_cast<uint32_t>(rng());
      if (mix == 0) {
        b = static_cast<uint8_t>(r);
      } else if (mix == 1) {  // prose: letters, spaced letters, now and then an escape
        const uint32_t kind = r % 100;
        // r % 100 picks the kind: 80 in 100 a small letter, 17 a space with a capital, 3 a code
        // from FC to FF. The letter comes from r / 100, so it does not depend on the kind.
        b = static_cast<uint8_t>(kind < 80 ? 'a' + r / 100 % 26 : kind < 97 ? 0xC1 + r / 100 % 26 : 0xFC + r / 100 % 4);
      } else if (mix == 2) {
        b = static_cast<uint8_t>(0xF8 + r % 8);
      } else {
        b = static_cast<uint8_t>(r % 3 == 0 ? 0xFC + r / 3 % 4 : r / 3);
      }
    }
    lines.push_back(line);
  }
  for (int i = 0; i < 2000; ++i) {
    const std::string text = randomLine(rng, 400, i % 2 == 0 ? kEdgeAlphabet : std::string("ab ABC-=\xCD"));
    const std::string encoded = encodeLine(text);
    // Encodings over 255 bytes are left out, since a stored line cannot be longer.
    if (encoded.size() <= 255) lines.emplace_back(encoded.begin(), encoded.end());
  }
  return lines;
}

TEST(DecodeLine, EqualsTheByteAtATimeDecoderOnEveryInput) {
  // Into a fresh string, and into one reused line after line (as a window
  // slot is), which now and then holds a long line or nothing before; and
  // the DOS build's byte-at-a-time form the same way.
  std::string reused;
  std::size_t n = 0;
  for (const Bytes& line : decoderTestLines()) {
    auto exact = std::make_unique<uint8_t[]>(line.size() + 1);
    if (!line.empty()) std::memcpy(exact.get(), line.data(), line.size());
    const std::string expected = fuzz::byteDecodeLine(exact.get(), line.size());
    ASSERT_EQ(decodeLine(exact.get(), line.size()), expected) << "line " << n;
    ASSERT_EQ(decodedLength(exact.get(), line.size()), expected.size()) << "line " << n;
    // Every 97th line starts from a planted string, by turns the longest possible line and an
    // empty one; the others start from the previous line's result.
    if (n % 97 == 0) reused.assign(n % 2 == 0 ? 32387 : 0, 'x');
    decodeLineInto(exact.get(), line.size(), reused);
    ASSERT_EQ(reused, expected) << "line " << n;
    // Every third string starts empty, the others with twice the expected text, so that text not
    // cut off afterwards is noticed.
    std::string bytewise = n % 3 == 0 ? std::string() : expected + expected;
    decodeLineBytewise(exact.get(), line.size(), bytewise);
    ASSERT_EQ(bytewise, expected) << "line " << n << ", byte at a time";
    ++n;
  }
}

// 256 spaces need FF FF and one literal space, 3 bytes; 300 letters need two runs, of 255 and 45,
// at 3 bytes each.
TEST(EncodeLine, KnownEncodings) {
  EXPECT_EQ(encodeLine(""), "");
  EXPECT_EQ(encodeLine("    Item------ 1 2\xC4").size(), 13u);
  EXPECT_EQ(encodeLine(std::string(255, ' ')), "\xFF\xFF");
  EXPECT_EQ(encodeLine(std::string(256, ' ')).size(), 3u);
  EXPECT_EQ(encodeLine(std::string(300, 'A')).size(), 6u);
  EXPECT_EQ(encodeLine(" A"), "\xC1");
  EXPECT_EQ(encodeLine("\xC4"), "\xFC\xC4");
  EXPECT_EQ(encodeLine(" |").size(), 2u);  // 0x7C cannot follow the space in one byte
}

TEST(EncodeLine, RoundTripsAndMatchesTheAllRunsReference) {
  std::mt19937 rng(1234);
  std::string printable;
  for (int c = 0x20; c < 0x7F; ++c) printable += static_cast<char>(c);
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::vector<std::string> lines = realLines();
  for (int i = 0; i < 3000; ++i) {
    const std::string& alphabet = i % 3 == 0 ? kEdgeAlphabet : i % 3 == 1 ? printable : all;
    // Lines of more than 511 characters outgrow the encoder's stack space of 512 positions and use
    // its heap storage, which the shorter ones never reach.
    lines.push_back(randomLine(rng, i % 10 == 0 ? 900 : 120, alphabet));
  }
  for (const std::string& line : lines) {
    const std::string encoded = encodeLine(line);
    ASSERT_EQ(decode(encoded), line);
    // Compares lengths, not bytes, because a shortest encoding need not be unique: "AAA" takes 3
    // bytes both as literals and as FD 03 41.
    ASSERT_EQ(encoded.size(), shortestByAllRuns(line)) << "line of " << line.size();
    ASSERT_EQ(encodedLength(line), encoded.size());
  }
}

TEST(EncodeLine, MatchesTheDecoderDrivenShortestPath) {
  std::mt19937 rng(99);
  std::vector<std::string> lines;
  for (const std::string& line : realLines()) {
    if (line.size() <= 40) lines.push_back(line);
  }
  for (int i = 0; i < 150; ++i) lines.push_back(randomLine(rng, 10, kEdgeAlphabet));
  // These two need a run cut at 255. After 255 spaces the last one pairs with the 'A', 3 bytes in
  // all; after 255 'B's come two literal 'B's and a space, 6 bytes.
  lines.push_back(std::string(256, ' ') + "A");
  lines.push_back(std::string(257, 'B') + " ");
  for (const std::string& line : lines) {
    ASSERT_EQ(encodeLine(line).size(), shortestByDecoder(line)) << "line of " << line.size();
  }
}

TEST(EncodeLine, ExhaustiveOverSmallLines) {
  // Every line up to 7 characters over characters that sit at the codes'
  // boundaries.
  const std::string alphabet = std::string(" A|\xC4", 4);
  std::vector<std::string> level{""};
  // Each round checks all lines of one length and builds the next from them, so there are 4 to the
  // power of the length: 16,384 at 7.
  for (int length = 0; length <= 7; ++length) {
    std::vector<std::string> next;
    for (const std::string& line : level) {
      const std::string encoded = encodeLine(line);
      ASSERT_EQ(decode(encoded), line);
      ASSERT_EQ(encoded.size(), shortestByAllRuns(line));
      // The decoder-driven search is slow, so it sees only the 1 + 4 + 16 + 64 = 85 shortest
      // lines.
      if (length <= 3) {
        ASSERT_EQ(encoded.size(), shortestByDecoder(line));
      }
      for (char c : alphabet) next.push_back(line + c);
    }
    level = std::move(next);
  }
}

}  // namespace
}  // namespace selfdoc
