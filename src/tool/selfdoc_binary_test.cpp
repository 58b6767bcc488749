// The real selfdoc binary, run as a child process.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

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
      // A write beyond the limit then fails with EFBIG instead of killing.
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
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
  EXPECT_NE(r.err.find("error writing"), std::string::npos) << r.err;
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
  EXPECT_NE(r.err.find("error writing standard output"), std::string::npos) << r.err;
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
