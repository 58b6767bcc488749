// Hostile documents: every file of the corpus that tests/data/make_hostile
// writes (wrong magic, short files, counts out of bounds, indexes and
// records outside the file, broken lines, control bytes in every text) is
// run as the viewer, opened with `selfdoc view` and given to every `selfdoc`
// subcommand. Each must end the way tests/data/hostile_cases.tsv says: the
// viewer shows "Unable to open document.  File may have been modified." or
// works, the tool exits 0 or 65 with a message; never a crash, a hang or
// memory without bound. The sanitizer build runs the same corpus, so a read
// outside a buffer fails it too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux.h"

extern char** environ;

namespace selfdoc {
namespace {

const std::string corpusScript = std::string(SELFDOC_SOURCE_DIR) + "/tests/data/make_hostile";
const std::string casesTable = std::string(SELFDOC_SOURCE_DIR) + "/tests/data/hostile_cases.tsv";
constexpr const char* unableToOpen = "Unable to open document.  File may have been modified.";

struct HostileCase {
  std::string name;
  std::string viewer;  // "refused", "opens" or "bare"
  std::string tool;    // "valid", "damaged", "unusable" or "notdoc"
  std::string description;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name << " (" << c.description << ")"; }

std::vector<HostileCase> readCases() {
  std::vector<HostileCase> cases;
  std::ifstream in(casesTable);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    HostileCase c;
    std::getline(fields, c.name, '\t');
    std::getline(fields, c.viewer, '\t');
    std::getline(fields, c.tool, '\t');
    std::getline(fields, c.description);
    cases.push_back(c);
  }
  return cases;
}

struct Finished {
  bool ran = false;
  bool timedOut = false;
  int status = -1;  // the exit code, when it exited
  int signal = 0;   // the signal that ended it, if one did
  std::string errors;
};

// Runs a program (no shell) with standard input empty, standard output
// thrown away and standard error kept, killed when it takes longer than
// `limit`: a hang must fail the test, not stall it.
Finished runWithLimit(const std::vector<std::string>& argv, const std::string& errorFile,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
  Finished done;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return done;
  done.ran = true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return done;
    if (std::chrono::steady_clock::now() >= deadline) {
      done.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) done.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) done.signal = WTERMSIG(status);
  done.errors = readFile(errorFile);
  return done;
}

std::string describe(const std::vector<std::string>& argv) {
  std::string text;
  for (std::size_t i = 1; i < argv.size(); ++i) text += (i > 1 ? " " : "") + argv[i];
  return text;
}

// The peak resident memory of a running process, in kB (0 when unknown).
long peakMemoryKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
// The window holds at most two pages of at most 255 stored lines of at most
// 32,387 characters (some 17 MB); everything else is small.
constexpr long memoryBoundKb = 64 * 1024;

class Hostile : public testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    const Finished made = runWithLimit({corpusScript, "--viewer", binaryPath("selfdoc-viewer"), dir_.path(),
                                        GetParam().name},
                                       dir_.file("make_hostile.err"));
    ASSERT_TRUE(made.ran && made.status == 0) << "make_hostile failed: " << made.errors;
    runnable_ = dir_.file(GetParam().name);
    documentOnly_ = dir_.file(GetParam().name + ".doc");
    ASSERT_TRUE(fileExists(runnable_) && fileExists(documentOnly_));
  }

  // One subcommand: exit status `wanted` (any of them), never a signal or a
  // hang, and a `selfdoc:` message on standard error with every failure.
  void expectTool(const std::vector<std::string>& arguments, const std::vector<int>& wanted) {
    std::vector<std::string> argv = {binaryPath("selfdoc")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const Finished done = runWithLimit(argv, dir_.file("tool.err"));
    const std::string what = describe(argv);
    ASSERT_TRUE(done.ran) << what;
    EXPECT_FALSE(done.timedOut) << what << " hung";
    EXPECT_EQ(done.signal, 0) << what << " ended by signal " << done.signal << "\n" << done.errors;
    const bool allowed = std::find(wanted.begin(), wanted.end(), done.status) != wanted.end();
    EXPECT_TRUE(allowed) << what << " exited " << done.status << "\n" << done.errors;
    if (done.status != 0) {
      EXPECT_EQ(done.errors.rfind("selfdoc: ", 0), 0u) << what << ": " << done.errors;
    }
  }

  void checkTool(const std::string& file) {
    const std::string& tool = GetParam().tool;
    const int status = tool == "valid" ? 0 : 65;
    expectTool({"info", file}, {status});
    expectTool({"info", "--json", file}, {status});
    expectTool({"dump", file}, {status});
    expectTool({"dump", "--pages", "1-1", file}, {status});
    const std::string out = dir_.file("repacked");
    if (tool == "valid" || tool == "damaged") {
      // A document is re-packed, a damaged one refused.
      expectTool({"build", file, "-o", out}, {status});
      if (tool == "valid") expectTool({"info", out}, {0});
    } else {
      // Not a document the viewer accepts: the bytes are read as text,
      // which may or may not make one.
      expectTool({"build", file, "-o", out}, {0, 65});
    }
  }

  std::string dirPath() const { return dir_.path(); }
  std::string runnable_, documentOnly_;

 private:
  TempDir dir_;
};

