/*
 * Tests finding, opening and indexing a document against real files in a temporary folder. Most
 * tests build an image in memory, sometimes spoil its trailer, write it with place() and then call
 * open() and readPageIndex() in that order, as the index read needs the trailer and the open file
 * number. FaultyDosServices wraps the host's services where a read has to fail. The last tests
 * take PageIndex and findDocumentFileName on their own, without the fixture.
 */
#include "document/document_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "services/faulty_services.h"
#include "support/host_services.h"
#include "support/document_fixture.h"
#include "support/temp_dir.h"

namespace selfdoc {
namespace {

std::vector<PageLines> numberedPages(int pages, int lines) {
  std::vector<PageLines> out;
  for (int p = 1; p <= pages; ++p) {
    PageLines page;
    for (int k = 1; k <= lines; ++k) page.push_back("page " + std::to_string(p) + " line " + std::to_string(k));
    out.push_back(page);
  }
  return out;
}

class DocumentFileTest : public ::testing::Test {
 protected:
  // Writes the image and points a DocumentFile at it.
  void place(const std::string& bytes) {
    // A failed ASSERT leaves only this helper, not the test that called it; the test would go on
    // with the old file name.
    ASSERT_TRUE(writeFile(path, bytes));
    file.documentFileName = path;
  }
  bool open() {
    dos.close(documentFileNumber);  // as the exit path does between activations
    return readDocumentTrailer(file, dos);
  }

