/*
 * Tests the writer from three sides: exact bytes and refusals, comparison with an image built by
 * the test fixture, and reading back through the viewer's own routines. Small helpers make the
 * content and pick the trailer and index entries out of the finished bytes. Line texts are
 * computed from page and line numbers, so every run of the tests sees the same documents.
 */
#include "tool/document_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document_file.h"
#include "document/line_window.h"
#include "services/services_posix.h"
#include "support/document_fixture.h"
#include "support/temp_dir.h"
#include "tool/document_reader.h"
#include "tool/tool_test_helpers.h"

namespace selfdoc {
namespace {

using Pages = std::vector<std::vector<std::string>>;

// A linesPerPage of 0 replaces the default 60 and leaves the writer to take the longest page.
DocumentContent contentOf(Pages pages, int16_t linesPerPage = 0) {
  DocumentContent content;
  content.trailer = defaultTrailer();
  content.trailer.linesPerPage = linesPerPage;
  content.pages = std::move(pages);
  return content;
}

// The bytes must hold at least a whole trailer, so this is for documents that were written, not
// for a refused one, whose bytes are empty.
DocumentTrailer trailerOf(const std::string& bytes) {
  return parseTrailer(reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size() - trailerSize));
}

// Pages count from 1 and so does indexPosition, hence the two subtractions.
PageIndexEntry entryOf(const std::string& bytes, uint32_t indexPosition, int page) {
  return parsePageIndexEntry(reinterpret_cast<const uint8_t*>(bytes.data()) + indexPosition - 1 +
                             (page - 1) * pageIndexEntrySize);
}

// Lines that exercise every kind of code: runs of blanks and of other
// characters, space-and-character pairs, characters from 0x80 up.
std::string variedLine(int page, int line) {
  std::string text = "p" + std::to_string(page) + " l" + std::to_string(line);
  switch ((page + line) % 5) {
    case 0: text += std::string(static_cast<std::size_t>(line % 40), ' ') + "\xC4\xC4\xC4 end"; break;
    case 1: text += " \xDA" + std::string(static_cast<std::size_t>(line % 70), '\xC4') + "\xBF"; break;
    case 2: text += "\x01\x7F\x80\xFF caf\x82"; break;
    // Drops the page and line prefix as well, to get a truly empty line.
    case 3: text.clear(); break;
    default: text += std::string(static_cast<std::size_t>(page % 200), '=') + "|"; break;
  }
  return text;
}

TEST(DocumentWriter, LaysOutStubRecordsIndexAndTrailer) {
  const WrittenDocument written = writeDocument("STUB", contentOf({{"ab", "", "c"}, {"x"}}));
  ASSERT_TRUE(written.ok()) << written.error;
  const std::string bytes = written.bytes();

  // Records: the line lengths, then the encoded lines.
  const std::string expected = std::string("STUB") + std::string("\x02\x00\x01", 3) + "ab" "c" + "\x01" "x";
  // The lengths 2, 0, 1 contain a zero byte, so that literal is given its size of 3; read as a C
  // string it would stop after the first length.
  ASSERT_EQ(bytes.substr(0, expected.size()), expected);

  const DocumentTrailer t = trailerOf(bytes);
  EXPECT_EQ(t.magic, trailerMagic);
  EXPECT_EQ(t.pageCount, 2);
  EXPECT_EQ(t.linesPerPage, 3);  // the longest page, when left 0
  // The stub's 4 bytes and records of 6 and 2 make 12, so the index starts at 13.
  EXPECT_EQ(t.indexPosition, expected.size() + 1);
  EXPECT_EQ(bytes.size(), expected.size() + 2 * pageIndexEntrySize + trailerSize);

  const PageIndexEntry first = entryOf(bytes, t.indexPosition, 1);
  EXPECT_EQ(first.position, 5u);  // 1-based: just after the 4-byte stub
  // Three length bytes, then "ab" and "c"; the empty line adds nothing but its length.
  EXPECT_EQ(first.byteLength, 6);
  EXPECT_EQ(first.lineCount, 3);
  const PageIndexEntry second = entryOf(bytes, t.indexPosition, 2);
  EXPECT_EQ(second.position, 11u);
  EXPECT_EQ(second.byteLength, 2);
  EXPECT_EQ(second.lineCount, 1);
}

// The single line would give a linesPerPage of 1 if the writer worked it out; 60 must survive
// because it was given.
TEST(DocumentWriter, KeepsTheTrailerFieldsItIsGiven) {
  DocumentContent content = contentOf({{"x"}}, 60);
  setTrailerText(content.trailer.title, sizeof content.trailer.title, "Title");
  content.trailer.printMargin = 7;
  content.trailer.pageSeparators = -1;
  content.trailer.reserved1 = 0x1234;
  const DocumentTrailer t = trailerOf(writeDocument("", content).bytes());
  EXPECT_EQ(trimmedField(t.title, sizeof t.title), "Title");
  EXPECT_EQ(t.printMargin, 7);
  EXPECT_EQ(t.pageSeparators, -1);
  EXPECT_EQ(t.reserved1, 0x1234);
  EXPECT_EQ(t.linesPerPage, 60);
}

TEST(DocumentWriter, MatchesAnIndependentlyBuiltImage) {
  // Enough pages for several threads; the bytes must not depend on them.
  Pages pages;
  // Pages have 1 to 30 lines, within the 30 passed below. 700 of them make 22 runs, enough for two
  // threads where the hardware has them.
  for (int p = 1; p <= 700; ++p) {
    pages.emplace_back();
    for (int k = 1; k <= 1 + p % 30; ++k) pages.back().push_back(variedLine(p, k));
  }
  DocumentContent content = contentOf(pages, 30);
  const DocumentImage image = buildDocumentImage(fakeStub(), content.trailer, pages);
  const WrittenDocument written = writeDocument(fakeStub(), content);
  ASSERT_TRUE(written.ok()) << written.error;
  // Compared inside EXPECT_TRUE so that a failure does not print two whole documents.
  EXPECT_TRUE(written.bytes() == image.bytes);
  EXPECT_EQ(written.size(), image.bytes.size());
}

TEST(DocumentWriter, DefaultTrailer) {
  const DocumentTrailer t = defaultTrailer();
  EXPECT_EQ(t.magic, trailerMagic);
  EXPECT_EQ(t.linesPerPage, 60);
  EXPECT_EQ(t.printMargin, 1);
  EXPECT_EQ(t.monoAttribute, 0x07);
  EXPECT_EQ(t.colourAttribute, 0x1F);
  EXPECT_EQ(t.patternAttribute, 0x17);
  EXPECT_EQ(t.startInPager, 0);
  EXPECT_EQ(t.printAllowed, -1);
  EXPECT_EQ(t.residentAllowed, -1);
  EXPECT_EQ(t.pageSeparators, 0);
  EXPECT_EQ(t.reserved1, 0);
  EXPECT_EQ(t.reserved2, 0);
  // The title is blanks over its full width, with no terminator.
  EXPECT_EQ(std::string(t.title, sizeof t.title), std::string(35, ' '));
}

// In "my notes+.txt" the blank becomes '_' and the plus sign is the ninth character, so the cut to
// 8 removes it. The leading dot of ".hidden" goes before the split, or the name would be taken for
// an extension.
TEST(DocumentWriter, DosFileNames) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"notes.exe", "NOTES.EXE   "},
      {"/tmp/x/Guide", "GUIDE       "},
      {"release-notes.document", "RELEASE-.DOC"},
      {"a.b.c", "A_B.C       "},
      {"my notes+.txt", "MY_NOTES.TXT"},
      {".hidden", "HIDDEN      "},
      {"dir.d/file", "FILE        "},
      {"", "DOCUMENT    "},
      {"...", "DOCUMENT    "},
  };
  for (const Case& c : cases) EXPECT_EQ(dosFileName(c.path), c.name) << c.path;
}

