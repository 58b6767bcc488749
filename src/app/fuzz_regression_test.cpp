// The fuzz targets' checks in the ordinary build: every input kept in
// fuzz/regressions/<target>/ is replayed through the check that found it
// (the document reader's also over a real file and the POSIX services), so
// that a fault once found stays fixed; and the checks' own plain readings
// are held against worked examples, so that a check that has gone wrong
// cannot pass everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/document_reader_check.h"
#include "../../fuzz/key_decoder_check.h"
#include "../../fuzz/line_decoder_check.h"
#include "../../fuzz/text_import_check.h"
#include "../../fuzz/viewer_session_check.h"
#include "support/host_services.h"
#include "support/document_fixture.h"
#include "support/temp_dir.h"

namespace selfdoc {
namespace {

using Check = std::string (*)(const uint8_t*, std::size_t);

// Gives the checks the byte pointer and length they take. The length travels with the view, so
// zero bytes inside an input are kept. An empty result means the check passed; otherwise it is the
// text of the failure.
std::string run(Check check, std::string_view bytes) {
  return check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::vector<std::filesystem::path> keptInputs(const std::string& target) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = std::filesystem::path(SELFDOC_SOURCE_DIR) / "fuzz" / "regressions" / target;
  std::error_code error;
  // With the error code passed in, a folder that cannot be opened gives an empty list instead of
  // an exception, so a target without kept inputs is no failure.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the replay order the same on every run.
  std::sort(files.begin(), files.end());
  return files;
}

std::string documentThroughRealFile(const std::string& bytes) {
  TempDir dir;
  const std::string path = dir.file("DOCUMENT.EXE");
  // A failed write comes back as text like a failed check, so the caller's comparison with ""
  // reports it instead of passing over it.
  if (!writeFile(path, bytes)) return "cannot write " + path;
  HostDosServices dos(path, "");
  return fuzz::checkDocumentReader(bytes, dos, path);
}

TEST(FuzzRegression, EveryKeptInputPassesItsCheck) {
  // The viewer session's check is wrapped in a lambda because it also takes an optional report, so
  // its own type does not fit Check.
  const struct {
    const char* target;
    Check check;
  } targets[] = {
      {"document_reader", fuzz::checkDocumentReaderInput},
      {"key_decoder", fuzz::checkKeyDecoderInput},
      {"line_decoder", fuzz::checkLineDecoderInput},
      {"text_import", fuzz::checkTextImportInput},
      {"viewer_session",
       [](const uint8_t* data, std::size_t size) { return fuzz::checkViewerSessionInput(data, size); }},
  };
  for (const auto& t : targets) {
    for (const std::filesystem::path& file : keptInputs(t.target)) {
      const std::string bytes = readFile(file.string());
      EXPECT_EQ(run(t.check, bytes), "") << file;
      if (std::string(t.target) == "document_reader") {
        EXPECT_EQ(documentThroughRealFile(bytes), "") << file;
      }
    }
  }
}

std::string numberedDocument(int pages, int16_t linesPerPage, bool separators) {
  std::vector<PageLines> content;
  for (int p = 1; p <= pages; ++p) {
    PageLines lines;
    for (int k = 1; k <= linesPerPage; ++k) {
      lines.push_back("Page " + std::to_string(p) + " line " + std::to_string(k) +
                      std::string(static_cast<std::size_t>(k) * 7, ' ') + "end");
    }
    content.push_back(lines);
  }
  DocumentTrailer trailer = fixtureTrailer(linesPerPage);
  trailer.pageSeparators = separators ? -1 : 0;
  return buildDocumentImage("MZ", trailer, content).bytes;
}

TEST(FuzzChecks, AWellFormedDocumentPassesTheReaderCheck) {
  // The smallest document, one page of one line, stands beside one with separators and one whose
  // pages are long enough to need split blank runs.
  for (const std::string& doc :
       {numberedDocument(1, 1, false), numberedDocument(5, 20, true), numberedDocument(3, 64, false)}) {
    EXPECT_EQ(run(fuzz::checkDocumentReaderInput, doc), "");
    EXPECT_EQ(documentThroughRealFile(doc), "");
  }
}

TEST(FuzzChecks, TheReferenceDecodesTheWorkedExample) {
  // FF 04 is four blanks and FD 06 with a hyphen is six hyphens. B1 and B2 are a blank plus the
  // character 80h lower, so " 1" and " 2". FC passes the next byte, C4, through as it is.
  EXPECT_EQ(fuzz::ReferenceDocument::decode("\xFF\x04"
                                            "Item\xFD\x06-\xB1\xB2\xFC\xC4"),
            "    Item------ 1 2\xC4");
  // Cut-off codes and runs of nothing produce nothing.
  EXPECT_EQ(fuzz::ReferenceDocument::decode("a\xFD\x05"), "a");
  // The explicit length 5 is needed because the text holds a zero byte. FF 00 is a run of no
  // blanks, and the closing FC has no byte to follow it. The literal is split so that the b is not
  // read as part of the hex escape.
  EXPECT_EQ(fuzz::ReferenceDocument::decode(std::string_view("a\xFF\x00"
                                                             "b\xFC",
                                                             5)),
            "ab");
}

TEST(FuzzChecks, TheShortestEncodingIsFoundByTrial) {
  EXPECT_EQ(fuzz::shortestEncodedLength(""), 0u);
  EXPECT_EQ(fuzz::shortestEncodedLength(" a"), 1u);    // one space-and-character code
  EXPECT_EQ(fuzz::shortestEncodedLength("\xC4"), 2u);  // FC C4
  // A run code takes three bytes, so three hyphens gain nothing by it and four are the first to
  // save one.
  EXPECT_EQ(fuzz::shortestEncodedLength(std::string(3, '-')), 3u);
  EXPECT_EQ(fuzz::shortestEncodedLength(std::string(4, '-')), 3u);    // FD 04 2D
  EXPECT_EQ(fuzz::shortestEncodedLength(std::string(300, ' ')), 4u);  // FF FF, FF 2D
  // 2 for the blanks, 4 for Item, 3 for the hyphens, 2 for " 1 2" and 2 for the last character
  // make 13.
  EXPECT_EQ(fuzz::shortestEncodedLength("    Item------ 1 2\xC4"), 13u);
}

TEST(FuzzChecks, TheReferenceImportFollowsTheRules) {
  ImportOptions options;
  options.linesPerPage = 2;
  // The tab fills up to column 8 and the blanks at the line's end go. CR LF and a lone CR each end
  // one line, so d is the third line and opens page 2. The line feed right after the form feed
  // adds no empty line, and the closing form feed adds no empty page.
  fuzz::ReferenceImport r = fuzz::referenceImport("a\tb  \r\nc\rd\f\ne\f", options);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pages, (std::vector<std::vector<std::string>>{{"a       b", "c"}, {"d"}, {"e"}}));

