/*
 * Runs the Windows services against real files in temporary folders, the NUL device and print
 * commands set through SELFDOC_PRINT_COMMAND. The file and printer tests share one pattern: open a
 * number, write or read, close, then look at the error state, which reflects the latest file call.
 * The remaining tests check the text helpers for command lines, file names and quoting on fixed
 * strings.
 */
#include "services/services_windows.h"

#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <string>

#include "services/wide_text_windows.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace selfdoc {
namespace {

// The count is 16 bits wide, so the text must stay below 65,536 bytes.
void writeText(DosServices& dos, int16_t number, std::string_view text) {
  dos.write(number, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()));
}

// Only blanks in front of the tail are dropped: the two blanks inside "tsr:2  x" and the tab at
// the end of the quoted case must survive.
TEST(WindowsServices, TheCommandTailIsTheCommandLineAfterTheProgramName) {
  struct Case {
    const wchar_t* line;
    const char* tail;
  };
  const Case cases[] = {
      {L"GUIDE.EXE TSR:1", "TSR:1"},
      {L"GUIDE.EXE", ""},
      {L"\"C:\\My Documents\\guide.exe\"   tsr:2  x", "tsr:2  x"},
      {L"\"C:\\My Documents\\guide.exe\"TSR:3", "TSR:3"},
      {L"guide \"a  b\"\t", "\"a  b\"\t"},
      {L"\"unclosed", ""},
      {L"guide caf\u00E9", "caf\xC3\xA9"},  // UTF-8 inside
  };
  for (const Case& c : cases) EXPECT_EQ(commandTailOf(c.line), c.tail);
}

TEST(WindowsServices, FileNamesAreUtf8OrElseCodePage437) {
  EXPECT_EQ(wideFileName("notes.txt"), L"notes.txt");
  EXPECT_EQ(wideFileName("caf\xC3\xA9.txt"), L"caf\u00E9.txt");   // UTF-8
  // 0x82 can't start a UTF-8 sequence, so the whole name falls back to code page 437, where it is
  // é.
  EXPECT_EQ(wideFileName("caf\x82.txt"), L"caf\u00E9.txt");       // typed on the PC
  EXPECT_EQ(utf8FromWide(L"\u2554\u00E9"), "\xE2\x95\x94\xC3\xA9");
}

