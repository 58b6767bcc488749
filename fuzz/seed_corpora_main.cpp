// Writes the seed corpora of the fuzz targets into OUT/<target>/:
//
//   seed_corpora OUT [--documents FILE...] [--texts FILE...]
//
// Built in: documents made with the test fixtures (well-formed ones of
// several shapes, every line code, and damaged ones: short files, a wrong
// magic, out-of-range counts, records and indexes past the end, cut-off
// codes), encoded lines with a search key, the key sequences of doc/keys.md
// with their timing, texts with every import rule in them, and viewer
// sessions that visit every screen.
// Each document given (fuzz/run passes those `selfdoc build` wrote and the
// test corpus) also seeds the reader and the viewer sessions; each text
// given seeds the import under a few option sets.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "document/format.h"
#include "support/document_fixture.h"
#include "viewer_session_check.h"

namespace {

using namespace selfdoc;

// The directory given as OUT. main must set it before the first seed call, because seed builds its
// paths from it.
std::string outDir;
// Counts the files written, for the closing message; seed raises it after a write has succeeded.
int written = 0;

// Creates one level only, so the parent has to exist. The result is ignored because the directory
// is often there already; any other failure shows up when seed cannot open its file.
void makeDir(const std::string& path) { ::mkdir(path.c_str(), 0755); }

// Every output file goes through here. The target directory is made on demand, so a new target
// needs no setup elsewhere. Names must differ within a target, since a repeated name replaces the
// earlier file.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
  makeDir(outDir + "/" + target);
  std::ofstream out(outDir + "/" + target + "/" + name, std::ios::binary);
  out << bytes;
  // Tested after the write, so this also catches a file that could not be opened: writing to an
  // unopened stream sets its failure state. The program ends at once rather than go on with a
  // corpus that lacks a seed.
  if (!out) {
    std::fprintf(stderr, "seed_corpora: cannot write %s/%s/%s\n", outDir.c_str(), target.c_str(), name.c_str());
    std::exit(1);
  }
  ++written;
}

// Reads the bytes unchanged, NULs included. A file that cannot be opened yields an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The part after the last slash: "corpus/a.txt" gives "a.txt", and a path without a slash is
// returned whole. This keeps seed names free of subdirectories, which seed would not create.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- documents -------------------------------------------------------------

std::vector<PageLines> numbered(int pages, int lines, const std::string& extra = "") {
  std::vector<PageLines> out;
  for (int p = 1; p <= pages; ++p) {
    PageLines page;
    for (int k = 1; k <= lines; ++k)
      page.push_back("Page " + std::to_string(p) + " line " + std::to_string(k) + extra);
    out.push_back(page);
  }
  return out;
}

std::string document(int16_t linesPerPage, const std::vector<PageLines>& pages, bool separators = false,
                     bool print = true, bool resident = true, bool startInPager = false) {
  // Starts from the fixture's trailer and changes just the four switches, which are stored as -1
  // for true and 0 for false.
  DocumentTrailer t = fixtureTrailer(linesPerPage);
  t.pageSeparators = separators ? -1 : 0;
  t.printAllowed = print ? -1 : 0;
  t.residentAllowed = resident ? -1 : 0;
  t.startInPager = startInPager ? -1 : 0;
  return buildDocumentImage("MZ", t, pages).bytes;
}