// Row text from character `column` (0-based) on; rows are UTF-8 and a
// document's title fills the status row with glyphs of several bytes.
std::string fromColumn(const std::string& row, std::size_t column) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < column && at < row.size(); ++k) {
    ++at;
    while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80) ++at;
  }
  return row.substr(at);
}

// The pager's status row ends in "Page  N of M".
bool pagerShown(const TmuxRows& rows) { return !rows.empty() && fromColumn(rows[0], 62).rfind("Page ", 0) == 0; }
bool menuShown(const TmuxRows& rows) {
  for (const std::string& row : rows)
    if (row.find("Enter Selection:") != std::string::npos) return true;
  return false;
}

// Esc between keys lets a lone Esc be told from the start of a sequence;
// everything else goes as it is.
void checkWorkingViewer(Tmux& tmux, const std::string& what) {
  ASSERT_TRUE(tmux.waitFor([](const TmuxRows& rows) { return menuShown(rows) || pagerShown(rows); }))
      << what << ": neither menu nor pager";
  if (!pagerShown(tmux.capture())) {
    tmux.sendKeys({"1"});
    ASSERT_TRUE(tmux.waitFor(pagerShown)) << what << ": no pager after 1";
  }
  tmux.sendKeys({"End"});
  tmux.sendKeys({"Home"});
  tmux.sendKeys({"NPage"});
  tmux.sendKeys({"F3"});
  ASSERT_TRUE(tmux.waitForText("Text to Search For:")) << what;
  tmux.sendLiteral("qqzzxx");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("Search found no match.")) << what;
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForNoText("Search found no match.")) << what;
  ASSERT_TRUE(tmux.waitFor(pagerShown)) << what;
  if (!sanitized) {
    const long peak = peakMemoryKb(tmux.panePid());
    EXPECT_GT(peak, 0) << what;
    EXPECT_LT(peak, memoryBoundKb) << what << ": peak memory " << peak << " kB";
  }
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor(menuShown)) << what << ": no menu after Esc";
  tmux.sendKeys({"4"});
  ASSERT_TRUE(tmux.waitForExit()) << what << ": did not end";
  EXPECT_EQ(tmux.exitSignal(), std::nullopt) << what;
  EXPECT_EQ(tmux.exitStatus(), 0) << what;
  EXPECT_EQ(tmux.command({"display-message", "-p", "-t", "main", "#{alternate_on}"}), "0\n") << what;
}

void checkRefusal(Tmux& tmux, const std::string& what) {
  ASSERT_TRUE(tmux.waitForText("Press Return")) << what;
  const TmuxRows rows = tmux.capture();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1].rfind(unableToOpen, 0), 0u) << what << ": " << rows[1];
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForExit()) << what << ": did not end";
  EXPECT_EQ(tmux.exitSignal(), std::nullopt) << what;
  EXPECT_EQ(tmux.exitStatus(), 0) << what;
}

// Nothing behind the viewer: it says what it is, without a key wait.
void checkBareViewer(Tmux& tmux, const std::string& what) {
  ASSERT_TRUE(tmux.waitForExit()) << what << ": did not end";
  EXPECT_TRUE(tmux.waitForText("the viewer that selfdoc documents are made from")) << what;
  EXPECT_EQ(tmux.exitSignal(), std::nullopt) << what;
  EXPECT_EQ(tmux.exitStatus(), 66) << what;
}

// The viewer started as `command`, driven to its end.
void checkViewer(const std::vector<std::string>& command, const HostileCase& c, bool throughTool) {
  Tmux tmux;
  const std::string what = c.name + (throughTool ? " (selfdoc view)" : "");
  ASSERT_TRUE(tmux.start(command)) << what;
  if (c.viewer == "opens")
    checkWorkingViewer(tmux, what);
  else if (c.viewer == "bare" && !throughTool)
    checkBareViewer(tmux, what);
  else
    checkRefusal(tmux, what);
  // A document's bytes never reach the terminal as control codes: one
  // that names the window would have renamed the pane.
  EXPECT_EQ(tmux.command({"display-message", "-p", "-t", "main", "#{pane_title}"}).find("owned"),
            std::string::npos)
      << what;
}

TEST_P(Hostile, ViewerAndToolEndAsTheTableSays) {
  // One after the other: the tmux driver's pipes are inherited by any
  // program started meanwhile, so runs in threads could hold each other up.
  const HostileCase& c = GetParam();
  checkViewer({runnable_}, c, false);
  if (c.tool == "notdoc" || c.tool == "unusable") {
    // `view` refuses what the viewer would, with a message and 65, before it
    // takes the terminal (read from a pipe: a pane that ends at once may
    // lose its last output in tmux).
    expectTool({"view", documentOnly_}, {65});
  } else {
    checkViewer({binaryPath("selfdoc"), "view", documentOnly_}, c, true);
  }
  checkTool(documentOnly_);
  checkTool(runnable_);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Hostile, testing::ValuesIn(readCases()),
                         [](const testing::TestParamInfo<HostileCase>& param) {
                           std::string name;
                           for (char ch : param.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
}  // namespace selfdoc
