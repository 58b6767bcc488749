/*
 * Runs the POSIX file services against real files and devices and compares what arrives on disk
 * with what was written. Tests on the shared fixture check the error state right after a call,
 * because the next operation on a number clears it. Printer tests set SELFDOC_PRINT_COMMAND, so
 * that tee or another small program acts as the spooler, and look at its output only after the
 * number is closed, when the job has been handed over. The helper classes change the working
 * directory and descriptor 1 for the whole process and put them back at the end of their scope.
 */
#include "services/services_posix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace selfdoc {
namespace {

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The count is 16 bits wide, so a text must stay within 65535 bytes; the longest one used here has
// 60000.
void writeText(DosServices& dos, int16_t number, const std::string& text) {
  dos.write(number, bytesOf(text), static_cast<uint16_t>(text.size()));
}

// Runs a test inside a folder, so that a device name taken for a file name
// would show up there.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& path) {
    char buffer[PATH_MAX];
    // If the old folder cannot be found out, old_ stays empty and the destructor does not try to
    // go back. A test declares this object after its TempDir, so the process leaves the folder
    // before the TempDir is destroyed.
    if (::getcwd(buffer, sizeof buffer)) old_ = buffer;
    EXPECT_EQ(::chdir(path.c_str()), 0);
  }
  ~ScopedChdir() {
    if (!old_.empty()) {
      EXPECT_EQ(::chdir(old_.c_str()), 0);
    }
  }

 private:
  std::string old_;
};