// Pairs of seed name and file bytes. main uses the name both for the reader's seed and as the
// prefix of the session seeds, so names must be unique and fit in a file name.
std::vector<std::pair<std::string, std::string>> fixtureDocuments() {
  std::vector<std::pair<std::string, std::string>> docs;
  docs.push_back({"one-page", document(20, numbered(1, 20))});
  docs.push_back({"numbered-20", document(20, numbered(6, 20), true)});
  docs.push_back({"numbered-5", document(5, numbered(9, 5), false, false, false)});
  docs.push_back({"numbered-64", document(64, numbered(3, 64), false, true, false, true)});
  docs.push_back({"one-line", document(1, numbered(30, 1), true)});

  // Long lines, runs and every character: sideways scrolling and the codes.
  PageLines wide;
  // One column more than an 80-column screen shows.
  wide.push_back(std::string(81, 'x'));
  wide.push_back(std::string(200, ' ') + "far right");
  wide.push_back("    Item ------ 1 2 \xC4\xC4\xC4 \xDB\xDB end");
  std::string all;
  // Starts at 1, so NUL is left out and the line holds the 127 characters 1 to 127.
  for (int c = 1; c < 128; ++c) all += static_cast<char>(c);
  wide.push_back(all);
  std::string high;
  for (int c = 128; c < 256; ++c) high += static_cast<char>(c);
  // The first 100 of the 128 upper characters, that is 128 to 227.
  wide.push_back(high.substr(0, 100));
  wide.push_back("Search me: needle NEEDLE NeEdLe");
  wide.push_back("");
  wide.push_back(std::string(109, '='));
  // The same eight lines twice. They do not fill a page of 24, so this document also has short
  // pages.
  docs.push_back({"wide", document(24, {wide, wide}, true)});

  // The worked example's codes, stored by hand.
  const std::string example =
      "\xFF\x04"
      "Item\xFD\x06-\xB1\xB2\xFC\xC4";
  // A line is stored as a length byte and its codes. The codes here are 13 bytes long, so the
  // record is 14 bytes, and that is the byte length its index entry gives.
  const std::string record = std::string(1, static_cast<char>(example.size())) + example;
  DocumentTrailer t = fixtureTrailer(3);
  t.pageCount = 1;
  // Position, byte length and line count. Position 3 is the byte right after the two of "MZ",
  // counted from 1.
  PageIndexEntry e{3, static_cast<uint16_t>(record.size()), 1};
  // The index position depends on the prefix and the records, so both must be the same here and in
  // the build call below; changing one alone would leave the trailer pointing elsewhere.
  t.indexPosition = rawIndexPosition("MZ", {record});
  docs.push_back({"codes", buildRawDocumentImage("MZ", {record}, {e}, t)});

  // Damaged ones.
  auto raw = [](std::vector<std::string> records, std::vector<PageIndexEntry> entries, DocumentTrailer tr) {
    return buildRawDocumentImage("MZ", records, entries, tr);
  };
  // The literal is split after \x05 because a hex escape takes in as many hex digits as follow,
  // and "abc" would be read as part of it. Keep such splits when editing these strings.
  const std::string good =
      "\x03\x02\x05"
      "abcXY"
      "\xFF\x20\x41\x42";
  const uint32_t first = rawRecordPosition("MZ", {good}, 0);
  // The base for the damaged documents: one page, at most 4 lines on it. The cases below mostly
  // change one entry or one trailer field, so that a failure points to a single cause.
  DocumentTrailer d = fixtureTrailer(4);
  d.pageCount = 1;
  d.indexPosition = rawIndexPosition("MZ", {good});
  // The entry claims 9 lines although the trailer allows 4 on a page.
  docs.push_back({"damaged-linecount-above", raw({good}, {{first, static_cast<uint16_t>(good.size()), 9}}, d)});
  docs.push_back(
      {"damaged-linecount-negative", raw({good}, {{first, static_cast<uint16_t>(good.size()), -1}}, d)});
  // 65535 is the largest value the 16-bit byte length can hold, far more than this tiny image
  // contains.
  docs.push_back({"damaged-bytelength-past-end", raw({good}, {{first, 65535, 3}}, d)});
  docs.push_back({"damaged-position-zero", raw({good}, {{0, 8, 3}}, d)});
  docs.push_back({"damaged-position-past-end", raw({good}, {{100000, 8, 3}}, d)});
  docs.push_back({"damaged-lengths-past-record", raw({"\x09\x09\x09"
                                                      "abc"},
                                                     {{first, 6, 3}}, d)});
  docs.push_back(
      {"damaged-cut-codes", raw({"\x01\xFD\x02\xFD\x05\x41\x01\xFC\x02\xFF\x00\x41"}, {{first, 12, 4}}, d)});
  DocumentTrailer far = d;
  // Close enough to the top of 32 bits that adding a small size wraps: 0xFFFFFFF0 plus 16 is 0. A
  // bounds check that adds before it compares would accept such a position.
  far.indexPosition = 0xFFFFFFF0u;
  docs.push_back({"damaged-index-wraps", raw({good}, {{first, static_cast<uint16_t>(good.size()), 3}}, far)});
  DocumentTrailer many = d;
  // Three pages are promised but one index entry is written, so reading the second entry runs into
  // whatever follows the index.
  many.pageCount = 3;
  docs.push_back({"damaged-index-short", raw({good}, {{first, static_cast<uint16_t>(good.size()), 3}}, many)});
  // None, negative, one more than the 8190 pages a document may have, and the largest 16-bit
  // value. The number becomes part of the seed name, so -1 gives a double hyphen.
  for (int count : {0, -1, 8191, 32767}) {
    DocumentTrailer c = d;
    c.pageCount = static_cast<int16_t>(count);
    docs.push_back({"damaged-pagecount-" + std::to_string(count), raw({good}, {{first, 11, 3}}, c)});
  }
  for (int lines : {0, -1, 511, 32767, 510}) {
    DocumentTrailer c = d;
    c.linesPerPage = static_cast<int16_t>(lines);
    docs.push_back({"damaged-linesperpage-" + std::to_string(lines), raw({good}, {{first, 11, 3}}, c)});
  }
  DocumentTrailer noisy = d;
  // Even places get their own index and odd ones 0xFF: 0, FF, 2, FF, 4 and so on. The title thus
  // begins with a NUL and has control characters between high bytes, with no regard for its
  // meaning as text.
  for (std::size_t i = 0; i < sizeof noisy.title; ++i) noisy.title[i] = static_cast<char>(i % 2 ? 0xFF : i);
  for (std::size_t i = 0; i < sizeof noisy.backgroundText; ++i) noisy.backgroundText[i] = static_cast<char>(i);
  docs.push_back({"damaged-control-title", raw({good}, {{first, 11, 3}}, noisy)});
  DocumentTrailer magic = d;
  // The same two byte values that short-112 starts with below, in the opposite order when stored
  // low byte first.
  magic.magic = 0xEEFF;
  docs.push_back({"damaged-magic", raw({good}, {{first, 11, 3}}, magic)});
  docs.push_back({"short-0", ""});
  docs.push_back({"short-1", "\xEE"});
  // One byte shorter than short-112, so the pair lies on either side of that length.
  docs.push_back({"short-111", std::string(111, '\xEE')});
  std::string exactly(112, '\0');
  exactly[0] = '\xEE';
  exactly[1] = '\xFF';
  docs.push_back({"short-112", exactly});
  return docs;
}

