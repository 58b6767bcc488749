/*
 * Writes small documents to a temporary file and compares what the check reports with what was
 * done to them. A sound document is kept as separate parts, so that a test can falsify one number
 * or record and leave the rest as it was. The parts are joined only when bytes() is called, after
 * the damage. Other tests cover a document from the regular writer, files that are no documents,
 * the limit on kept problems and the bare trailer test.
 */
#include "tool/document_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/document_fixture.h"
#include "support/temp_dir.h"
#include "tool/document_writer.h"
#include "tool/tool_test_helpers.h"

namespace selfdoc {
namespace {

class DocumentCheckTest : public ::testing::Test {
 protected:
  DocumentCheck checkBytes(const std::string& bytes) {
    EXPECT_TRUE(writeFile(path, bytes));
    return checkDocument(path);
  }

  // A sound three-page document as raw parts, to be damaged by a test.
  struct Raw {
    // Nine bytes, so the first record is at position 10 and stubSize comes out as 9.
    std::string stub = "STUB-STUB";
    std::vector<std::string> records;
    std::vector<PageIndexEntry> entries;
    // The 4 is linesPerPage, the upper limit named in the lineCount messages below; page 3 uses it
    // in full.
    DocumentTrailer trailer = fixtureTrailer(4);
    std::string bytes() const { return buildRawDocumentImage(stub, records, entries, trailer); }
  };
  Raw sound() {
    Raw raw;
    // The records take 2 + 3 + 3 = 8 bytes, 0 bytes, and 4 + 0 + 1 + 0 + 1 = 6 bytes: a plain
    // page, an empty one without a record, and one with empty lines.
    raw.records = {encodePageRecord({"one", "two"}), encodePageRecord({}), encodePageRecord({"", "x", "", "y"})};
    for (std::size_t k = 0; k < raw.records.size(); ++k) {
      PageIndexEntry e;
      e.position = rawRecordPosition(raw.stub, raw.records, k);
      e.byteLength = static_cast<uint16_t>(raw.records[k].size());
      e.lineCount = static_cast<int16_t>(k == 0 ? 2 : k == 1 ? 0 : 4);
      raw.entries.push_back(e);
    }
    raw.trailer.pageCount = 3;
    // Depends on the stub and the records, so a test that changes a record's size has to work it
    // out again.
    raw.trailer.indexPosition = rawIndexPosition(raw.stub, raw.records);
    return raw;
  }