// Points file descriptor 1 at a file for a while.
class CapturedStdout {
 public:
  explicit CapturedStdout(const std::string& path) {
    // Text still buffered from before belongs to the real output, so it is flushed before
    // descriptor 1 changes. The copy in saved_ keeps that output reachable.
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~CapturedStdout() {
    // Anything buffered during the capture must reach the file before descriptor 1 is switched
    // back.
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

// Members are destroyed in reverse order, so dos closes its numbers while dir still exists. Its
// program path and command tail are empty, as the file tests do not use them.
class PosixServicesTest : public ::testing::Test {
 protected:
  TempDir dir;
  PosixDosServices dos{"", ""};
};

TEST_F(PosixServicesTest, NumbersOutsideOneToFifteenOrNotOpenFail) {
  const std::string path = dir.file("f");
  ASSERT_TRUE(writeFile(path, "abc"));
  uint8_t buffer[4];
  for (int16_t number : {int16_t{0}, int16_t{16}, int16_t{-1}, int16_t{5}}) {
    // 0, 16 and -1 are out of range for every operation. 5 is a valid number that is merely not
    // open, so both opens would succeed with it and are left out.
    if (number != 5) {
      dos.openBinary(path, number);
      EXPECT_EQ(dos.errorState(), errorBadNumber) << number;
      dos.openForOutput(dir.file("out"), number);
      EXPECT_EQ(dos.errorState(), errorBadNumber) << number;
    }
    EXPECT_EQ(dos.fileLength(number), -1);
    EXPECT_EQ(dos.errorState(), errorBadNumber) << number;
    dos.seek(number, 1);
    EXPECT_EQ(dos.errorState(), errorBadNumber) << number;
    EXPECT_EQ(dos.read(number, buffer, 4), 0);
    EXPECT_EQ(dos.errorState(), errorBadNumber) << number;
    dos.write(number, buffer, 4);
    EXPECT_EQ(dos.errorState(), errorBadNumber) << number;
    dos.close(number);
    EXPECT_EQ(dos.errorState(), errorBadNumber) << number;
  }
  // The number is checked before the system is asked to open anything, so a bad number does not
  // leave an empty file behind.
  EXPECT_FALSE(fileExists(dir.file("out")));
}

TEST_F(PosixServicesTest, EveryOperationStartsWithAClearErrorState) {
  // Closing a number that is not open leaves errorBadNumber behind, which the successful open
  // below has to wipe out.
  dos.close(3);
  ASSERT_NE(dos.errorState(), errorNone);
  const std::string path = dir.file("f");
  ASSERT_TRUE(writeFile(path, "abc"));
  dos.openBinary(path, 3);
  EXPECT_EQ(dos.errorState(), errorNone);
}

TEST_F(PosixServicesTest, OpeningANumberThatIsOpenIsAnErrorAndKeepsTheFirstFile) {
  ASSERT_TRUE(writeFile(dir.file("a"), "first"));
  ASSERT_TRUE(writeFile(dir.file("b"), "second file"));
  dos.openBinary(dir.file("a"), 2);
  ASSERT_EQ(dos.errorState(), errorNone);
  dos.openBinary(dir.file("b"), 2);
  EXPECT_EQ(dos.errorState(), errorNumberInUse);
  dos.openForOutput(dir.file("c"), 2);
  EXPECT_EQ(dos.errorState(), errorNumberInUse);
  // 5 is the length of "first"; "second file" would give 11, so the refused opens have not
  // replaced the slot.
  EXPECT_EQ(dos.fileLength(2), 5);
  dos.close(2);
  EXPECT_EQ(dos.errorState(), errorNone);
  // The first close emptied the slot, so a second one finds no open number.
  dos.close(2);
  EXPECT_EQ(dos.errorState(), errorBadNumber);
}

TEST_F(PosixServicesTest, OpenBinaryNeverCreatesAFile) {
  dos.openBinary(dir.file("missing"), 2);
  EXPECT_EQ(dos.errorState(), errorOpenFailed);
  EXPECT_FALSE(fileExists(dir.file("missing")));
  dos.fileLength(2);  // the number stayed closed
  EXPECT_EQ(dos.errorState(), errorBadNumber);
  // A folder, an empty name and a name with a NUL inside. The explicit length 3 keeps the NUL and
  // the "b" in the string; without it the name would be just "a".
  for (const std::string& name : {dir.path(), std::string(), std::string("a\0b", 3)}) {
    dos.openBinary(name, 2);
    EXPECT_EQ(dos.errorState(), errorOpenFailed) << name;
  }
}

TEST_F(PosixServicesTest, SeekIsOneBasedAndLengthLeavesThePosition) {
  ASSERT_TRUE(writeFile(dir.file("f"), "ABCDEFGH"));
  dos.openBinary(dir.file("f"), 2);
  uint8_t buffer[8] = {};
  dos.seek(2, 3);
  // Asked between the seek and the read on purpose: the position stays at offset 2, so the read
  // still gives "CD".
  EXPECT_EQ(dos.fileLength(2), 8);
  EXPECT_EQ(dos.read(2, buffer, 2), 2);
  EXPECT_EQ(dos.errorState(), errorNone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "CD");
  dos.seek(2, 1);
  EXPECT_EQ(dos.read(2, buffer, 1), 1);
  EXPECT_EQ(buffer[0], 'A');
  for (int32_t bad : {0, -5}) {
    dos.seek(2, bad);
    EXPECT_EQ(dos.errorState(), errorSeekFailed) << bad;
  }
}

TEST_F(PosixServicesTest, ReadsGoOnFromTheLastReadOrSeek) {
  // A regular file is read at positions of our own (no seek reaches the
  // system); a device keeps the system's file position.
  ASSERT_TRUE(writeFile(dir.file("f"), "ABCDEFGH"));
  dos.openBinary(dir.file("f"), 2);
  uint8_t buffer[8] = {};
  auto next = [&](uint16_t count) {
    const uint16_t got = dos.read(2, buffer, count);
    // Only the bytes that arrived go into the string, so leftovers of an earlier, longer read do
    // not show.
    return std::string(reinterpret_cast<char*>(buffer), got);
  };
  EXPECT_EQ(next(2), "AB");
  EXPECT_EQ(next(3), "CDE");
  // Position 2 is offset 1. "BC" moves it to 3 and "DE" to 5, so of the 8 bytes then wanted only
  // "FGH" is left, and the read is short.
  dos.seek(2, 2);
  EXPECT_EQ(next(2), "BC");
  EXPECT_EQ(next(2), "DE");
  EXPECT_EQ(next(8), "FGH");
  EXPECT_EQ(dos.errorState(), errorShortRead);
  dos.close(2);
  dos.openBinary(dir.file("f"), 2);
  EXPECT_EQ(next(1), "A");  // a new open starts at the beginning again
  dos.close(2);

  // Not a regular file, so seek takes the lseek path, which /dev/zero accepts, and the bytes come
  // through plain read.
  dos.openBinary("/dev/zero", 3);
  ASSERT_EQ(dos.errorState(), errorNone);
  dos.seek(3, 5);
  EXPECT_EQ(dos.errorState(), errorNone);
  EXPECT_EQ(dos.read(3, buffer, 4), 4);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(PosixServicesTest, AShortReadFailsButKeepsWhatArrived) {
  ASSERT_TRUE(writeFile(dir.file("f"), "ABCDEF"));
  dos.openBinary(dir.file("f"), 2);
  dos.seek(2, 5);
  // The dots show which bytes the read left untouched: position 5 is offset 4 of 6, so 2 bytes
  // arrive and 4 dots remain.
  uint8_t buffer[6] = {'.', '.', '.', '.', '.', '.'};
  EXPECT_EQ(dos.read(2, buffer, 6), 2);
  EXPECT_EQ(dos.errorState(), errorShortRead);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "EF....");
  dos.seek(2, 100);  // beyond the end: the seek works, the read gets nothing
  EXPECT_EQ(dos.errorState(), errorNone);
  EXPECT_EQ(dos.read(2, buffer, 1), 0);
  EXPECT_EQ(dos.errorState(), errorShortRead);
}

TEST_F(PosixServicesTest, OpenForOutputCreatesOrEmpties) {
  const std::string path = dir.file("out.txt");
  ASSERT_TRUE(writeFile(path, "old content that is long"));
  dos.openForOutput(path + "   ", 1);  // field padding is not part of the name
  ASSERT_EQ(dos.errorState(), errorNone);
  writeText(dos, 1, "new\r\n");
  EXPECT_EQ(dos.errorState(), errorNone);
  dos.close(1);
  EXPECT_EQ(dos.errorState(), errorNone);
  EXPECT_EQ(readFile(path), "new\r\n");

  const std::string fresh = dir.file("fresh.txt");
  dos.openForOutput(fresh, 1);
  dos.close(1);
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  // The mask can only be read by setting it, so the second call puts it back. With a mask of 022
  // the file must have mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(st.st_size, 0);
}

TEST_F(PosixServicesTest, OutputThatCannotBeOpenedFails) {
  // The first name lies in a folder that does not exist; the second is empty once its trailing
  // blanks are dropped, just like the third.
  for (const std::string& name : {dir.file("no/such/folder/out"), std::string("   "), std::string()}) {
    dos.openForOutput(name, 1);
    EXPECT_EQ(dos.errorState(), errorOpenFailed) << name;
    writeText(dos, 1, "x");
    // The failed open left the number closed, so the write reports a bad number and not a failed
    // write.
    EXPECT_EQ(dos.errorState(), errorBadNumber);
  }
}

TEST_F(PosixServicesTest, OutputNamingTheOpenDocumentFailsAndLeavesItIntact) {
  const std::string path = dir.file("doc.exe");
  ASSERT_TRUE(writeFile(path, "the document"));
  dos.openBinary(path, documentFileNumber);
  ASSERT_EQ(dos.errorState(), errorNone);
  ASSERT_EQ(::symlink(path.c_str(), dir.file("alias").c_str()), 0);
  // The plain path, a symbolic link and a path with "./" in it all lead to the same inode, which
  // is what the check compares. errorOpenFailed instead of errorNumberInUse shows that the file
  // stopped the open and not the number, which stays free for the next round.
  for (const std::string& name : {path, dir.file("alias"), dir.file("./doc.exe")}) {
    dos.openForOutput(name, printFileNumber);
    EXPECT_EQ(dos.errorState(), errorOpenFailed) << name;
  }
  EXPECT_EQ(readFile(path), "the document");
}

TEST_F(PosixServicesTest, AWriteToAFullDiskFails) {
  // /dev/full can be opened but refuses data as a full disk does. Nothing is buffered on the way,
  // so the error shows at the write itself and not at the close.
  dos.openForOutput("/dev/full", 1);
  ASSERT_EQ(dos.errorState(), errorNone);
  writeText(dos, 1, "page one\r\n");
  EXPECT_EQ(dos.errorState(), errorWriteFailed);
  dos.close(1);
}

TEST_F(PosixServicesTest, AnEmptyWriteSucceeds) {
  dos.openForOutput("/dev/full", 1);
  // A count of 0 makes no system call, so neither the null pointer nor the full device matters.
  dos.write(1, nullptr, 0);
  EXPECT_EQ(dos.errorState(), errorNone);
}

TEST_F(PosixServicesTest, NulDiscardsInAnyLetterCase) {
  ScopedChdir inDir(dir.path());
  // The last name works only if the blanks go first and the colon after them. Number 1 is used
  // again in each round, which needs the close before it to have freed the slot.
  for (const char* name : {"NUL", "nul", "Nul:", "NUL:  "}) {
    dos.openForOutput(name, 1);
    ASSERT_EQ(dos.errorState(), errorNone) << name;
    writeText(dos, 1, "gone");
    EXPECT_EQ(dos.errorState(), errorNone) << name;
    dos.close(1);
    EXPECT_EQ(dos.errorState(), errorNone) << name;
  }
  EXPECT_FALSE(fileExists(dir.file("NUL")));
  EXPECT_FALSE(fileExists(dir.file("nul")));
  EXPECT_FALSE(fileExists(dir.file("Nul:")));
}

// An empty device means an ordinary file name. The near misses mark the limits: LPT4 and a bare
// LPT are no printer, an extension makes PRN.TXT a file, and only one colon is dropped, so "prn::"
// is no device either.
TEST(DosDeviceName, RecognisesThePrinterAndTheNullDevice) {
  struct Case {
    const char* name;
    const char* device;
  };
  const std::vector<Case> cases = {
      {"PRN", "PRN"},  {"prn:", "PRN"}, {"LPT1", "PRN"}, {"lpt2", "PRN"}, {"Lpt3:", "PRN"},
      {"PRN  ", "PRN"}, {"NUL", "NUL"}, {"nul:", "NUL"}, {"LPT4", ""},    {"LPT", ""},
      {"PRN.TXT", ""}, {"prn::", ""},   {"xPRN", ""},    {"", ""},        {"out.txt", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dosDeviceName(c.name), c.device) << c.name;
}

TEST_F(PosixServicesTest, ThePrinterIsASpoolerReceivingTheTextAsUtf8) {
  ScopedChdir inDir(dir.path());
  const std::string out = dir.file("printed");
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "tee " + out);
  std::string bytes = "line one\r\n\x0C";
  // Every byte value goes through once, so control codes and the upper half of the character set
  // are covered too.
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  std::string text;
  // The expected text comes from the same conversion the printer uses. The test therefore shows
  // that the whole job passes through it once and in order, not that single characters are mapped
  // correctly.
  appendPrinterText(text, bytes);
  for (const char* name : {"PRN", "prn:", "LPT2", "lpt1:", "Lpt3"}) {
    dos.openForOutput(name, 1);
    ASSERT_EQ(dos.errorState(), errorNone) << name;
    writeText(dos, 1, bytes);
    EXPECT_EQ(dos.errorState(), errorNone) << name;
    dos.close(1);
    EXPECT_EQ(dos.errorState(), errorNone) << name;
    // tee without -a empties its file at each start, so the comparison sees the job of this name
    // alone.
    EXPECT_EQ(readFile(out), text) << name;
    EXPECT_FALSE(fileExists(dir.file(name))) << name;
  }
  // A file by name gets the bytes as they were written.
  dos.openForOutput(dir.file("file.prn"), 1);
  writeText(dos, 1, bytes);
  dos.close(1);
  EXPECT_EQ(readFile(dir.file("file.prn")), bytes);
}

// Tabs, doubled blanks and blanks at either end of the command must not produce empty words, which
// tee would take for file names. "before|" survives only if tee gets -a as an option, and the
// second output file really bears the name "$HOME".
TEST_F(PosixServicesTest, TheSpoolerCommandIsSplitIntoWordsWithoutAShell) {
  const std::string out = dir.file("printed");
  ASSERT_TRUE(writeFile(out, "before|"));
  // "-a" must reach tee as an option; a shell would also have expanded "$HOME".
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "  tee\t -a  " + out + " " + dir.file("$HOME") + " ");
  dos.openForOutput("PRN", 1);
  ASSERT_EQ(dos.errorState(), errorNone);
  writeText(dos, 1, "after");
  dos.close(1);
  EXPECT_EQ(dos.errorState(), errorNone);
  EXPECT_EQ(readFile(out), "before|after");
  EXPECT_EQ(readFile(dir.file("$HOME")), "after");
}

TEST_F(PosixServicesTest, TheSpoolerDoesNotWriteOnTheViewersTerminal) {
  const std::string out = dir.file("printed");
  const std::string screen = dir.file("screen");
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "tee " + out);
  {
    // tee copies its input to its own standard output as well. The close starts and feeds it while
    // descriptor 1 points at the screen file, so a spooler that inherited the descriptor would
    // leave text there.
    CapturedStdout captured(screen);
    dos.openForOutput("PRN", 1);
    writeText(dos, 1, "to the printer only");
    dos.close(1);
  }
  EXPECT_EQ(dos.errorState(), errorNone);
  EXPECT_EQ(readFile(out), "to the printer only");
  EXPECT_EQ(readFile(screen), "");
}

TEST_F(PosixServicesTest, ASpoolerThatIsMissingFailsOrReadsTooLittleMakesTheCloseFailAndSaysWhy) {
  struct Case {
    std::string command;
    std::string reason;
  };
  // 40 writes of 60000 bytes make the 2400000 in the last reason. That is far more than a pipe
  // usually holds, so a spooler that reads nothing cannot go unnoticed because the job fitted into
  // the pipe.
  const std::string block(60000, 'x');
  // The three ways to fail: the program does not exist, it ends with a nonzero status, or it ends
  // well without having read the job. The reason names the missing program without its folder.
  const Case cases[] = {
      {dir.file("no-such-spooler") + " -x", "no print spooler (no-such-spooler) found"},
      {"false", "false ended with exit status 1"},
      {"true", "true read only 0 of 2400000 bytes of the job"},
  };
  for (const Case& c : cases) {
    ScopedEnv command("SELFDOC_PRINT_COMMAND", c.command);
    dos.openForOutput("PRN", 1);
    ASSERT_EQ(dos.errorState(), errorNone);
    // The job is collected first: a spooler that is gone cannot fail the
    // writes, nor end the viewer with a broken pipe.
    for (int i = 0; i < 40; ++i) {
      writeText(dos, 1, block);
      EXPECT_EQ(dos.errorState(), errorNone) << c.command;
    }
    // Collecting the job has not failed, so there is no reason to give yet.
    EXPECT_EQ(dos.failureReason(), "");
    dos.close(1);
    EXPECT_EQ(dos.errorState(), errorWriteFailed) << c.command;
    EXPECT_EQ(dos.failureReason(), c.reason);
    // Number 1 can be opened again although its close failed, and opening for output clears the
    // old reason.
    dos.openForOutput(dir.file("next"), 1);
    EXPECT_EQ(dos.failureReason(), "") << "until the next failure";
    dos.close(1);
  }
}

TEST_F(PosixServicesTest, OpenNumbersAreClosedWhenTheServicesGo) {
  const std::string out = dir.file("printed");
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "tee " + out);
  {
    // Neither number is closed by the test, so the destructor has to find both, with the unused
    // number 2 between them, and submit the job as well as close the file.
    PosixDosServices scoped("", "");
    scoped.openForOutput("PRN", 1);
    writeText(scoped, 1, "flushed at the end");
    scoped.openForOutput(dir.file("file"), 3);
    writeText(scoped, 3, "file");
  }
  // The spooler has been waited for, so its output is complete.
  EXPECT_EQ(readFile(out), "flushed at the end");
  EXPECT_EQ(readFile(dir.file("file")), "file");
}