// --- viewer sessions --------------------------------------------------------

uint8_t keyByte(KeyCode key, bool duringRun = false) {
  // The table is searched first, so a key listed there is written as its index, plus 0x40 when it
  // is to arrive during a run. Seeds depend on the table's order: moving an entry changes the
  // bytes written here.
  for (std::size_t i = 0; i < fuzz::session::keyTable.size(); ++i) {
    if (fuzz::session::keyTable[i] == key) return static_cast<uint8_t>(i + (duringRun ? 0x40 : 0));
  }
  // Other keys from 0x20 to 0x9F move up by 0x60 and fill 0x80 to 0xFF: a blank becomes 0x80, and
  // 'a' (0x61) becomes 0xC1 if the table lacks it. duringRun has no effect on this form.
  if (key >= 0x20 && key <= 0x9F) return static_cast<uint8_t>(key + 0x60);
  // A key with no byte form ends the program, so a script cannot silently lose a key.
  std::fprintf(stderr, "seed_corpora: key %d cannot be written\n", key);
  std::exit(1);
}

// Writes keys for normal arrival. A key that must come during a run is added with keyByte
// directly, as the search script does for Esc.
std::string keyScript(const std::vector<KeyCode>& keys) {
  std::string out;
  for (KeyCode k : keys) out += static_cast<char>(keyByte(k));
  return out;
}