  options.wrapColumns = 5;
  // "one two" would be 7 characters, so it breaks at the blank; "three" just fits in 5. A word
  // longer than the width is cut: 11 characters become 5, 5 and 1. Pages still hold two lines.
  r = fuzz::referenceImport("one two three fourfivesix", options);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pages,
            (std::vector<std::vector<std::string>>{{"one", "two"}, {"three", "fourf"}, {"ivesi", "x"}}));

  // Wrapping has to be off here, or the 300 characters would be split into short lines. They hold
  // no blanks and no repeats, so no code can shorten them.
  options.wrapColumns = 0;
  std::string unpackable;
  for (int i = 0; i < 150; ++i) unpackable += "ab";
  EXPECT_FALSE(fuzz::referenceImport(unpackable, options).ok);
  options.encoding = InputEncoding::utf8;
  // E9 opens a multi-byte sequence that never continues. With the encoding fixed to UTF-8 the
  // import fails instead of reading it as another character set.
  EXPECT_FALSE(fuzz::referenceImport("caf\xE9", options).ok);

  // Terminal formatting out, then transliteration.
  options = {};
  // The overstruck N counts as one character, so the tab adds 7 blanks. The long dash becomes a
  // hyphen, the underlined x stays an x, and the title sequence goes up to its bell. The e with
  // its combining accent becomes the single character 82h, and the lone Esc at the end stays.
  r = fuzz::referenceImport("\x1B[1mN\bN\x1B[0m\t\xE2\x80\x94 x\b_ \x1B]0;t\ae\xCC\x81\x1B", options);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pages, (std::vector<std::vector<std::string>>{{"N       - x \x82\x1B"}}));
}