TEST_F(PosixServicesTest, StandardOutputGetsTheTextUnchanged) {
  const std::string screen = dir.file("stdout");
  {
    // writeStandardOutput writes to descriptor 1 directly and bypasses stdout's buffer, so the
    // capture has to work on the descriptor. The second text has no line end, and none may be
    // added.
    CapturedStdout captured(screen);
    dos.writeStandardOutput("Unable to open document.\r\n");
    dos.writeStandardOutput("Press Return ");
  }
  EXPECT_EQ(readFile(screen), "Unable to open document.\r\nPress Return ");
}

TEST(PosixServicesProgram, PathIsTheRunningExecutableUnlessGiven) {
  PosixDosServices own;
  const std::string path = own.programPath();
  ASSERT_FALSE(path.empty());
  char buffer[PATH_MAX];
  // readlink does not terminate the path, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(path, std::string(buffer, static_cast<std::size_t>(n)));

  char arg0[] = "viewer";
  char* argv[] = {arg0, nullptr};
  // The given path is taken as it is, with no check that such a file exists. Leaving it out, as
  // further down, gives the same path as the default constructor.
  PosixDosServices given(1, argv, "/srv/doc/guide");
  EXPECT_EQ(given.programPath(), "/srv/doc/guide");
  PosixDosServices notGiven(1, argv);
  EXPECT_EQ(notGiven.programPath(), path);
}

