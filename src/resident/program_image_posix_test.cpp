// The pop-up program copied from this program's executable: exactly the ELF
// file, whatever is appended behind it, and a clear refusal for anything
// that is not such a file.
#include "resident/program_image_posix.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/temp_dir.h"
#include "support/tmux.h"

namespace selfdoc {
namespace {

// The tests take this file's whole size as the expected length, which holds only while nothing is
// appended to the viewer.
std::string viewerBytes() { return readFile(binaryPath("selfdoc-viewer")); }

TEST(ProgramImage, TheViewerIsAllExecutableAndADocumentsTailIsNot) {
  const std::string viewer = viewerBytes();
  ASSERT_GT(viewer.size(), 64u);
  EXPECT_EQ(elfImageLength(viewer, viewer.size()), viewer.size());
  const std::string document = viewer + std::string(5000, 'p') + "TRAILER";
  EXPECT_EQ(elfImageLength(document, document.size()), viewer.size());
}

TEST(ProgramImage, CopyOfADocumentIsTheViewerAndRunnable) {
  TempDir temp;
  const std::string viewer = viewerBytes();
  // The tail is longer than the copy's 65536-byte buffer, so a last step that was not cut to the
  // image's length would show up as extra bytes.
  ASSERT_TRUE(writeFile(temp.file("doc"), viewer + std::string(70000, 'x')));
  std::string error;
  ASSERT_TRUE(copyProgramImage(temp.file("doc"), temp.file("copy"), error)) << error;
  EXPECT_EQ(readFile(temp.file("copy")), viewer);
  struct stat status;
  ASSERT_EQ(stat(temp.file("copy").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_FALSE(fileExists(temp.file("copy.new")));
}

TEST(ProgramImage, AnythingButAWholeElfFileIsRefused) {
  const std::string viewer = viewerBytes();
  std::string foreignClass = viewer;
  foreignClass[4] = 1;  // 32-bit
  std::string tableOutside = viewer;
  // This is the sixth byte of a little-endian field, so the position becomes at least
  // 0x7F0000000000. That is still below the 2^48 limit in readTables, so it is the comparison with
  // the file size that refuses it.
  tableOutside[0x28 + 5] = 0x7F;  // section headers far behind the end
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "#!/bin/sh\necho not a program\n"},
      {"header only", viewer.substr(0, 64)},
      {"cut short", viewer.substr(0, viewer.size() / 2)},
      {"32-bit", foreignClass},
      {"table outside the file", tableOutside},
  };
  // Each input is tried both in memory and as a file. The refusal must name the source file and
  // leave no target behind.
  for (const auto& c : cases) {
    EXPECT_EQ(elfImageLength(c.bytes, c.bytes.size()), 0u) << c.what;
    TempDir temp;
    ASSERT_TRUE(writeFile(temp.file("in"), c.bytes));
    std::string error;
    EXPECT_FALSE(copyProgramImage(temp.file("in"), temp.file("out"), error)) << c.what;
    EXPECT_NE(error.find(temp.file("in")), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(fileExists(temp.file("out"))) << c.what;
  }
  std::string error;
  // The source is opened first, so the error names it and the missing target folder is never
  // reached.
  EXPECT_FALSE(copyProgramImage("/nonexistent/doc", "/nonexistent/out", error));
  EXPECT_NE(error.find("/nonexistent/doc"), std::string::npos) << error;
}

}  // namespace
}  // namespace selfdoc
