// The real selfdoc binary, run as a child process.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/document_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/tmux.h"
#include "tool/options.h"
#include "tool/tool_test_helpers.h"

namespace selfdoc {
namespace {

const std::string selfdocBinary = std::string(SELFDOC_BINARY_DIR) + "/selfdoc";

struct ChildOptions {
  std::string standardInput;
  std::string standardInputPath;  // a file to read standard input from instead
  std::string standardOutput;  // a file to write standard output to; default: captured
  rlim_t fileSizeLimit = RLIM_INFINITY;
  unsigned timeoutSeconds = 0;  // then SIGALRM ends it; 0: no limit
};

ChildOptions withInput(const std::string& text) {
  ChildOptions options;
  options.standardInput = text;
  return options;
}

// Runs the binary with `args`; standard output and error come back through
// files in `dir`.
CommandResult runBinary(const TempDir& dir, const std::vector<std::string>& args,
                        const ChildOptions& options = {}) {
  const std::string out = dir.file(".stdout"), err = dir.file(".stderr");
  const std::string in = options.standardInputPath.empty() ? dir.file(".stdin") : options.standardInputPath;
  if (options.standardInputPath.empty()) {
    EXPECT_TRUE(writeFile(in, options.standardInput));
  }
  const std::string outPath = options.standardOutput.empty() ? out : options.standardOutput;

  std::vector<std::string> words = {selfdocBinary};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    const int inFd = ::open(in.c_str(), O_RDONLY);
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (inFd < 0 || outFd < 0 || errFd < 0) ::_exit(127);
    ::dup2(inFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    if (options.fileSizeLimit != RLIM_INFINITY) {
      // As a shell's ulimit -f leaves it: a write past the limit kills a
      // program that does not see to it.
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.timeoutSeconds > 0) ::alarm(options.timeoutSeconds);  // kept across exec
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  CommandResult result;
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (options.standardOutput.empty()) result.out = readFile(out);
  result.err = readFile(err);
  return result;
}

std::vector<std::string> visibleFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && name.rfind(".std", 0) != 0) names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class SelfdocBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fileExists(selfdocBinary)) << selfdocBinary;
    ASSERT_TRUE(writeFile(stub, fakeStub()));
  }
  TempDir dir;
  std::string stub = dir.file("viewer");
};

