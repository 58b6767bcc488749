// The Windows halves of the tool: its Unicode library, its files, its
// atomic replace and its scratch file, run under wine with the cross-built
// tests.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "services/wide_text_windows.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tool/file_io.h"
#include "tool/input_file.h"
#include "tool/options.h"
#include "tool/output_target.h"
#include "tool/text_input.h"
#include "tool/unicode_library.h"

namespace selfdoc {
namespace {

// The names in a folder, but . and ..
std::size_t entriesIn(const std::string& folder) {
  std::size_t entries = 0;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(wideFromUtf8(folder + "\\*").c_str(), &found);
  // A folder that cannot be searched also counts as 0, so a 0 alone does not prove the folder was
  // there.
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..") ++entries;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

// Reads to the end in pieces of up to 1000 bytes, so a longer text takes several calls; a read of
// 0 bytes ends the loop.
std::string readAll(TextInput& input) {
  std::string bytes;
  char chunk[1000];
  while (const std::size_t got = input.read(chunk, sizeof chunk)) bytes.append(chunk, got);
  return bytes;
}

TEST(WindowsUnicode, ComposesMarksAndFindsPlainLatinForms) {
  EXPECT_EQ(composeCanonically(U'e', U'\u0301'), U'\u00E9');
  EXPECT_EQ(composeCanonically(U'a', U'\u0304'), U'\u0101');
  // NFC leaves x and the acute as two characters, and composeCanonically answers 0 when the result
  // is not a single character.
  EXPECT_EQ(composeCanonically(U'x', U'\u0301'), 0);
  EXPECT_TRUE(isCombiningMark(U'\u0301'));
  EXPECT_TRUE(isCombiningMark(U'\u0308'));
  EXPECT_FALSE(isCombiningMark(U'\u00B4')) << "a spacing accent is a character of its own";
  EXPECT_FALSE(isCombiningMark(U'e'));
  struct Case {
    char32_t c;
    std::u32string form;
  };
  // Each of these changes under compatibility decomposition: U+0101 becomes a and a macron, and
  // the macron is dropped. The ASCII best fit is not reached.
  const Case cases[] = {
      {U'\u0101', U"a"}, {U'\uFB01', U"fi"}, {U'\uFF21', U"A"}, {U'\u0150', U"O"},
  };
  for (const Case& c : cases) {
    const auto form = plainLatinForm(c.c);
    ASSERT_TRUE(form.has_value()) << static_cast<unsigned>(c.c);
    EXPECT_EQ(*form, c.form) << static_cast<unsigned>(c.c);
  }
  EXPECT_FALSE(plainLatinForm(U'\u4E2D').has_value()) << "no plain form for other scripts";
  // ASCII converts a to itself, which plainLatinForm reports as no form.
  EXPECT_FALSE(plainLatinForm(U'a').has_value());
}

TEST(WindowsFiles, AnAtomicWriteReplacesTheFileAndLeavesNothingElse) {
  TempDir dir;
  // The literal is split because a hex escape takes in as many hex digits as follow: unsplit, the
  // c would join \xB6. The UTF-8 name also tests a path outside ASCII.
  const std::string path = dir.file("d\xC3\xB6" "c.exe");
  writeFileAtomically(path, {"first"}, 0755);
  EXPECT_EQ(readFile(path), "first");
  writeFileAtomically(path, {"sec", "ond"}, 0755);
  EXPECT_EQ(readFile(path), "second");
  EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file is left";
}

TEST(WindowsFiles, AFileWrittenAsItIsMadeIsPutInPlaceWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir.file("doc.exe");
  ASSERT_TRUE(writeFile(path, "old"));
  {
    // Leaving this block destroys the file uncommitted, which must discard the 10 bytes written.
    AtomicFile file(path);
    EXPECT_TRUE(file.write("half of it"));
    EXPECT_EQ(readFile(path), "old");
  }
  EXPECT_EQ(readFile(path), "old") << "no commit, no change";
  EXPECT_EQ(entriesIn(dir.path()), 1u) << "and no temporary file";
  AtomicFile file(path);
  ASSERT_TRUE(file.write("a first try, longer than the rest"));
  // The first try has 33 bytes and the final text 9, so a restart that kept the old length would
  // leave a tail to be read back.
  ASSERT_TRUE(file.restart());
  ASSERT_TRUE(file.write("new "));
  ASSERT_TRUE(file.write("bytes"));
  file.commit(0755);
  EXPECT_EQ(readFile(path), "new bytes");
  // The AtomicFile is still alive here, so commit itself must leave no temporary file behind.
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(WindowsFiles, AScratchFileIsInTmpsFolderAndGoesWhenClosed) {
  TempDir dir;
  const ScopedEnv tmp("TMP", dir.path());
  {
    ScratchFile scratch;
    ASSERT_TRUE(scratch.isOpen()) << scratch.error();
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    ASSERT_TRUE(scratch.append("abc", 3));
    ASSERT_TRUE(scratch.append("defgh", 5));
    char bytes[4];
    // The file holds abcdefgh: 4 bytes from offset 2 are cdef, across the seam of the two appends.
    ASSERT_TRUE(scratch.readAt(2, bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "cdef");
    // From offset 6 there are 2 bytes left of the 4 asked for, and a partial read counts as false.
    EXPECT_FALSE(scratch.readAt(6, bytes, 4));
    EXPECT_TRUE(scratch.error().empty()) << "the end is no error";
    // Added at its end, wherever the last read was.
    ASSERT_TRUE(scratch.append("ij", 2));
    // The file is now 10 bytes long: offset 7 is the old h, followed by the new i and j.
    ASSERT_TRUE(scratch.readAt(7, bytes, 3));
    EXPECT_EQ(std::string(bytes, 3), "hij");
  }
  EXPECT_EQ(entriesIn(dir.path()), 0u);
}

// A text read twice (the automatic encoding): standard input from its
// spool, which goes to a scratch file beyond its memory; a file from the
// file again.
TEST(WindowsFiles, ATextIsReadTwiceFromItsSpoolOrItsFile) {
  TempDir dir;
  const ScopedEnv tmp("TMP", dir.path());
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " caf\xC3\xA9\n";
  TextInputOptions options;
  options.twice = true;
  // The text is 46,890 bytes, so 100 bytes of memory cannot hold it and the scratch file is
  // needed.
  options.spoolMemory = 100;
  {
    std::istringstream in(text);
    const std::unique_ptr<TextInput> input = openTextInput("-", in, options);
    EXPECT_EQ(readAll(*input), text);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    input->rewind();
    EXPECT_EQ(readAll(*input), text);
  }
  EXPECT_EQ(entriesIn(dir.path()), 0u);

  const std::string path = dir.file("notes.txt");
  ASSERT_TRUE(writeFile(path, text));
  // An empty stream: if openTextInput read it instead of the path, the text would not match.
  std::istringstream unused;
  const std::unique_ptr<TextInput> input = openTextInput(path, unused, options);
  EXPECT_EQ(input->knownSize(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(readAll(*input), text);
  input->rewind();
  EXPECT_EQ(readAll(*input), text);
}

TEST(WindowsFiles, ASpoolThatCannotBeMadeNamesTmp) {
  TempDir dir;
  // This folder does not exist, so the scratch file cannot be created in it.
  const ScopedEnv tmp("TMP", dir.file("missing"));
  std::istringstream in(std::string(1000, 'x'));
  TextInputOptions options;
  options.twice = true;
  options.spoolMemory = 100;
  // Opening stays outside the try block: the failure is expected from the reading, once the 1000
  // bytes outgrow the 100 kept in memory.
  const std::unique_ptr<TextInput> input = openTextInput("-", in, options);
  try {
    readAll(*input);
    ADD_FAILURE() << "no error";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.exitCode(), exitCannotCreate);
    EXPECT_NE(std::string(e.what()).find("cannot create a file in "), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("(set TMP to a folder with room"), std::string::npos) << e.what();
  }
}

TEST(WindowsFiles, FoldersAndDevicesAreNotReplaced) {
  TempDir dir;
  // CON and NUL are the console and the null device, which Windows opens by name without a file on
  // disk.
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
  // Bytes 4 to 6 are asked for, but the last one is byte 5.
  EXPECT_FALSE(file.readAt(4, bytes, 3));
  EXPECT_TRUE(file.error().empty()) << "the end is no error";
  EXPECT_EQ(InputFile(dir.path()).kind(), InputFile::Kind::folder);
  EXPECT_FALSE(InputFile(dir.file("missing")).isOpen());
  EXPECT_TRUE(isRegularFile(dir.file("a")));
  EXPECT_FALSE(isRegularFile(dir.path()));
  EXPECT_FALSE(isRegularFile("NUL"));
  // Two spellings of one path: the comparison must be by file, not by text.
  EXPECT_TRUE(sameFile(dir.file("a"), dir.path() + "/./a"));
  EXPECT_FALSE(sameFile(dir.file("a"), dir.file("missing")));
}

}  // namespace
}  // namespace selfdoc