  // Declared before path, whose initializer calls dir.file(): members are initialized in the order
  // of their declaration.
  TempDir dir;
  std::string path = dir.file("doc.exe");
  HostDosServices dos{"", ""};
  DocumentFile file;
};

TEST_F(DocumentFileTest, OpensAGoodDocumentAndLeavesItOpen) {
  DocumentTrailer t = fixtureTrailer(10);
  setField(t.title, sizeof t.title, "The Guide");
  const DocumentImage image = buildDocumentImage("MZ stub", t, numberedPages(3, 10));
  place(image.bytes);

  ASSERT_TRUE(open());
  EXPECT_EQ(file.documentOpenFailed, 0);
  EXPECT_EQ(trimmedField(file.trailer.title, sizeof file.trailer.title), "The Guide");
  EXPECT_EQ(file.trailer.pageCount, 3);
  EXPECT_EQ(file.trailer.linesPerPage, 10);
  EXPECT_EQ(file.trailer.indexPosition, image.trailer.indexPosition);
  // An answer for file number 2 shows that it is still open after the trailer was read, which
  // readPageIndex relies on.
  EXPECT_EQ(dos.fileLength(documentFileNumber), static_cast<int32_t>(image.bytes.size()));
  EXPECT_EQ(dos.errorState(), errorNone);
}

TEST_F(DocumentFileTest, WrongMagicFailsWhateverElseTheFileHolds) {
  const DocumentImage good = buildDocumentImage("", fixtureTrailer(10), numberedPages(2, 10));
  // Both bytes of the magic have to count: 0xEEFF is 0xFFEE with its bytes swapped, while 0xFFEF
  // and 0xFEEE each differ from it in one bit, the first in the low byte and the second in the
  // high one.
  for (int magic : {0x0000, 0xEEFF, 0xFFEF, 0xFEEE, 0xFFFF}) {
    DocumentTrailer t = good.trailer;
    t.magic = static_cast<uint16_t>(magic);
    std::string bytes = good.bytes;
    // Only the last 112 bytes change, so the pages and the index in front of them stay good and
    // the magic alone decides.
    bytes.replace(bytes.size() - trailerSize, trailerSize, trailerBytes(t));
    place(bytes);
    EXPECT_FALSE(open()) << magic;
    EXPECT_EQ(file.documentOpenFailed, -1);
  }
}

TEST_F(DocumentFileTest, FilesTooShortForATrailerFail) {
  // 111 is one byte less than a trailer; the next test opens a file of exactly 112.
  for (std::size_t size : {0u, 1u, 111u}) {
    // EE FF at the start, so only the length can make it fail.
    std::string bytes(size, '\0');
    if (size >= 2) bytes.replace(0, 2, "\xEE\xFF");
    place(bytes);
    EXPECT_FALSE(open()) << size;
    EXPECT_EQ(file.documentOpenFailed, -1);
  }
}

TEST_F(DocumentFileTest, AFileOfExactlyATrailerOpens) {
  DocumentTrailer t = fixtureTrailer(1);
  t.pageCount = 1;
  // Position 1 is the trailer's own first byte here, as the file holds nothing else. The open
  // still succeeds because readDocumentTrailer does not look at the index position; that is left
  // to readPageIndex.
  t.indexPosition = 1;
  place(trailerBytes(t));
  EXPECT_TRUE(open());
  EXPECT_EQ(file.documentOpenFailed, 0);
}

TEST_F(DocumentFileTest, AMissingFileFailsAndIsNotCreated) {
  file.documentFileName = dir.file("gone.exe");
  EXPECT_FALSE(open());
  EXPECT_EQ(file.documentOpenFailed, -1);
  // Opening a file for binary access can create it when it is missing, which would leave an empty
  // file behind under the mistyped name.
  EXPECT_FALSE(fileExists(dir.file("gone.exe")));
}

TEST_F(DocumentFileTest, AFolderFailsLikeAnUnreadableFile) {
  file.documentFileName = dir.path();
  EXPECT_FALSE(open());
  EXPECT_EQ(file.documentOpenFailed, -1);
}

TEST_F(DocumentFileTest, PageCountAndLinesPerPageOutsideTheirBoundsFail) {
  struct Case {
    int16_t pageCount;
    int16_t linesPerPage;
    bool opens;
  };
  // Both ends of each range and the first value beyond them: 1 and 8190 pages and 1 and 510 lines
  // open, while 0, 8191 and 511 fail. The negative values check that the fields are compared as
  // signed numbers.
  const std::vector<Case> cases = {
      {1, 1, true},      {8190, 510, true}, {0, 10, false},   {-1, 10, false}, {8191, 10, false},
      {32767, 10, false}, {1, 0, false},    {1, -64, false},  {1, 511, false}, {1, 32767, false},
  };
  for (const auto& c : cases) {
    DocumentTrailer t = fixtureTrailer(c.linesPerPage);
    t.pageCount = c.pageCount;
    t.indexPosition = 1;
    place(trailerBytes(t));
    EXPECT_EQ(open(), c.opens) << c.pageCount << " x " << c.linesPerPage;
    EXPECT_EQ(file.documentOpenFailed, c.opens ? 0 : -1);
  }
}

TEST_F(DocumentFileTest, AFailedOpenKeepsTheTrailerHeldSoFar) {
  DocumentTrailer t = fixtureTrailer(10);
  setField(t.title, sizeof t.title, "First");
  place(buildDocumentImage("", t, numberedPages(2, 10)).bytes);
  ASSERT_TRUE(open());

  // The title is changed along with the magic, so a trailer stored before its checks would show up
  // as "Second".
  DocumentTrailer bad = t;
  bad.magic = 0;
  setField(bad.title, sizeof bad.title, "Second");
  place(trailerBytes(bad));
  EXPECT_FALSE(open());
  EXPECT_EQ(trimmedField(file.trailer.title, sizeof file.trailer.title), "First");
}

TEST_F(DocumentFileTest, AnOpenNumberTwoIsNotReadInstead) {
  place(buildDocumentImage("", fixtureTrailer(10), numberedPages(2, 10)).bytes);
  dos.openBinary(path, documentFileNumber);  // left open by mistake
  file.documentFileName = dir.file("gone.exe");
  // Called directly, as open() would close number 2 first and take away the very case under test:
  // a good document is still readable there when the open of the missing file fails.
  EXPECT_FALSE(readDocumentTrailer(file, dos));
  EXPECT_EQ(file.documentOpenFailed, -1);
}

TEST_F(DocumentFileTest, ADiskErrorDuringTheTrailerReadFails) {
  place(buildDocumentImage("", fixtureTrailer(10), numberedPages(2, 10)).bytes);
  // All 112 bytes arrive, so the byte count alone would accept this read; the error state checked
  // after it is what makes the open fail.
  FaultyDosServices faulty(dos);
  faulty.failRead(1, trailerSize, errorNotReady);  // all bytes, but the handler recorded 71
  file.documentFileName = path;
  EXPECT_FALSE(readDocumentTrailer(file, faulty));
  EXPECT_EQ(file.documentOpenFailed, -1);
}

TEST_F(DocumentFileTest, ReadsTheIndexWithElementZeroLeftZero) {
  const DocumentImage image = buildDocumentImage("stub", fixtureTrailer(10), numberedPages(200, 10));
  place(image.bytes);
  ASSERT_TRUE(open());
  ASSERT_TRUE(readPageIndex(file, dos));
  ASSERT_EQ(file.pageIndex.count(), 200);
  const PageIndexEntry zero = file.pageIndex.entry(0);
  EXPECT_EQ(zero.position, 0u);
  EXPECT_EQ(zero.byteLength, 0);
  EXPECT_EQ(zero.lineCount, 0);
  for (int k = 1; k <= 200; ++k) {
    const PageIndexEntry e = file.pageIndex.entry(k);
    // The image counts its entries from 0 and the index from 1, so element 1 is compared with
    // entries[0] and element 200 with entries[199].
    const PageIndexEntry& want = image.entries[static_cast<std::size_t>(k - 1)];
    ASSERT_EQ(e.position, want.position) << k;
    ASSERT_EQ(e.byteLength, want.byteLength) << k;
    ASSERT_EQ(e.lineCount, want.lineCount) << k;
  }
  // A number outside the index reads as a zero entry, on either side.
  EXPECT_EQ(file.pageIndex.entry(201).position, 0u);
  EXPECT_EQ(file.pageIndex.entry(-1).position, 0u);
}

TEST_F(DocumentFileTest, TheLargestDocumentOpensAndItsLastPageIsIndexed) {
  // At 4 + 2 + 2 = 8 bytes an entry, 8190 pages need 65520 bytes of index, which just fits a
  // 16-bit byte count.
  const DocumentImage image = buildDocumentImage("", fixtureTrailer(2), numberedPages(8190, 2));
  place(image.bytes);
  ASSERT_TRUE(open());
  ASSERT_TRUE(readPageIndex(file, dos));
  EXPECT_EQ(file.pageIndex.entry(8190).position, image.entries.back().position);
  EXPECT_EQ(file.pageIndex.entry(8190).lineCount, 2);
}

TEST_F(DocumentFileTest, AnIndexThatCannotBeReadInFullFailsTheOpen) {
  const DocumentImage image = buildDocumentImage("", fixtureTrailer(10), numberedPages(5, 10));
  struct Case {
    const char* what;
    uint32_t indexPosition;
  };
  const auto length = static_cast<uint32_t>(image.bytes.size());
  // Positions count from 1, so 0 names no byte. From length - 8 only 9 bytes are left, where five
  // entries need 40. 0x80000000 is one more than INT32_MAX and is refused before the seek.
  const std::vector<Case> cases = {
      {"at position 0", 0},
      {"beyond the end", length + 100},
      {"running past the end", length - 8},
      {"beyond 32 bits signed", 0x80000000u},
  };
  for (const auto& c : cases) {
    DocumentTrailer t = image.trailer;
    t.indexPosition = c.indexPosition;
    std::string bytes = image.bytes;
    bytes.replace(bytes.size() - trailerSize, trailerSize, trailerBytes(t));
    place(bytes);
    file.pageIndex.allocate(5);
    // The index already has the trailer's count, so readPageIndex does not allocate it anew, and
    // these values would stay visible if a failure did not clear them.
    for (int k = 1; k <= 5; ++k) file.pageIndex.setEntry(k, PageIndexEntry{99, 99, 9});
    // The trailer passes its checks in each case, so the failure that follows belongs to the
    // index.
    ASSERT_TRUE(open()) << c.what;
    EXPECT_FALSE(readPageIndex(file, dos)) << c.what;
    EXPECT_EQ(file.documentOpenFailed, -1) << c.what;
    for (int k = 0; k <= 5; ++k) EXPECT_EQ(file.pageIndex.entry(k).position, 0u) << c.what;
  }
}

TEST_F(DocumentFileTest, AReadFailureHalfwayThroughTheIndexLeavesItZero) {
  const DocumentImage image = buildDocumentImage("", fixtureTrailer(4), numberedPages(300, 4));
  place(image.bytes);
  ASSERT_TRUE(open());
  // Wrapped after the open, so the first read it sees is the index's and not the trailer's.
  FaultyDosServices faulty(dos);
  // The index is one read here: it comes short after half of its entries.
  faulty.failRead(1, 150 * pageIndexEntrySize);
  EXPECT_FALSE(readPageIndex(file, faulty));
  EXPECT_EQ(file.documentOpenFailed, -1);
  // This includes elements 1 to 150, whose bytes did arrive: a half-filled index must not be left
  // behind.
  for (int k = 0; k <= 300; ++k) ASSERT_EQ(file.pageIndex.entry(k).position, 0u) << k;
  // A later clean read fills it again, every entry in its place and element
  // 0 still zero.
  ASSERT_TRUE(open());
  ASSERT_TRUE(readPageIndex(file, dos));
  EXPECT_EQ(file.pageIndex.entry(0).position, 0u);
  EXPECT_EQ(file.pageIndex.entry(0).byteLength, 0u);
  for (int k = 1; k <= 300; ++k) {
    const PageIndexEntry& want = image.entries[static_cast<std::size_t>(k - 1)];
    ASSERT_EQ(file.pageIndex.entry(k).position, want.position) << k;
    ASSERT_EQ(file.pageIndex.entry(k).byteLength, want.byteLength) << k;
    ASSERT_EQ(file.pageIndex.entry(k).lineCount, want.lineCount) << k;
  }
}

TEST_F(DocumentFileTest, TheIndexFollowsAFileReplacedWithADifferentPageCount) {
  // Starting from 3 entries, the rounds make the index grow to 5, shrink to 2 and then keep its
  // size.
  file.pageIndex.allocate(3);
  for (int pages : {5, 2, 2}) {
    const DocumentImage image = buildDocumentImage("", fixtureTrailer(4), numberedPages(pages, 4));
    place(image.bytes);
    ASSERT_TRUE(open());
    ASSERT_TRUE(readPageIndex(file, dos));
    EXPECT_EQ(file.pageIndex.count(), pages);
    EXPECT_EQ(file.pageIndex.entry(pages).position, image.entries.back().position);
    // After the shrink from 5 to 2, element 3 must no longer show the position it held in the
    // round before.
    EXPECT_EQ(file.pageIndex.entry(pages + 1).position, 0u);
  }
}

TEST(PageIndex, AllocationAndBounds) {
  PageIndex index;
  EXPECT_EQ(index.count(), 0);
  EXPECT_EQ(index.entry(0).position, 0u);
  EXPECT_TRUE(index.allocate(8190));
  EXPECT_EQ(index.count(), 8190);
  // Writes to element 0 and past the last element are ignored; 8190 is the highest that takes a
  // value.
  index.setEntry(0, PageIndexEntry{5, 5, 5});
  index.setEntry(8191, PageIndexEntry{5, 5, 5});
  index.setEntry(8190, PageIndexEntry{7, 8, 9});
  EXPECT_EQ(index.entry(0).position, 0u);
  EXPECT_EQ(index.entry(8190).byteLength, 8);
  // A refused count also drops the index held so far, so the count falls to 0 instead of staying
  // at 8190.
  EXPECT_FALSE(index.allocate(8191));
  EXPECT_EQ(index.count(), 0);
  EXPECT_EQ(index.entry(1).position, 0u);
  EXPECT_FALSE(index.allocate(-1));
  // Zero is a valid size for the index itself, although a document with no pages does not open.
  EXPECT_TRUE(index.allocate(0));
}

// The DOS drive-and-directory text cannot come from this host.
class DosDirectory : public FaultyDosServices {
 public:
  DosDirectory(DosServices& inner, std::string directory)
      : FaultyDosServices(inner), directory_(std::move(directory)) {}
  // Replaces just the directory, so findDocumentFileName can be tried with drive letters and
  // backslashes on any host.
  std::string currentDirectory() override { return directory_; }