TEST(PosixServicesProgram, CommandTailIsTheArgumentsJoinedBySpaces) {
  char a0[] = "viewer", a1[] = " \t TSR:1", a2[] = "more", a3[] = "", a4[] = "x";
  char* argv[] = {a0, a1, a2, a3, a4, nullptr};
  // Joined, the arguments read " \t TSR:1 more  x". The leading blanks are dropped, while the
  // empty a3 still gets its separator, hence two spaces before "x".
  EXPECT_EQ(PosixDosServices(5, argv).commandTail(), "TSR:1 more  x");
  EXPECT_EQ(PosixDosServices(1, argv).commandTail(), "");
  EXPECT_EQ(PosixDosServices(0, nullptr).commandTail(), "");
  // Only leading blanks and tabs go; the trailing blank and the letter case stay.
  EXPECT_EQ(PosixDosServices("", "\t  tsr:2 ").commandTail(), "tsr:2 ");
  // The third argument is the index of the first word to join, so a1 is skipped.
  EXPECT_EQ(joinCommandTail(5, argv, 2), "more  x");
}

TEST(PosixServicesProgram, CurrentDirectoryIsTheWorkingDirectory) {
  TempDir dir;
  ScopedChdir inDir(dir.path());
  char buffer[PATH_MAX];
  ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
  // Compared with getcwd and not with dir.path(), because the system reports the resolved folder,
  // which differs if the temporary path runs through a symbolic link.
  EXPECT_EQ(PosixDosServices().currentDirectory(), buffer);
}

}  // namespace
}  // namespace selfdoc