TEST_F(SelfdocBinaryTest, VersionAndHelp) {
  CommandResult r = runBinary(dir, {"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "selfdoc 1.6\n");

  r = runBinary(dir, {"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* text : {"build", "info", "dump", "view", "Exit status"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
  for (const char* command : {"build", "info", "dump", "view"}) {
    r = runBinary(dir, {command, "--help"});
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_NE(r.out.find(std::string("Usage: selfdoc ") + command), std::string::npos) << command;
    EXPECT_NE(r.out.find("Example"), std::string::npos) << command;
  }

  r = runBinary(dir, {});
  EXPECT_EQ(r.code, exitUsage);
  EXPECT_NE(r.err.find("Usage: selfdoc COMMAND"), std::string::npos);
  r = runBinary(dir, {"bulid"});
  EXPECT_EQ(r.code, exitUsage);
  EXPECT_EQ(r.err, "selfdoc: unknown command 'bulid' (see 'selfdoc --help')\n");
}

TEST_F(SelfdocBinaryTest, BuildInfoDumpFromStandardInput) {
  const std::string doc = dir.file("guide");
  const std::string text = "┌──────┐\n│ Hi é │\n└──────┘\n\tindented\n\fPage two\n";
  CommandResult r = runBinary(dir, {"build", "-", "-o", doc, "--stub", stub, "--title", "Guide"},
                              withInput(text));
  ASSERT_EQ(r.code, 0) << r.err;

  r = runBinary(dir, {"info", doc, "--json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"title\": \"Guide\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"pageCount\": 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"exeFileName\": \"GUIDE\""), std::string::npos) << r.out;

  r = runBinary(dir, {"dump", doc});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "┌──────┐\n│ Hi é │\n└──────┘\n        indented\n\f\nPage two\n");
}

TEST_F(SelfdocBinaryTest, ErrorsGoToStandardErrorWithTheirPlace) {
  ASSERT_TRUE(writeFile(dir.file("in.txt"), "fine\nnot ☃fine☃\n"));
  const CommandResult r = runBinary(dir, {"build", dir.file("in.txt"), "-o", dir.file("doc"), "--stub", stub});
  EXPECT_EQ(r.code, exitDataError);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("selfdoc: " + dir.file("in.txt") + ":2:5: character U+2603", 0), 0u) << r.err;
  EXPECT_EQ(runBinary(dir, {"info", dir.file("in.txt")}).code, exitDataError);
}

TEST_F(SelfdocBinaryTest, RefusesToWriteOverItsStandardInput) {
  const std::string text = dir.file("text.txt");
  ASSERT_TRUE(writeFile(text, "precious text\n"));
  ChildOptions fromText;
  fromText.standardInputPath = text;
  const CommandResult r = runBinary(dir, {"build", "-", "-o", text, "--stub", stub}, fromText);
  EXPECT_EQ(r.code, exitUsage);
  EXPECT_NE(r.err.find("is the INPUT file"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(text), "precious text\n");
}

TEST_F(SelfdocBinaryTest, AFailedWriteLeavesTheOldDocumentAndNoTemporaryFile) {
  const std::string doc = dir.file("doc");
  ASSERT_TRUE(writeFile(doc, "the old document"));
  std::string text;
  for (int k = 0; k < 2000; ++k) text += "line " + std::to_string(k) + " of a text too large to write\n";
  ASSERT_TRUE(writeFile(dir.file("in.txt"), text));

  ChildOptions limited;
  limited.fileSizeLimit = 4096;
  const CommandResult r =
      runBinary(dir, {"build", dir.file("in.txt"), "-o", doc, "--stub", stub}, limited);
  EXPECT_EQ(r.code, exitIoError) << r.err;
  EXPECT_EQ(r.err, "selfdoc: " + doc + ": error writing: File too large\n");
  EXPECT_EQ(readFile(doc), "the old document");
  EXPECT_EQ(visibleFiles(dir.path()), std::vector<std::string>({"doc", "in.txt", "viewer"}));

  // Without the limit the same build works.
  EXPECT_EQ(runBinary(dir, {"build", dir.file("in.txt"), "-o", doc, "--stub", stub}).code, 0);
  EXPECT_EQ(visibleFiles(dir.path()), std::vector<std::string>({"doc", "in.txt", "viewer"}));
}

TEST_F(SelfdocBinaryTest, AFullStandardOutputIsAnError) {
  const std::string doc = dir.file("doc");
  ASSERT_EQ(runBinary(dir, {"build", "-", "-o", doc, "--stub", stub}, withInput("text\n")).code, 0);
  ChildOptions full;
  full.standardOutput = "/dev/full";
  const CommandResult r = runBinary(dir, {"dump", doc}, full);
  EXPECT_EQ(r.code, exitIoError);
  EXPECT_EQ(r.err, "selfdoc: error writing standard output: No space left on device\n");

  // Standard input that cannot be read says why too.
  ChildOptions folder;
  folder.standardInputPath = dir.path();
  const CommandResult in = runBinary(dir, {"build", "-", "-o", dir.file("other"), "--stub", stub}, folder);
  EXPECT_EQ(in.code, exitIoError);
  EXPECT_EQ(in.err, "selfdoc: -: error reading standard input: Is a directory\n");
}

struct FedResult {
  int code = -1;
  std::string err;
  long peakKilobytes = 0;  // the most memory the binary held at once
};

// Runs the binary with `args` and standard input from a pipe that another
// child fills with `pattern` without end (or up to `blocks` blocks of 64 KiB
// or more): the binary must stop by itself. A binary that does not (the
// fault under test) is killed once it holds 2 GiB or after 120 s, so that it
// cannot take the machine's memory.
FedResult runFed(const TempDir& dir, const std::vector<std::string>& args, const std::string& pattern,
                 std::size_t blocks = 0) {
  int pipeFds[2];
  EXPECT_EQ(::pipe(pipeFds), 0);
  const pid_t generator = ::fork();
  if (generator == 0) {
    ::close(pipeFds[0]);
    std::string block;
    while (block.size() < (1 << 16)) block += pattern;
    for (std::size_t k = 0; blocks == 0 || k < blocks; ++k) {
      if (::write(pipeFds[1], block.data(), block.size()) <= 0) break;
    }
    ::_exit(0);
  }
  std::vector<std::string> words = {selfdocBinary};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string err = dir.file(".stderr");
  // A child's peak counts the memory it was forked with, this test
  // program's, until its exec: what earlier tests freed goes back to the
  // system first, so that the peak is the binary's.
  ::malloc_trim(0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(pipeFds[0], 0);
    ::dup2(errFd, 2);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);

  FedResult result;
  int status = 0;
  rusage usage {};
  for (int waited = 0;; waited += 10) {
    const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    std::string rss = readFile("/proc/" + std::to_string(child) + "/status");
    const std::size_t at = rss.find("VmRSS:");
    const long kilobytes = at == std::string::npos ? 0 : std::atol(rss.c_str() + at + 6);
    if (kilobytes > (2L << 20) || waited > 120000) {
      ADD_FAILURE() << "the binary did not stop: " << kilobytes << " KB after " << waited << " ms";
      ::kill(child, SIGKILL);
    }
    ::usleep(10000);
  }
  ::kill(generator, SIGKILL);
  ::waitpid(generator, nullptr, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = readFile(err);
  result.peakKilobytes = usage.ru_maxrss;
  return result;
}

// Endless inputs stop with "input too large" as soon as they cannot make a
// document, holding little memory (before, /dev/zero was read until the
// memory ran out, and an endless pipe too).
TEST_F(SelfdocBinaryTest, AnEndlessInputStopsEarly) {
  const std::string doc = dir.file("doc");
  const struct {
    std::string input;    // a path, or "-" for the generator
    std::string pattern;  // what the generator repeats
    std::vector<std::string> options;
    std::string says;
  } cases[] = {
      {"/dev/zero", "", {},
       "selfdoc: /dev/zero: input too large: line 1 has no line end in 16 MiB, and a document line holds at most "
       "255 encoded bytes (is it a text file?)\n"},
      {"-", "y\n", {},
       "selfdoc: <stdin>: input too large: it has more than 491400 lines, and a document holds at most 8190 pages "
       "of 60 lines (--lines-per-page 510 holds up to 4176900 lines; or split the text)\n"},
      {"-", "y\n", {"--lines-per-page", "510", "--wrap", "70"},
       "selfdoc: <stdin>: input too large: it has more than 4176900 lines, and a document holds at most 8190 "
       "pages of 510 lines (split the text)\n"},
      {"-", "page\f", {},
       "selfdoc: <stdin>: input too large: it has more than 8190 form feeds, and each starts a page; a document "
       "holds at most 8190 pages (split the text)\n"},
      {"-", "   ", {}, "selfdoc: <stdin>: input too large: line 1 has no line end in 16 MiB"},
      {"-", "old Mac\r", {}, "selfdoc: <stdin>: input too large: it has more than 491400 lines"},
      {"-", "dos\r\n", {}, "selfdoc: <stdin>: input too large: it has more than 491400 lines"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"build", c.input, "-o", doc, "--stub", stub};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const FedResult r = runFed(dir, args, c.pattern.empty() ? "x" : c.pattern);
    EXPECT_EQ(r.code, exitDataError) << c.says;
    EXPECT_EQ(r.err.substr(0, c.says.size()), c.says);
    EXPECT_LT(r.peakKilobytes, 512L << 10) << c.says;
    EXPECT_EQ(visibleFiles(dir.path()), std::vector<std::string>({"viewer"}));
  }
}

// The build holds the chunks in flight, the page being filled and the
// index, not the text: 128 MB through a pipe (kept in a temporary file to be
// read again if it proves not to be UTF-8) take a few tens of megabytes.
TEST_F(SelfdocBinaryTest, ALargeTextIsBuiltInLittleMemory) {
  const ScopedEnv tmp("TMPDIR", dir.path());
  // In a sanitizer build: memory set free is otherwise held back, to catch
  // its use after that, and would count as held.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const ScopedEnv noQuarantine("ASAN_OPTIONS", std::string(asan == nullptr ? "" : asan) + ":quarantine_size_mb=0");
  const std::string doc = dir.file("doc");
  const std::string line = "a line of text for a long document, with caf\xC3\xA9 and \xE2\x94\x80 in it\n";
  const FedResult r = runFed(dir, {"build", "-", "-o", doc, "--stub", stub, "--lines-per-page", "510"}, line, 2048);
  ASSERT_EQ(r.code, exitOk) << r.err;
  struct stat info {};
  ASSERT_EQ(::stat(doc.c_str(), &info), 0);
  EXPECT_GT(info.st_size, 100L << 20);
  EXPECT_LT(r.peakKilobytes, 96L << 10) << r.peakKilobytes << " kB";
  EXPECT_EQ(visibleFiles(dir.path()), std::vector<std::string>({"doc", "viewer"}));
}

// Re-packing holds a batch of pages, not the document decoded: 16 pages of
// 255 lines that decode to 32,386 characters each (1 MB stored, 132 MB
// decoded) re-pack in a few tens of megabytes, to the same bytes. (About
// 34 MB; a sanitizer build's shadow memory and guard zones about double it.)
TEST_F(SelfdocBinaryTest, RepackingAWideDocumentHoldsLittleMemory) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const ScopedEnv noQuarantine("ASAN_OPTIONS", std::string(asan == nullptr ? "" : asan) + ":quarantine_size_mb=0");
  std::string line;
  for (int k = 0; k < 127; ++k) line += "\xFF\xFF";  // 255 blanks, 127 times
  line += "x";
  std::string record(255, '\xFF');
  for (int k = 0; k < 255; ++k) record += line;
  const std::vector<std::string> records(16, record);
  const std::string stubBytes = readFile(stub);
  std::vector<PageIndexEntry> entries;
  for (std::size_t k = 0; k < records.size(); ++k) {
    entries.push_back({rawRecordPosition(stubBytes, records, k), static_cast<uint16_t>(record.size()), 255});
  }
  DocumentTrailer trailer = fixtureTrailer(255);
  setField(trailer.exeFileName, sizeof trailer.exeFileName, "AGAIN");
  trailer.indexPosition = rawIndexPosition(stubBytes, records);
  trailer.pageCount = static_cast<int16_t>(records.size());
  const std::string document = buildRawDocumentImage(stubBytes, records, entries, trailer);
  ASSERT_TRUE(writeFile(dir.file("wide"), document));

  const FedResult r = runFed(dir, {"build", dir.file("wide"), "-o", dir.file("again"), "--stub", stub}, "x", 1);
  ASSERT_EQ(r.code, exitOk) << r.err;
#if defined(__SANITIZE_ADDRESS__)
  constexpr long mostKilobytes = 128L << 10;
#else
  constexpr long mostKilobytes = 64L << 10;
#endif
  EXPECT_LT(r.peakKilobytes, mostKilobytes) << r.peakKilobytes << " kB";
  EXPECT_TRUE(readFile(dir.file("again")) == document);
}

// A program on PATH, or "".
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path == nullptr ? "/usr/bin:/bin" : path;
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t colon = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, colon - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return std::string();
}

// A signal while the document is written removes the temporary file, keeps
// the old document and ends the tool by that signal; a signal the tool was
// started to ignore (as nohup does with SIGHUP) stays ignored and the build
// completes. strace holds the tool for 8 s in its fsync, so that the signal
// surely comes while the temporary file exists, also on a machine so loaded
// that the test waits seconds for its turn. The rows run side by side, each
// in its own folder.
TEST_F(SelfdocBinaryTest, ASignalWhileWritingLeavesNoTemporaryFile) {
  const std::string strace = onPath("strace");
  if (strace.empty()) GTEST_SKIP() << "needs strace (Debian package strace) to hold the tool while it writes";
  std::string text;
  for (int k = 0; k < 20000; ++k) text += "line " + std::to_string(k) + " of the new document\n";

  struct Row {
    int signal;
    bool ignored;
    std::unique_ptr<TempDir> folder = std::make_unique<TempDir>();
    pid_t strace = -1;
  };
  Row rows[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (Row& row : rows) {
    const std::string in = row.folder->file("in.txt"), doc = row.folder->file("doc");
    ASSERT_TRUE(writeFile(in, text));
    ASSERT_TRUE(writeFile(doc, "the old document"));
    std::vector<std::string> words = {strace, "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                                      "-e", "inject=fsync:delay_enter=8000000", selfdocBinary, "build",
                                      in, "-o", doc, "--stub", stub};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    row.strace = ::fork();
    if (row.strace == 0) {
      // As a shell starts a command in the foreground, or nohup does.
      for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::signal(signalNumber, SIG_DFL);
      if (row.ignored) ::signal(row.signal, SIG_IGN);
      // In a sanitizer build: the leak check cannot run under ptrace.
      const char* asan = std::getenv("ASAN_OPTIONS");
      ::setenv("ASAN_OPTIONS", (std::string(asan == nullptr ? "" : asan) + ":detect_leaks=0").c_str(), 1);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ASSERT_GT(row.strace, 0);
  }

  auto temporaryFiles = [](const TempDir& folder) {
    std::vector<std::string> found;
    for (const std::string& name : visibleFiles(folder.path())) {
      if (name.rfind(".doc.", 0) == 0) found.push_back(name);
    }
    return found;
  };
  for (Row& row : rows) {
    SCOPED_TRACE(std::string(strsignal(row.signal)) + (row.ignored ? " (ignored)" : ""));
    pid_t tool = -1;
    for (int waited = 0; waited < 60000 && (tool < 0 || temporaryFiles(*row.folder).empty()); waited += 10) {
      const std::vector<int> children = childProcesses(row.strace);
      if (!children.empty()) tool = children.front();
      ::usleep(10000);
    }
    ASSERT_GT(tool, 0);
    ASSERT_EQ(temporaryFiles(*row.folder).size(), 1u);
    ::kill(tool, row.signal);
  }
  for (Row& row : rows) {
    SCOPED_TRACE(std::string(strsignal(row.signal)) + (row.ignored ? " (ignored)" : ""));
    int status = 0;
    ASSERT_EQ(::waitpid(row.strace, &status, 0), row.strace);
    // strace ends as its tracee did: by the same signal, or with its status.
    const bool byTheSignal = (WIFSIGNALED(status) && WTERMSIG(status) == row.signal) ||
                             (WIFEXITED(status) && WEXITSTATUS(status) == 128 + row.signal);
    EXPECT_TRUE(temporaryFiles(*row.folder).empty());
    const std::string doc = readFile(row.folder->file("doc"));
    if (row.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(doc.substr(0, fakeStub().size()), fakeStub());
    } else {
      EXPECT_TRUE(byTheSignal) << status;
      EXPECT_EQ(doc, "the old document");
    }
  }
}

// A FIFO as INPUT is read like standard input. (Only a regular file is
// looked at for a document trailer first: opening a FIFO for that would
// wait for its writer and could lose its text. A build that waits for a
// writer that never comes is ended here after 60 s.)
// `selfdoc build FIFO -o OUTPUT --stub STUB`, with a child writing `bytes`
// into the FIFO.
CommandResult buildFromFifo(const TempDir& dir, const std::string& stub, const std::string& bytes,
                            const std::string& output) {
  const std::string fifo = dir.file("fifo");
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::signal(SIGPIPE, SIG_IGN);
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::_exit(written ? 0 : 1);
  }
  ChildOptions limited;
  limited.timeoutSeconds = 60;
  const CommandResult r = runBinary(dir, {"build", fifo, "-o", output, "--stub", stub}, limited);
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  ::unlink(fifo.c_str());
  return r;
}

TEST_F(SelfdocBinaryTest, AFifoAsInputIsOpenedOnce) {
  const CommandResult r = buildFromFifo(dir, stub, "from a FIFO\n", dir.file("doc"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(runBinary(dir, {"dump", dir.file("doc")}).out, "from a FIFO\n");
}

// A FIFO that holds a document is refused once it has been read: a
// document is re-packed from a regular file (opening the FIFO again to
// re-pack it waited for a writer that was gone).
TEST_F(SelfdocBinaryTest, AFifoThatHoldsADocumentIsRefused) {
  ASSERT_TRUE(writeFile(dir.file("in.txt"), "a page\n"));
  ASSERT_EQ(runBinary(dir, {"build", dir.file("in.txt"), "-o", dir.file("doc"), "--stub", stub}).code, 0);
  const CommandResult r = buildFromFifo(dir, stub, readFile(dir.file("doc")), dir.file("again"));
  EXPECT_EQ(r.code, exitUsage) << r.err;
  EXPECT_EQ(r.err, "selfdoc: build: " + dir.file("fifo") + " holds a document; re-pack it from a regular file\n");
  EXPECT_FALSE(fileExists(dir.file("again")));
}

TEST_F(SelfdocBinaryTest, DoesNotCrashOnArbitraryFiles) {
  // Random bytes, and random bytes ending in a plausible trailer. (Many more
  // damaged files are tried in-process by DamagedDocuments.)
  uint32_t seed = 7;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 4; ++round) {
    std::string bytes(200 + next() % 3000, '\0');
    for (char& c : bytes) c = static_cast<char>(next() >> 24);
    if (round % 2 == 0) {
      bytes[bytes.size() - trailerSize] = '\xEE';
      bytes[bytes.size() - trailerSize + 1] = '\xFF';
      bytes[bytes.size() - trailerSize + 0x59] = 0;  // pageCount below 256
      bytes[bytes.size() - trailerSize + 0x5B] = 0;  // linesPerPage below 256
    }
    const std::string path = dir.file("random");
    ASSERT_TRUE(writeFile(path, bytes));
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"info", path}, {"info", path, "--json"}, {"dump", path},
             {"build", path, "-o", dir.file("out"), "--stub", stub}}) {
      const CommandResult r = runBinary(dir, args);
      EXPECT_TRUE(r.code == 0 || r.code == exitDataError) << args[0] << " round " << round << ": " << r.code;
    }
  }
}

// `view` opens any document in this host's viewer, also one whose program
// part is not this viewer (a fake one here, as a DOS document would have).
TEST_F(SelfdocBinaryTest, ViewOpensADocumentInTheViewer) {
  if (!fileExists(binaryPath("selfdoc-viewer"))) GTEST_SKIP() << "no viewer in this build";
  Tmux tmux;
  const std::string doc = tmux.directory() + "/dos-doc.exe";
  ASSERT_TRUE(writeFile(tmux.directory() + "/text.txt", "Hello from view\n\t\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 box\n"));
  // No menu (neither printing nor the resident mode): the pager first, and
  // Esc ends the program.
  ASSERT_EQ(runBinary(dir, {"build", tmux.directory() + "/text.txt", "-o", doc, "--stub", stub, "--title",
                            "Viewed", "--no-print", "--no-resident"})
                .code,
            0);
  ASSERT_TRUE(tmux.start({selfdocBinary, "view", doc}));
  ASSERT_TRUE(tmux.waitForText("Hello from view"));
  EXPECT_TRUE(tmux.waitForText("        ┌─┐ box"));
  EXPECT_TRUE(tmux.waitForText("Viewed"));
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 0);
}

}  // namespace
}  // namespace selfdoc