 private:
  std::string directory_;
};

TEST(FindDocumentFileName, IsTheProgramPathWhereTheHostKnowsIt) {
  HostDosServices dos;
  const std::string path = findDocumentFileName(dos);
  EXPECT_FALSE(path.empty());
  EXPECT_EQ(path, dos.programPath());
  // A known program path wins, and the name passed in is not looked at.
  HostDosServices other("/opt/guide", "");
  EXPECT_EQ(findDocumentFileName(other, "IGNORED.EXE"), "/opt/guide");
}

TEST(FindDocumentFileName, OtherwiseTheNameInTheCurrentDirectory) {
  // An empty program path sends findDocumentFileName on to the directory and the name.
  HostDosServices noPath("", "");
  struct Case {
    std::string directory;
    std::string name;
    std::string expected;
  };
  // The separator follows the directory's own style and is left out where the directory already
  // ends in one. The names with NULs are given their length of 12, as a plain literal would end at
  // the first NUL.
  const std::vector<Case> cases = {
      {"A:\\DOCS", "GUIDE.EXE   ", "A:\\DOCS\\GUIDE.EXE"},
      {"A:\\", std::string("GUIDE.EXE\0\0\0", 12), "A:\\GUIDE.EXE"},
      {"/home/reader", "GUIDE.EXE", "/home/reader/GUIDE.EXE"},
      {"/", "GUIDE.EXE", "/GUIDE.EXE"},
      // No trailer has been read yet: its name field is all zero.
      {"A:\\DOCS", std::string(12, '\0'), ""},
      {"A:\\DOCS", "", ""},
  };
  for (const auto& c : cases) {
    DosDirectory dos(noPath, c.directory);
    EXPECT_EQ(findDocumentFileName(dos, c.name), c.expected) << c.directory;
  }
}

}  // namespace
}  // namespace selfdoc