std::string typed(std::string_view text) {
  std::string out;
  // The cast through unsigned char matters where char is signed: a byte such as 0x82 would
  // otherwise turn negative and be refused by keyByte.
  for (char c : text) out += static_cast<char>(keyByte(static_cast<KeyCode>(static_cast<unsigned char>(c))));
  return out;
}

// Layout: the flags, the number of key bytes, the key bytes, then the document up to the end of
// the input.
std::string session(uint8_t flags, const std::string& keys, const std::string& doc) {
  std::string s;
  s += static_cast<char>(flags);
  // The count has to fit in one byte. It and the keys are cut at the same 255, so the document
  // still begins where the count says it does.
  s += static_cast<char>(keys.size() > 255 ? 255 : keys.size());
  s += keys.substr(0, 255);
  return s + doc;
}

// The order matters: seedSessions numbers its files by it and picks scripts 0 and 1 for the flag
// variants, so new scripts belong at the end.
std::vector<std::string> keyScripts() {
  std::vector<std::string> scripts;
  // The pager: scrolling, sideways, colours, go to page.
  scripts.push_back(
      keyScript({'1',         keyPageDown, keyPageDown, keyDown, keyEnd,       keyUp,   keyPageUp,
                 keyHome,     keyRight,    keyTab,      keyTab,  keyCtrlRight, keyLeft, keyShiftTab,
                 keyCtrlLeft, 'F',         'B',         'f',     'b',          keyF1}) +
      typed("3") + keyScript({keyEnter, keyF1}) + typed("99") + keyScript({keyEscape, keyF1}) + typed("-5") +
      keyScript({keyEnter, keyEscape, keyEscape}));
  // Search: a match, continue, no match, Esc during the walk.
  scripts.push_back(keyScript({'1', keyF3}) + typed("line 2") +
                    keyScript({keyEnter, keySpace, keySpace, keySpace}) + keyScript({keyF3}) + typed("NEEDLE") +
                    keyScript({keyEnter, keyTab, keySpace, keyEnter, keyF3}) + typed("nothing like it") +
                    keyScript({keyEnter, keyEnter, keyF3}) + typed("zz") + keyScript({keyEnter}) +
                    std::string(1, static_cast<char>(keyByte(keyEscape, true))) + keyScript({keyEscape, '4'}));
  // The field editor inside the prompt box.
  scripts.push_back(keyScript({'1', keyF3}) + typed("abc") +
                    keyScript({keyHome, keyInsert, 'X', keyEnd, keyBackspace, keyDelete, keyLeft, keyRight,
                               keyEnter, keyEscape, keyEscape}));
  // Printing: the dialog from the menu and F2 in the pager.
  scripts.push_back(
      keyScript({'2', keyEnter, keyEnter, keyEnter, keyEnter, keyEnter, 'x', '2', keyEnter}) + typed("A") +
      keyScript({keyEnter, keyEnter, keyEnter, keyEnter, keyEnter, '1', keyPageDown, keyF2, keyEscape, '4'}));
  // The menu's other choices.
  scripts.push_back(keyScript({'3', keyEnter, keyF4}));
  // Has no leading menu digit, so F1 and the keys after it go to the first screen instead of the
  // pager.
  scripts.push_back(keyScript({keyF1, keyEnd, keyF10, keyEscape, keyF3, 'x', keyF2, keyEscape, keyEscape}));
  return scripts;
}

// Writes nine files for a document: one for each of the six scripts with flags 0, and three that
// repeat script 0 or 1 under other flags.
void seedSessions(const std::string& name, const std::string& doc) {
  const std::vector<std::string> scripts = keyScripts();
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    seed("viewer_session_fuzz", name + "-keys" + std::to_string(i), session(0, scripts[i], doc));
  }
  seed("viewer_session_fuzz", name + "-mono-tsr", session(0x03, scripts[0], doc));
  seed("viewer_session_fuzz", name + "-tsr-off", session(0x02, scripts[1], doc));
  // 5 << 3 is 0x28: the number 5 sits above the three lowest bits, which stay 0.
  seed("viewer_session_fuzz", name + "-failing-read", session(static_cast<uint8_t>(5 << 3), scripts[0], doc));
}

