// The Windows halves of the tool: its Unicode library, its files and its
// atomic replace, run under wine with the cross-built tests.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "services/wide_text_windows.h"
#include "support/temp_dir.h"
#include "tool/file_io.h"
#include "tool/input_file.h"
#include "tool/options.h"
#include "tool/output_target.h"
#include "tool/unicode_library.h"

namespace selfdoc {
namespace {

TEST(WindowsUnicode, ComposesMarksAndFindsPlainLatinForms) {
  EXPECT_EQ(composeCanonically(U'e', U'\u0301'), U'\u00E9');
  EXPECT_EQ(composeCanonically(U'a', U'\u0304'), U'\u0101');
  EXPECT_EQ(composeCanonically(U'x', U'\u0301'), 0);
  EXPECT_TRUE(isCombiningMark(U'\u0301'));
  EXPECT_TRUE(isCombiningMark(U'\u0308'));
  EXPECT_FALSE(isCombiningMark(U'\u00B4')) << "a spacing accent is a character of its own";
  EXPECT_FALSE(isCombiningMark(U'e'));
  struct Case {
    char32_t c;
    std::u32string form;
  };
  const Case cases[] = {
      {U'\u0101', U"a"}, {U'\uFB01', U"fi"}, {U'\uFF21', U"A"}, {U'\u0150', U"O"},
  };
  for (const Case& c : cases) {
    const auto form = plainLatinForm(c.c);
    ASSERT_TRUE(form.has_value()) << static_cast<unsigned>(c.c);
    EXPECT_EQ(*form, c.form) << static_cast<unsigned>(c.c);
  }
  EXPECT_FALSE(plainLatinForm(U'\u4E2D').has_value()) << "no plain form for other scripts";
  EXPECT_FALSE(plainLatinForm(U'a').has_value());
}

TEST(WindowsFiles, AnAtomicWriteReplacesTheFileAndLeavesNothingElse) {
  TempDir dir;
  const std::string path = dir.file("d\xC3\xB6" "c.exe");
  writeFileAtomically(path, {"first"}, 0755);
  EXPECT_EQ(readFile(path), "first");
  writeFileAtomically(path, {"sec", "ond"}, 0755);
  EXPECT_EQ(readFile(path), "second");
  std::size_t entries = 0;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(wideFromUtf8(dir.path() + "\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..") ++entries;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  EXPECT_EQ(entries, 1u) << "no temporary file is left";
}

TEST(WindowsFiles, FoldersAndDevicesAreNotReplaced) {
  TempDir dir;
  for (const std::string& path : {dir.path(), std::string("CON"), std::string("NUL")}) {
    try {
      replaceableFile(path);
      ADD_FAILURE() << path << " was accepted";
    } catch (const ToolError& e) {
      EXPECT_EQ(e.exitCode(), exitCannotCreate) << path;
    }
  }
  EXPECT_EQ(replaceableFile(dir.file("new")), dir.file("new"));
}

TEST(WindowsFiles, InputFilesKnowWhatTheyAre) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("a"), "abcdef"));
  InputFile file(dir.file("a"));
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.kind(), InputFile::Kind::regular);
  EXPECT_EQ(file.size(), 6u);
  char bytes[3];
  ASSERT_TRUE(file.readAt(3, bytes, 3));
  EXPECT_EQ(std::string(bytes, 3), "def");
  EXPECT_FALSE(file.readAt(4, bytes, 3));
  EXPECT_TRUE(file.error().empty()) << "the end is no error";
  EXPECT_EQ(InputFile(dir.path()).kind(), InputFile::Kind::folder);
  EXPECT_FALSE(InputFile(dir.file("missing")).isOpen());
  EXPECT_TRUE(isRegularFile(dir.file("a")));
  EXPECT_FALSE(isRegularFile(dir.path()));
  EXPECT_FALSE(isRegularFile("NUL"));
  EXPECT_TRUE(sameFile(dir.file("a"), dir.path() + "/./a"));
  EXPECT_FALSE(sameFile(dir.file("a"), dir.file("missing")));
}

}  // namespace
}  // namespace selfdoc