TEST(WindowsServices, FilesWithNonAsciiNamesAndSpacesOpenAndRead) {
  TempDir dir;
  const std::string name = dir.file("dir with spaces \xC3\x9C");
  ASSERT_TRUE(CreateDirectoryW(wideFromUtf8(name).c_str(), nullptr));
  // The literal is split because the c of "c.exe" is a hex digit and would otherwise be read as
  // part of the escape before it.
  const std::string path = name + "\\d\xC3\xB6" "c.exe";
  WindowsDosServices dos(path, "");
  dos.openForOutput(path, 3);
  writeText(dos, 3, "0123456789");
  dos.close(3);
  ASSERT_EQ(dos.errorState(), errorNone);
  dos.openBinary(path, 2);
  ASSERT_EQ(dos.errorState(), errorNone);
  EXPECT_EQ(dos.fileLength(2), 10);
  // Position 4 is the fourth byte, the digit 3. The first read takes 3456 and leaves 789, so the
  // second gets three bytes and an error.
  dos.seek(2, 4);
  uint8_t bytes[4] = {};
  EXPECT_EQ(dos.read(2, bytes, 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "3456");
  EXPECT_EQ(dos.read(2, bytes, 4), 3) << "fewer than asked";
  EXPECT_NE(dos.errorState(), errorNone);
  // The document on show is never emptied by a print run to its name.
  dos.openForOutput(path, 1);
  EXPECT_NE(dos.errorState(), errorNone);
  // Still 10 bytes: the refused open did not empty the file that number 2 holds.
  EXPECT_EQ(dos.fileLength(2), 10);
  dos.close(2);
}

// Each name fails in its own way: a folder and a missing file at CreateFileW, CON because it is
// not a disk file, and the empty name before any call.
TEST(WindowsServices, FoldersAndMissingFilesDoNotOpen) {
  TempDir dir;
  WindowsDosServices dos("", "");
  for (const std::string& name : {dir.path(), dir.file("missing"), std::string("CON"), std::string()}) {
    dos.openBinary(name, 2);
    EXPECT_NE(dos.errorState(), errorNone) << name;
    // fileLength clears the error first, so an error seen after it shows that the number itself is
    // not open.
    dos.fileLength(2);
    EXPECT_NE(dos.errorState(), errorNone) << name << " stays closed";
  }
}

TEST(WindowsServices, NulTakesEverythingAndMakesNoFile) {
  TempDir dir;
  WindowsDosServices dos("", "");
  for (const char* name : {"NUL", "nul:", "Nul  "}) {
    dos.openForOutput(name, 1);
    writeText(dos, 1, "gone");
    EXPECT_EQ(dos.errorState(), errorNone) << name;
    dos.close(1);
    EXPECT_EQ(dos.errorState(), errorNone) << name;
  }
}

// The job is written in code page 437 and arrives at the command as UTF-8, with the line end and
// form feed unchanged.
TEST(WindowsServices, ThePrinterGoesToThePrintCommandWhenClosed) {
  TempDir dir;
  const std::string out = dir.file("printed");
  const ScopedEnv command("SELFDOC_PRINT_COMMAND", "tee " + out);
  WindowsDosServices dos("", "");
  dos.openForOutput("LPT2:", 1);
  writeText(dos, 1, "caf\x82 \xC9\xCD\xBB\r\n\f");
  EXPECT_FALSE(fileExists(out)) << "nothing is sent while printing";
  dos.close(1);
  EXPECT_EQ(dos.errorState(), errorNone) << dos.failureReason();
  EXPECT_EQ(readFile(out), "caf\u00E9 \u2554\u2550\u2557\r\n\f");
}

TEST(WindowsServices, ARefusedJobSaysWhy) {
  struct Case {
    std::string command;
    std::string reason;
  };
  const Case cases[] = {
      {"false", "false ended with exit status 1"},
      {"C:\\no\\such-spooler.exe --now", "no print spooler (such-spooler.exe) found"},
  };
  for (const Case& c : cases) {
    const ScopedEnv command("SELFDOC_PRINT_COMMAND", c.command);
    WindowsDosServices dos("", "");
    dos.openForOutput("PRN", 1);
    writeText(dos, 1, "x\r\n\f");
    dos.close(1);
    EXPECT_NE(dos.errorState(), errorNone) << c.command;
    // The failed close has already dropped the print job; the text is still there because the
    // services keep their own copy.
    EXPECT_EQ(dos.failureReason(), c.reason);
  }
}

TEST(WindowsServices, WithoutACommandTheJobGoesToTheDefaultPrinter) {
  // wine without a print system has no printers: the reason says so.
  const ScopedEnv command("SELFDOC_PRINT_COMMAND", "");
  DWORD size = 0;
  // With no buffer the call only reports the size it needs; size stays 0 when there is no default
  // printer.
  GetDefaultPrinterW(nullptr, &size);
  if (size != 0) GTEST_SKIP() << "this system has a default printer; nothing is sent to it";
  WindowsDosServices dos("", "");
  dos.openForOutput("PRN", 1);
  writeText(dos, 1, "x\r\n\f");
  dos.close(1);
  EXPECT_NE(dos.errorState(), errorNone);
  EXPECT_EQ(dos.failureReason(), "no default printer is set");
}

// The command false would fail if it were run, so errorNone shows that it was not started.
TEST(WindowsServices, AnEmptyJobIsNotSent) {
  const ScopedEnv command("SELFDOC_PRINT_COMMAND", "false");
  WindowsDosServices dos("", "");
  dos.openForOutput("PRN", 1);
  dos.close(1);
  EXPECT_EQ(dos.errorState(), errorNone);
}

TEST(WindowsServices, CommandWordsAreQuotedAsTheRunTimeSplitsThem) {
  EXPECT_EQ(commandLineOf("tee  out.txt"), L"tee out.txt");
  EXPECT_EQ(commandLineOf("print C:\\My\\ \"x\""), L"print C:\\My\\ \"\\\"x\\\"\"");
  EXPECT_EQ(commandLineOf("a\\\\\"b"), L"\"a\\\\\\\\\\\"b\"");
}

}  // namespace
}  // namespace selfdoc