// --- keys -------------------------------------------------------------------

// Bytes that arrive together, then a pause longer than the Esc delay.
std::string burst(std::string_view bytes) {
  // Each input byte is followed by a timing byte, 0x40 within the burst and 0xC0 after its last
  // byte. Esc [ A becomes 1B 40 5B 40 41 C0. An empty input gives no output, not even a pause.
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    out += static_cast<char>(i + 1 == bytes.size() ? 0xC0 : 0x40);
  }
  return out;
}

// Turns one list of sequences into separate seeds and several joined ones. The separate seeds are
// named by position, so inserting a sequence in the middle renames those after it.
void seedKeys() {
  const char* sequences[] = {"\x1bOP",
                             "\x1bOQ",
                             "\x1bOR",
                             "\x1bOS",
                             "\x1b[15~",
                             "\x1b[17~",
                             "\x1b[21~",
                             "\x1b[23~",
                             "\x1b[24~",
                             "\x1b[A",
                             "\x1b[B",
                             "\x1b[C",
                             "\x1b[D",
                             "\x1b[5~",
                             "\x1b[6~",
                             "\x1b[1~",
                             "\x1b[4~",
                             "\x1b[2~",
                             "\x1b[3~",
                             "\x1b[Z",
                             "\x1b[1;5D",
                             "\x1b[1;5C",
                             "\x1b[1;5A",
                             "\x1b[1;5H",
                             "\x1b[5;5~",
                             "\x1b[1;2P",
                             "\x1b[1;3D",
                             "\x1bx",
                             "\x1bq",
                             "\x1b\x04",
                             "\r",
                             "\n",
                             "\x7f",
                             "\x1b",
                             "\t",
                             "\x01",
                             std::string_view("\0", 1).data(),
                             "a",
                             "\xC3\xA9",
                             "\x1b[[A",
                             "\x1b[[E",
                             "\x1bOA",
                             "\x1bOH",
                             "\x1b[7~",
                             "\x1b[8~",
                             "\x1b[2$",
                             "\x1b[3^",
                             "\x1b[5@",
                             "\x1b[a",
                             "\x1bOa",
                             "\x1bOM",
                             "\x1bOj",
                             "\x1bOy",
                             "\x1b[?1;2c",
                             "\x1b[1:2A",
                             "\x1b[",
                             "\x1bO",
                             "\x1b\x1b[A",
                             "\xE2\x94\x80",
                             "\xF0\x9F\x98\x80",
                             "\xED\xA0\x80",
                             "\x80\xBF",
                             "\x1b[99999999999999999999A",
                             "\x1b[1;2;3;4;5;6;7~"};
  int n = 0;
  for (const char* s : sequences) {
    std::string bytes = s;
    // The list holds C strings, so the NUL key reads as an empty one. It is put back here as a
    // single zero byte, as burst would produce nothing for it otherwise.
    if (bytes.empty()) bytes = std::string(1, '\0');
    seed("key_decoder_fuzz", "sequence-" + std::to_string(n++), burst(bytes));
  }
  std::string all;
  // Joined bursts keep the pause after each sequence, so a decoder has to return to its starting
  // state many times in one input.
  for (const char* s : sequences) all += burst(*s ? s : std::string(1, '\0'));
  seed("key_decoder_fuzz", "all-sequences", all);
  // The same keys with no pause between them, and a byte at a time.
  std::string together;
  for (const char* s : sequences) {
    // The braces make a string of exactly these two characters, the byte and a zero timing byte.
    // Parentheses would mean a count and a fill character.
    for (const char* p = s; *p; ++p) together += std::string{*p, '\x00'};
  }
  seed("key_decoder_fuzz", "no-pauses", together);
  std::string slow;
  // Here the same timing byte follows each byte, so the gaps also fall inside the three escape
  // sequences and not just between them.
  for (char c : std::string("\x1b[1;5D\x1bOP\x1b[6~")) slow += std::string{c, '\x3F'};
  seed("key_decoder_fuzz", "slow-bytes", slow);
  std::string flood;
  // 200 presses of one key, 400 bytes of input, with no pause anywhere.
  for (int i = 0; i < 200; ++i) flood += std::string{'a', '\x00'};
  seed("key_decoder_fuzz", "unread-flood", flood);
}