TEST(DocumentWriter, RefusesWhatCannotBeWritten) {
  std::string accents;
  // Alternating two characters leaves no run that a shorter code could stand for, so each of them
  // costs two bytes.
  for (int k = 0; k < 128; ++k) accents += k % 2 ? '\x83' : '\x82';  // 256 bytes encoded
  struct Case {
    DocumentContent content;
    int32_t page;
    int32_t line;
    const char* says;
  };
  std::vector<Case> cases;
  cases.push_back({contentOf({{"ok"}, {"ok", "ok", accents}}), 2, 3, "page 2 line 3 encodes to 256 bytes"});
  cases.push_back({contentOf({{"a", "b", "c"}}, 2), 1, 0, "page 1 has 3 lines; a page holds 2"});
  cases.push_back({contentOf({}), 0, 0, "at least one page"});
  cases.push_back({contentOf(Pages(8191, std::vector<std::string>{"x"})), 0, 0, "8191 pages"});
  // 511 lines are refused on two paths: here as a given linesPerPage, in the next case as the
  // longest page when the value is left at 0.
  cases.push_back({contentOf({{"x"}}, 511), 0, 0, "linesPerPage 511"});
  cases.push_back({contentOf({std::vector<std::string>(511, "x")}), 0, 0, "a page of 511 lines"});
  // 258 lines of 254 bytes and their lengths: 65,790 bytes, beyond what an
  // index entry's 16-bit byteLength can give.
  accents.pop_back();
  // Each line is 127 characters at two bytes plus its length byte, 255 in all, and 258 x 255 =
  // 65,790. The limit of 300 lines lets the page pass the line count check, so that the record
  // size is what fails.
  cases.push_back({contentOf({{"x"}, std::vector<std::string>(258, accents)}, 300), 2, 0,
                   "page 2 takes 65790 bytes"});
  for (const Case& c : cases) {
    const WrittenDocument written = writeDocument("S", c.content);
    EXPECT_FALSE(written.ok()) << c.says;
    EXPECT_NE(written.error.find(c.says), std::string::npos) << written.error;
    EXPECT_EQ(written.errorPage, c.page) << c.says;
    EXPECT_EQ(written.errorLine, c.line) << c.says;
    EXPECT_TRUE(written.parts.empty());
  }
}