TEST(FuzzChecks, TextsPassTheImportCheck) {
  const std::string options = std::string{'\x18', '\x03', '\x0F', '\x00'};  // auto, in parts, 4 lines, wrap 16
  for (const std::string& text :
       {std::string("plain\ntext\n"), std::string("\xE2\x94\x8C\xE2\x94\x80 box\f\r\nx"),
        std::string("caf\xE9\tlatin\xFF"), std::string(2000, ' ') + "far",
        std::string("\x1B[1mN\bNA\bA\x1B[0m\t_\bx \x1B]0;t\a\xE2\x80\x9Cq\xE2\x80\x9D e\xCC\x81 \xE4\xB8\xAD")}) {
    // Each text runs under three option headers. They are built from character lists because a
    // plain literal would end at its first zero byte.
    EXPECT_EQ(run(fuzz::checkTextImportInput, options + text), "") << text;
    EXPECT_EQ(run(fuzz::checkTextImportInput, std::string{'\x12', '\x00', '\x00', '\x00'} + text), "") << text;
    EXPECT_EQ(run(fuzz::checkTextImportInput, std::string{'\x10', '\x00', '\x00', '\x03'} + text), "") << text;
  }
}

TEST(FuzzChecks, KeyBytesPassTheDecoderCheck) {
  std::string bytes;
  // Each key byte is followed by a 40h byte. The keys are Ctrl+Left, F1, a plain letter, a
  // two-byte UTF-8 character and a final Esc with nothing after it.
  for (char c : std::string("\x1b[1;5D\x1bOPa\xC3\xA9\x1b")) bytes += std::string{c, '\x40'};
  EXPECT_EQ(run(fuzz::checkKeyDecoderInput, bytes), "");
}

std::string sessionKeys(std::initializer_list<KeyCode> keys) {
  std::string out;
  for (KeyCode key : keys) {
    const auto& table = fuzz::session::keyTable;
    const auto at = std::find(table.begin(), table.end(), key);
    // A key in the table is sent as its index, another as its code plus 60h: '1' (31h) would be
    // 91h. The sum has to fit one byte, so codes above 9Fh must be in the table.
    out += static_cast<char>(at != table.end() ? at - table.begin() : key + 0x60);
  }
  return out;
}

TEST(FuzzChecks, ASessionThroughEveryScreenPassesTheViewerCheck) {
  // Every wait of the pager is checked, from '1' to the Esc that leaves it:
  // nine in all, and one more for each match the two space bars find.
  const std::string keys =
      sessionKeys({'1',      keyPageDown, keyEnd,   keyRight, keyTab,    'F', keyF1,    '3',
                   keyEnter, keyF3,       'L',      'I',      'N',       'E', ' ',      '4',
                   keyEnter, keySpace,    keySpace, keyF2,    keyEscape, '3', keyEnter, '4'});
  const struct {
    std::string document;
    int pagerScreens;
  } cases[] = {
      {numberedDocument(6, 20, true), 11},  // "line 4" on every page
      {numberedDocument(2, 5, false), 10},  // the second space bar finds no more
  };
  for (const auto& c : cases) {
    // Colour, monochrome, and a TSR: option, which this build declines.
    for (char flags : {'\x00', '\x01', '\x02'}) {
      // The second byte is the number of keys, 24 here, which marks where the document begins; it
      // has to fit one byte.
      const std::string input = std::string{flags, static_cast<char>(keys.size())} + keys + c.document;
      fuzz::SessionReport report;
      EXPECT_EQ(
          fuzz::checkViewerSessionInput(reinterpret_cast<const uint8_t*>(input.data()), input.size(), &report),
          "");
      // A session that ended early could still pass the check, so the count shows that the pager
      // was reached: 9 + 2 = 11 and 9 + 1 = 10. The declined install ends before a screen is
      // drawn, hence 0.
      EXPECT_EQ(report.pagerScreens, flags == '\x02' ? 0 : c.pagerScreens);
    }
  }
}

}  // namespace
}  // namespace selfdoc