// --- texts ------------------------------------------------------------------

std::string options(uint8_t flags, uint8_t lines, uint8_t wrap, uint8_t text = 0) {
  // Always four bytes, zeros included, because the braces list characters and do not stop at a
  // NUL. The text starts right behind them, so the length of this header must not vary.
  return std::string{static_cast<char>(flags), static_cast<char>(lines), static_cast<char>(wrap),
                     static_cast<char>(text)};
}

// Five files for each text, the same bytes under five different headers, so that one text meets
// several encodings, widths and page lengths.
void seedTexts(const std::string& name, const std::string& text) {
  seed("text_import_fuzz", name + "-auto", options(0x10, 59, 0) + text);
  seed("text_import_fuzz", name + "-wrap40", options(0x18 | 0x40, 19, 39) + text);
  seed("text_import_fuzz", name + "-cp437", options(0x12, 0, 0) + text);
  seed("text_import_fuzz", name + "-utf8-replace-wrap1", options(0x1D, 0xFF, 0) + text);
  seed("text_import_fuzz", name + "-strict-keep-controls", options(0x14, 30, 0, 3) + text);
}

// --- encoded lines and a search key ----------------------------------------

// The input of line_decoder: the key's length and bytes, then lines, each a
// length byte and its codes.
std::string lineInput(const std::string& key, const std::vector<std::string>& codes) {
  // Key "A" with the one line "A\xFC" gives 01 41 02 41 FC. The key and each line must be no
  // longer than 255 bytes, or the length byte wraps and the rest is divided up wrongly.
  std::string out(1, static_cast<char>(key.size()));
  out += key;
  for (const std::string& c : codes) {
    out += static_cast<char>(c.size());
    out += c;
  }
  return out;
}

// The prose goes through encodeLine, so its codes are well-formed; the malformed seed gives its
// codes by hand, as the encoder would not write them.
void seedLines() {
  const std::vector<std::string> prose = {
      encodeLine("Chapter 3: Installing the program"),
      encodeLine("   To install, copy the file to your hard disk and type SETUP at the"),
      encodeLine("\xC9" + std::string(76, '\xCD') + "\xBB"),
      encodeLine("\xBA  Name            \xB3 Size    \xB3 Date       \xBA"),
      encodeLine(std::string(108, '=')),
      encodeLine("Caf\x82 cr\x8Ame br\x81l\x82" "e, na\x8Bve r\x82sum\x82"),
      encodeLine(std::string(40, ' ') + "Page 12"),
  };
  seed("line_decoder_fuzz", "prose", lineInput("SETUP", prose));
  // The text has "Caf" with a capital, so this key differs from it in case.
  seed("line_decoder_fuzz", "prose-lower-key", lineInput("caf", prose));
  // Both bytes are frame characters. They stand side by side at the right end of the box's top
  // line, after its run of 76 equal bytes.
  seed("line_decoder_fuzz", "frames", lineInput("\xCD\xBB", prose));
  // Cut-off codes, runs of 0 and of 255, every escape at the end.
  seed("line_decoder_fuzz", "malformed",
       lineInput("A", {"A\xFC", "A\xFD", "A\xFD\x05", std::string("\xFD\x00" "C", 3), "\xFF",
                       std::string("\xFF\xFF\xFD\xFF" "A\xFE\xFF\x00", 8), "\x80\xFB\xFC\xFC"}));
}