TEST(DocumentWriter, RoundTripsThroughTheViewersReader) {
  // Covers an empty page between others, empty lines first and in the middle, and a line of 303
  // characters that fits the 255-byte limit because its blanks are packed.
  Pages pages = {{"first", "", "   indented \xB3 box", std::string(300, ' ') + "far"}, {}, {"", "last"}};
  TempDir dir;
  const std::string path = dir.file("doc");
  ASSERT_TRUE(writeFile(path, writeDocument(fakeStub(), contentOf(pages, 4)).bytes()));
  Pages read;
  std::string error;
  ASSERT_TRUE(readDocumentPages(path, 1, 3, [&read](int32_t, const std::vector<std::string>& lines) {
    read.push_back(lines);
  }, error)) << error;
  // Equality also shows that short pages come back with their stored lines alone, not filled up to
  // 4.
  EXPECT_EQ(read, pages);
}

// The largest document there is: 8190 pages of 60 lines, written, opened
// and every page loaded the way the viewer does it.
TEST(DocumentWriter, LargestDocumentRoundTrips) {
  constexpr int pageCount = maxPageCount;
  constexpr int lines = 60;
  DocumentContent content = contentOf({}, lines);
  content.pages.resize(pageCount);
  for (int p = 1; p <= pageCount; ++p) {
    for (int k = 1; k <= lines; ++k) content.pages[p - 1].push_back(variedLine(p, k));
  }
  const WrittenDocument written = writeDocument(fakeStub(), content);
  ASSERT_TRUE(written.ok()) << written.error;
  TempDir dir;
  const std::string path = dir.file("big.exe");
  ASSERT_TRUE(writeFile(path, written.bytes()));

  PosixDosServices dos(path, "");
  DocumentFile file;
  file.documentFileName = path;
  // The trailer comes first, as it says where the index is and how many pages it covers.
  ASSERT_TRUE(readDocumentTrailer(file, dos));
  ASSERT_TRUE(readPageIndex(file, dos));
  ASSERT_EQ(file.trailer.pageCount, pageCount);
  LineWindow window;
  allocateWindow(window, lines);
  int mismatches = 0;
  for (int p = 1; p <= pageCount; ++p) {
    loadPage(window, file, dos, static_cast<int16_t>(p), 0);
    for (int k = 1; k <= lines; ++k) {
      // The count goes up for every difference but only the first five are printed; otherwise a
      // fault common to all pages could print up to 491,400 lines.
      if (windowSlot(window, k) != content.pages[p - 1][k - 1] && ++mismatches <= 5) {
        ADD_FAILURE() << "page " << p << " line " << k << ": '" << windowSlot(window, k) << "'";
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  dos.close(documentFileNumber);
}

}  // namespace
}  // namespace selfdoc