  TempDir dir;
  std::string path = dir.file("doc");
};

TEST_F(DocumentCheckTest, SoundDocument) {
  const DocumentCheck d = checkBytes(sound().bytes());
  EXPECT_TRUE(d.valid());
  EXPECT_TRUE(d.problems.empty());
  EXPECT_EQ(d.entries.size(), 3u);
  // 2 + 0 + 4 lines.
  EXPECT_EQ(d.storedLines, 6u);
  EXPECT_EQ(d.stubSize, 9u);
  EXPECT_EQ(trimmedField(d.trailer.title, sizeof d.trailer.title), "Test Document");
}

TEST_F(DocumentCheckTest, WrittenDocumentIsSound) {
  DocumentContent content;
  content.trailer = defaultTrailer();
  content.pages = {{"a", "b"}, {"c"}};
  const DocumentCheck d = checkBytes(writeDocument(fakeStub(1000), content).bytes());
  EXPECT_TRUE(d.valid());
  EXPECT_EQ(d.stubSize, 1000u);
  EXPECT_EQ(d.storedLines, 3u);
}

TEST_F(DocumentCheckTest, NotADocument) {
  // The last input is 113 bytes long and has the magic at its very end. A trailer has to begin
  // with it, 112 bytes before the end, so this is none.
  for (const std::string& bytes : {std::string(), std::string("short"), std::string(500, 'x'),
                                   std::string(111, '\0') + "\xEE\xFF"}) {
    const DocumentCheck d = checkBytes(bytes);
    EXPECT_TRUE(d.opened);
    EXPECT_FALSE(d.hasTrailer) << bytes.size();
    EXPECT_FALSE(d.valid());
  }
  // A folder and a missing file both fail before anything is read.
  EXPECT_FALSE(checkDocument(dir.path()).opened);
  EXPECT_FALSE(checkDocument(dir.file("missing")).opened);
}

TEST_F(DocumentCheckTest, FindsEachKindOfDamage) {
  struct Case {
    const char* says;
    void (*damage)(Raw&);
  } cases[] = {
      {"pageCount is 0", [](Raw& r) { r.trailer.pageCount = 0; }},
      {"pageCount is 9000", [](Raw& r) { r.trailer.pageCount = 9000; }},
      {"linesPerPage is 511", [](Raw& r) { r.trailer.linesPerPage = 511; }},
      {"the page index (3 entries at position 999)", [](Raw& r) { r.trailer.indexPosition = 999; }},
      {"the page index (3 entries at position 0)", [](Raw& r) { r.trailer.indexPosition = 0; }},
      {"page 1: its record (8 bytes at position 4000)", [](Raw& r) { r.entries[0].position = 4000; }},
      {"page 3: its record", [](Raw& r) { r.entries[2].byteLength = 60000; }},
      {"page 3: lineCount 5 is outside 0 to 4", [](Raw& r) { r.entries[2].lineCount = 5; }},
      {"page 1: lineCount -1 is outside", [](Raw& r) { r.entries[0].lineCount = -1; }},
      {"page 1: byteLength 7 does not match its line lengths (8 bytes)",
       [](Raw& r) { r.entries[0].byteLength = 7; }},
      {"page 2: byteLength 0 cannot hold 1 line lengths", [](Raw& r) { r.entries[1].lineCount = 1; }},
      {"page 3 line 2: a code runs past the end", [](Raw& r) {
         r.records[2] = std::string("\x00\x02\x00\x01", 4) + "x\xFC" + "y";
         // 4 length bytes + 2 + 1 = 7, so the length check passes and the malformed code is what
         // gets reported.
         r.entries[2].byteLength = 7;
         // The record grew from 6 to 7 bytes, which moves the index behind it.
         r.trailer.indexPosition = rawIndexPosition(r.stub, r.records);
       }},
      {"page 3 line 4: a run of 0 characters", [](Raw& r) {
         r.records[2] = std::string("\x00\x01\x00\x03", 4) + "x" + std::string("\xFD\x00\x41", 3);
         r.entries[2].byteLength = 8;
         r.trailer.indexPosition = rawIndexPosition(r.stub, r.records);
       }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh sound document, so damage does not add up.
    Raw raw = sound();
    c.damage(raw);
    const DocumentCheck d = checkBytes(raw.bytes());
    EXPECT_TRUE(d.hasTrailer) << c.says;
    EXPECT_FALSE(d.valid()) << c.says;
    ASSERT_FALSE(d.problems.empty()) << c.says;
    // Only the first problem is compared. One change can cause several: a lineCount of -1 is out
    // of range and also leaves the record's 8 bytes unaccounted for.
    EXPECT_NE(d.problems.front().find(c.says), std::string::npos) << d.problems.front();
  }
}

TEST_F(DocumentCheckTest, ReportsTheFirstProblemsAndCountsAll) {
  Raw raw = sound();
  raw.trailer.pageCount = 30;
  raw.entries.resize(30);
  for (PageIndexEntry& e : raw.entries) {
    e.lineCount = 9;  // beyond 4 lines, and lengths with no bytes for them
    e.byteLength = 0;
  }
  raw.trailer.indexPosition = rawIndexPosition(raw.stub, raw.records);
  const DocumentCheck d = checkBytes(raw.bytes());
  EXPECT_EQ(d.problems.size(), maxReportedProblems);
  // Two problems on each of 30 pages; the texts stop at the limit, the count does not.
  EXPECT_EQ(d.problemCount, 60u);
  // 30 pages of 9 lines: counts beyond linesPerPage are still added up.
  EXPECT_EQ(d.storedLines, 270u);
}

TEST(DocumentTrailerCheck, KnowsAStubThatIsADocument) {
  DocumentContent content;
  content.trailer = defaultTrailer();
  content.pages = {{"x"}};
  EXPECT_TRUE(endsInDocumentTrailer(writeDocument("stub", content).bytes()));
  EXPECT_FALSE(endsInDocumentTrailer(fakeStub()));
  EXPECT_FALSE(endsInDocumentTrailer("\xEE\xFF"));
}

}  // namespace
}  // namespace selfdoc