void seedBuiltInTexts() {
  // Has CR LF, CR alone and LF alone as line ends, blanks before a line end, and form feeds in
  // mid-line, in a row of line ends and before a line feed.
  seedTexts("rules",
            "First line\twith a tab\r\nsecond   \rthird\n\fnew page\ftext\fafter\n\n\f\n"
            "  indented   words go on and on past any width you like to wrap at\n"
            "\x01\x02\x1b\x7f control bytes\n");
  // Overstrikes, then complete sequences, then cut-off ones. By the reference import "x\b_" stays
  // x, since an underscore does not replace a letter, "_\bu" becomes u, and "ab\b\bcd" becomes cd.
  seedTexts("terminal",
            "N\bNA\bAM\bME\bE _\bu_\bn +\bo x\b_ \xE2\x80\x90\b\xE2\x80\x90 ab\b\bcd\n"
            "\x1b[01;31m\x1b[Kred\x1b[m\x1b[K\tx \x1b]0;title\x07 \x1b]8;;file://h/x\x1b\\link\x1b]8;;\x1b\\\n"
            "\x1b(B\x1b" "7\x1b[?25l \xC2\x9B" "1m \xC2\x9D" "0;t\xC2\x9C \x1b[12 \x1b]0;cut\n\x1b\n");
  // The accent after "e" combines with it into a character code page 437 has. The one after a
  // blank has nothing to combine with, so the reference import drops it when it transliterates.
  seedTexts("transliteration",
            "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94 \xE2\x80\xA6 \xC5\x81\xC3\xB3" "d\xC5\xBA "
            "e\xCC\x81 a\xCC\x84 \xCC\x81x \xEF\xAC\x81 \xE2\x80\x8B \xE4\xB8\xAD\n");
  // Starts with a byte order mark, which the reference import leaves out when it reads the text as
  // UTF-8.
  seedTexts("utf8",
            "\xEF\xBB\xBF\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 caf\xC3\xA9 \xE2\x98\xBA \xE2\x97\x8B\n"
            "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE4\xB8\xAD\n");
  // \xE9 before a blank is no valid UTF-8, so automatic detection has to fall back to code page
  // 437.
  seedTexts("latin1", "caf\xE9 \xFF\xFE stray bytes \x80\n");
  seedTexts("utf16", "\xFF\xFEh\0i\0");
  // 300 letters without a blank can be wrapped only by cutting inside the word, and the long run
  // of blanks tests the skipping after a break. The last line has no line end, so it must be
  // finished at the end of the input.
  seedTexts("long-line",
            std::string(300, 'a') + " " + std::string(5000, ' ') + "b\n" + std::string(130, '\xB0'));
  // The reference import makes five pages of this: three empty ones, one with "a", and an empty
  // one. The CR LF goes with the form feed before it, and just one empty page is removed at the
  // end.
  seedTexts("form-feeds", "\f\f\fa\f\r\n\f");
  // The input is then the four option bytes and nothing more.
  seedTexts("empty", "");
  std::string many;
  // 300 lines, more than the one-byte line setting can express.
  for (int i = 0; i < 300; ++i) many += "line " + std::to_string(i) + "\n";
  seedTexts("many-lines", many);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: seed_corpora OUT [--documents FILE...] [--texts FILE...]\n");
    // 64 is the customary exit status for wrong usage; a file that cannot be written gives 1
    // instead.
    return 64;
  }
  outDir = argv[1];
  makeDir(outDir);

  // Each built-in document serves twice, for the reader alone and behind the key scripts. The
  // built-in seeds are written before the file arguments are looked at, so they exist even if
  // those turn out wrong.
  for (const auto& [name, bytes] : fixtureDocuments()) {
    seed("document_reader_fuzz", name, bytes);
    seedSessions(name, bytes);
  }
  seedKeys();
  seedLines();
  seedBuiltInTexts();

  std::string mode;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--documents" || arg == "--texts") {
      // Holds for the files that follow until the other option appears, so both options may be
      // repeated and mixed.
      mode = arg;
      continue;
    }
    const std::string bytes = readAll(arg);
    // Files from different directories with the same base name get the same seed name, and the
    // later one then replaces the earlier.
    const std::string name = baseName(arg);
    if (mode == "--documents") {
      seed("document_reader_fuzz", name, bytes);
      seedSessions(name, bytes);
    } else if (mode == "--texts") {
      seedTexts(name, bytes);
    } else {
      std::fprintf(stderr, "seed_corpora: %s: say --documents or --texts first\n", arg.c_str());
      return 64;
    }
  }
  std::printf("%d seeds in %s\n", written, outDir.c_str());
  return 0;
}
