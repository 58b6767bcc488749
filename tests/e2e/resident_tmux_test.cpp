// The resident mode in a real tmux. Pop-ups need a tmux client attached to
// the session, so every test runs two servers: the inner one, whose shell
// installs the document and runs the program the pop-up covers, and the
// outer one, whose 80 x 26 pane runs the tmux client attached to the inner
// session (80 x 25 for the pane, one row for the status line). Keys go into
// the outer pane as a user's would; the outer pane's rows 1 to 25 are the
// pop-up while one is open, the inner pane is the program under it.
//
// Each test has its own runtime folder (the socket and the pop-up program
// live there) with blanks, quotes, ';', '$' and '#{' in its name, and the
// document's own name has them too: none of it may reach tmux as anything
// but a name. The rig kills every resident copy it started and both
// servers, whatever the test did.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "e2e/viewer_e2e_support.h"
#include "support/temp_dir.h"
#include "resident/resident_channel_posix.h"
#include "resident/pop_up_client_posix.h"
#include "resident/resident_server_posix.h"

namespace selfdoc::e2e {
namespace {

constexpr const char* installedD = "TSR Installed.  Press <Ctrl+Alt-D> to view document.";
constexpr const char* menuItem3 = "3) - Remove TSR";

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// What can be read of the file; a process that ends while its /proc files
// are read gives what arrived (its files then fail with ESRCH).
std::string readWhole(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return bytes;
}

// The pop-up's 25 rows alike in text and colours (the status line below
// them has a clock).
bool sameScreen(const Cells& a, const Cells& b) {
  if (a.size() < 25 || b.size() < 25) return false;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const TmuxCell x = cellAt(a, row, column), y = cellAt(b, row, column);
      if (x.text != y.text || x.foreground != y.foreground || x.background != y.background || x.bold != y.bold)
        return false;
    }
  }
  return true;
}

// Blanks at the ends of rows do not count: the outer pane shows the pop-up
// and the pane under it through a tmux client, which may draw a row's end
// as blanks where a pane of its own has nothing.
bool sameText(const TmuxRows& a, const TmuxRows& b) {
  if (a.size() != b.size()) return false;
  const auto trimmed = [](const std::string& row) { return row.substr(0, row.find_last_not_of(' ') + 1); };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (trimmed(a[i]) != trimmed(b[i])) return false;
  return true;
}

// Polls until the condition holds or ten seconds have gone.
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class ResidentTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sd rt 'q' \"d\" ;$x #{h} XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    chmod(runtime_.c_str(), 0700);
    // The resident copy's standard error is /dev/null: a sanitizer report
    // from it goes to a file of this test's (in a folder with a plain name,
    // which the sanitizers' options can hold), shown at the end.
    char reports[] = "/tmp/sd-rt-reports-XXXXXX";
    ASSERT_NE(mkdtemp(reports), nullptr);
    reports_ = reports;
    inner_ = std::make_unique<Tmux>(Tmux::Options{80, 25, "tmux-256color",
                                                  {"XDG_RUNTIME_DIR=" + runtime_,
                                                   "ASAN_OPTIONS=log_path=" + reports_ + "/sanitizer",
                                                   "UBSAN_OPTIONS=print_stacktrace=1:log_path=" + reports_ + "/sanitizer"}});
    ASSERT_TRUE(inner_->startShell());
    // Keys arrive from the outer pane as a terminal's bytes: an Escape must
    // not wait to become Alt with the key after it.
    inner_->command({"set-option", "-g", "escape-time", "0"});
    ASSERT_TRUE(inner_->waitForText("$ "));
    outer_ = std::make_unique<Tmux>(Tmux::Options{80, 26, "tmux-256color", {}});
    ASSERT_TRUE(outer_->start({"env", "-u", "TMUX", "tmux", "-S", inner_->directory() + "/socket", "attach", "-t", "main"}));
    outer_->command({"set-option", "-g", "escape-time", "0"});
    ASSERT_TRUE(eventually([&] { return inner_->command({"list-clients"}).find("/dev/") != std::string::npos; }));
    document_ = buildDocument(inner_->directory(), "it's a \"doc\"; $HOME `x` #{pane_id}", numberedText(5, 60),
                              {"--title", "Resident Test", "--background", "TSR"});
    writeText(inner_->directory() + "/notes.txt", numberedText(1, 40));
  }

  void TearDown() override {
    for (int pid : residentCopies()) kill(pid, SIGKILL);
    eventually([&] { return residentCopies().empty(); });
    outer_.reset();
    inner_.reset();
    if (DIR* folder = opendir(reports_.c_str())) {
      while (dirent* entry = readdir(folder)) {
        if (std::string(entry->d_name).rfind("sanitizer", 0) == 0)
          ADD_FAILURE() << "sanitizer report:\n" << readWhole(reports_ + "/" + entry->d_name);
      }
      closedir(folder);
      std::system(("rm -rf " + shellQuoted(reports_)).c_str());
    }
    std::string command = "rm -rf " + shellQuoted(runtime_);
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << runtime_;
  }

  // The resident copies (and pop-up clients) this test started: the
  // processes whose first argument is the document or the pop-up program
  // and whose environment holds this test's runtime folder.
  std::vector<int> residentCopies() {
    std::vector<int> found;
    const std::string mark = "XDG_RUNTIME_DIR=" + runtime_;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      if (pid <= 0 || pid == getpid()) continue;
      const std::string base = "/proc/" + std::string(entry->d_name);
      const std::vector<std::string> environment = zeroSeparated(readWhole(base + "/environ"));
      const std::vector<std::string> arguments = zeroSeparated(readWhole(base + "/cmdline"));
      if (arguments.empty() || (arguments[0] != document_ && arguments[0] != clientPath())) continue;
      for (const std::string& variable : environment) {
        if (variable == mark) {
          found.push_back(pid);
          break;
        }
      }
    }
    closedir(proc);
    return found;
  }
  // The resident copy itself (not a pop-up client), or 0 when there is not
  // exactly one.
  int copyPid() {
    std::vector<int> copies;
    for (int pid : residentCopies()) {
      const std::vector<std::string> arguments = zeroSeparated(readWhole("/proc/" + std::to_string(pid) + "/cmdline"));
      if (!arguments.empty() && arguments[0] == document_) copies.push_back(pid);
    }
    return copies.size() == 1 ? copies[0] : 0;
  }
  static std::vector<std::string> zeroSeparated(const std::string& bytes) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t end = bytes.find('\0', start);
      if (end == std::string::npos) end = bytes.size();
      parts.push_back(bytes.substr(start, end - start));
      start = end + 1;
    }
    return parts;
  }

  std::string folder() const { return runtime_ + "/selfdoc"; }
  // The copy is named after the identity and the tmux server it serves.
  std::string stem(Tmux& server) {
    std::string name = server.command({"display-message", "-p", "#{socket_path},#{pid}"});
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return folder() + "/" + identityKey("selfdoc Document Viewer") + "-" + serverKey(name);
  }
  std::string socketPath() { return stem(*inner_) + ".socket"; }
  std::string clientPath() { return stem(*inner_) + ".client"; }

  void typeLine(const std::string& line) {
    inner_->sendLiteral(line);
    inner_->sendKeys({"Enter"});
  }
  // Runs the document in the inner shell and waits for the prompt after it.
  void install(const std::string& tail, const std::string& expected) {
    typeLine(shellQuoted(document_) + " " + tail);
    ASSERT_TRUE(inner_->waitForText(expected)) << screenText(*inner_);
    ASSERT_TRUE(waitForPrompt());
  }
  bool waitForPrompt() {
    return inner_->waitFor([](const TmuxRows& rows) {
      for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (row->find_first_not_of(' ') == std::string::npos) continue;
        return row->rfind("$ ", 0) == 0 && row->find_first_not_of(' ', 2) == std::string::npos;
      }
      return false;
    });
  }
  static std::string screenText(Tmux& tmux) {
    std::string all;
    for (const std::string& row : tmux.capture()) all += row + "\n";
    return all;
  }
  // On failure both screens are shown: what the pop-up covered and what
  // was on top, which tells a lost key from a pop-up that never opened.
  ::testing::AssertionResult popUpShows(const std::string& text) { return seen(outer_->waitForText(text), text); }
  // Closed, not only blank: the pop-up's program ends by leaving its
  // alternate screen, which empties the pop-up before tmux takes it away,
  // and a hot key sent in between goes to the closing pop-up. The pop-up
  // covers the whole window, so the program under it shows again only once
  // it is gone.
  ::testing::AssertionResult popUpGone(const std::string& text) {
    const bool closed = outer_->waitFor([&](const TmuxRows& rows) { return !rowsShow(rows, text) && showsInner(rows); });
    return seen(closed, text);
  }
  // The outer pane shows the inner one: no pop-up covers it.
  bool showsInner(const TmuxRows& rows) {
    const TmuxRows under = inner_->capture();
    return rows.size() >= under.size() && sameText(TmuxRows(rows.begin(), rows.begin() + static_cast<long>(under.size())), under);
  }
  // The hot key soon after a pop-down: a press within the copy's settle
  // time is answered "busy" and its pop-up closes at once, as a press that
  // tmux queued would be. So it is pressed again, once its pop-up has gone,
  // until the text shows.
  ::testing::AssertionResult popUpAgain(const std::string& key, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      outer_->sendKeys({key});
      if (outer_->waitForText(text, std::chrono::milliseconds(settleMs + 1000))) return ::testing::AssertionSuccess();
      if (std::chrono::steady_clock::now() >= deadline) return seen(false, text);
      if (!outer_->waitFor([&](const TmuxRows& rows) { return showsInner(rows); })) return seen(false, text);
    }
  }
  // The text gone from a pop-up that stays open.
  ::testing::AssertionResult popUpStopsShowing(const std::string& text) {
    return seen(outer_->waitForNoText(text), text);
  }
  ::testing::AssertionResult seen(bool waited, const std::string& text) {
    if (waited) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waiting for \"" << text << "\"\nouter:\n"
                                         << screenText(*outer_) << "inner:\n" << screenText(*inner_);
  }
  std::string binding() { return inner_->command({"list-keys", "-T", "root", "C-M-d"}); }
  // The first pop-up after a TSR:1 install, from its menu into the pager.
  void openPager() {
    outer_->sendKeys({"C-M-d"});
    ASSERT_TRUE(popUpShows(menuItem3));
    outer_->sendKeys({"1"});
    ASSERT_TRUE(popUpShows("F10-Exit TSR"));
  }
  // Nothing of the copy is left, and the hot key reaches the program in the
  // pane again as the bytes the terminal sent (ESC, Ctrl+D).
  void expectAllTidiedUp() {
    EXPECT_TRUE(eventually([&] { return residentCopies().empty(); }));
    EXPECT_FALSE(fileExists(socketPath()));
    EXPECT_FALSE(fileExists(clientPath()));
    EXPECT_EQ(binding(), "");
    // Keys one by one from "ready" on, so that Ctrl+D is a byte, not an end of file.
    typeLine("stty -icanon min 1; echo re''ady; head -c 2 | od -An -tx1; stty icanon");
    ASSERT_TRUE(inner_->waitForText("ready"));
    outer_->sendKeys({"C-M-d"});
    EXPECT_TRUE(inner_->waitForText("1b 04")) << screenText(*inner_);
  }

  std::string runtime_;
  std::string reports_;
  std::string document_;
  std::unique_ptr<Tmux> inner_;
  std::unique_ptr<Tmux> outer_;
};

TEST_F(ResidentTmux, InstallByOptionThenPopUpOverLessAndItsScreenComesBackExactly) {
  install("TSR:1", installedD);
  EXPECT_EQ(residentCopies().size(), 1u);
  // The binding names the pop-up program and the socket, nothing of the
  // document's name.
  const std::string bound = binding();
  EXPECT_NE(bound.find("display-popup -BE -h 25 -w 80"), std::string::npos) << bound;
  EXPECT_NE(bound.find(popUpArgument), std::string::npos) << bound;
  EXPECT_EQ(bound.find("it's a"), std::string::npos) << bound;

  typeLine("less notes.txt");
  ASSERT_TRUE(inner_->waitForText("Page 1 line 24"));
  const std::string before = inner_->captureWithEscapes();

  outer_->sendKeys({"C-M-d"});
  ASSERT_TRUE(popUpShows(menuItem3));
  EXPECT_TRUE(popUpShows("1) - View Document"));
  // The program under the pop-up is untouched while it is open.
  EXPECT_EQ(inner_->captureWithEscapes(), before);

  outer_->sendKeys({"4"});
  ASSERT_TRUE(popUpGone(menuItem3));
  ASSERT_TRUE(outer_->waitForText("Page 1 line 24"));
  EXPECT_EQ(inner_->captureWithEscapes(), before);
  // less still has the keyboard.
  inner_->sendKeys({"q"});
  EXPECT_TRUE(waitForPrompt());
  EXPECT_EQ(residentCopies().size(), 1u);
}

TEST_F(ResidentTmux, InstallByMenuAndThePagerComesBackAtTheSameLineInTheSameColours) {
  typeLine(shellQuoted(document_));
  ASSERT_TRUE(inner_->waitForText("Enter Selection:"));
  outer_->sendKeys({"3"});
  ASSERT_TRUE(inner_->waitForText("TSR Hot Keys"));
  outer_->sendKeys({"2"});
  ASSERT_TRUE(inner_->waitForText("TSR Installed.  Press <Ctrl+Alt-V> to view document."));
  ASSERT_TRUE(waitForPrompt());
  EXPECT_NE(inner_->command({"list-keys", "-T", "root", "C-M-v"}).find("display-popup"), std::string::npos);

  // The first pop-up after an install from the menu opens the menu.
  outer_->sendKeys({"C-M-v"});
  ASSERT_TRUE(popUpShows(menuItem3));
  outer_->sendKeys({"1"});
  ASSERT_TRUE(popUpShows("F10-Exit TSR"));
  outer_->sendKeys({"NPage", "NPage"});
  ASSERT_TRUE(popUpShows("Page 1 line 45"));
  const TmuxCell plain = cellAt(outer_->captureCells(), 2, 1);
  outer_->sendKeys({"F"});
  ASSERT_TRUE(outer_->waitFor([&](const TmuxRows&) {
    const TmuxCell now = cellAt(outer_->captureCells(), 2, 1);
    return now.foreground != plain.foreground || now.background != plain.background || now.bold != plain.bold;
  }));
  const Cells left = outer_->captureCells();
  outer_->sendKeys({"F10"});
  ASSERT_TRUE(popUpGone("F10-Exit TSR"));

  ASSERT_TRUE(popUpAgain("C-M-v", "F10-Exit TSR"));
  ASSERT_TRUE(popUpShows("Page 1 line 45"));
  EXPECT_TRUE(sameScreen(outer_->captureCells(), left)) << screenText(*outer_);
  outer_->sendKeys({"F10"});
  ASSERT_TRUE(popUpGone("F10-Exit TSR"));
}

TEST_F(ResidentTmux, RemovalUnbindsTheKeyAndEndsTheCopy) {
  install("TSR:1", installedD);
  ASSERT_EQ(residentCopies().size(), 1u);
  outer_->sendKeys({"C-M-d"});
  ASSERT_TRUE(popUpShows(menuItem3));
  outer_->sendKeys({"3"});
  ASSERT_TRUE(popUpShows("TSR Removed.  Press Return to Exit"));
  outer_->sendKeys({"Enter"});
  ASSERT_TRUE(popUpGone("TSR Removed"));
  EXPECT_TRUE(eventually([&] { return residentCopies().empty(); }));
  EXPECT_FALSE(fileExists(socketPath()));
  EXPECT_FALSE(fileExists(clientPath()));
  EXPECT_EQ(binding(), "");
  // The key does nothing now: the keys after it still reach the shell.
  outer_->sendKeys({"C-M-d"});
  typeLine("echo still; echo here");
  EXPECT_TRUE(inner_->waitForText("still"));
  // And a copy can be installed again.
  install("TSR:1", installedD);
  EXPECT_EQ(residentCopies().size(), 1u);
}

TEST_F(ResidentTmux, RemovalIsRefusedWhenAnotherBindingTookTheKey) {
  install("TSR:1", installedD);
  // Another program rebinds the key, still opening our pop-up but its own
  // way (at the top left corner).
  inner_->command({"bind-key", "-n", "C-M-d", "display-popup", "-E", "-B", "-x", "0", "-y", "0", "-w", "80", "-h",
                   "25", "--", clientPath(), popUpArgument, socketPath()});
  const std::string rebound = binding();
  outer_->sendKeys({"C-M-d"});
  ASSERT_TRUE(popUpShows(menuItem3));
  outer_->sendKeys({"3"});
  ASSERT_TRUE(popUpShows("Unable to remove TSR.  Reboot Now"));
  outer_->sendKeys({"x"});
  ASSERT_TRUE(popUpStopsShowing("Reboot Now"));
  ASSERT_TRUE(popUpShows("Enter Selection:"));
  outer_->sendKeys({"4"});
  ASSERT_TRUE(popUpGone(menuItem3));
  EXPECT_EQ(binding(), rebound);
  EXPECT_EQ(residentCopies().size(), 1u);
  // The hot key still pops the copy up.
  ASSERT_TRUE(popUpAgain("C-M-d", menuItem3));
  outer_->sendKeys({"4"});
  ASSERT_TRUE(popUpGone(menuItem3));
}

TEST_F(ResidentTmux, ASecondCopyIsRefusedAndLeavesNothingRunning) {
  install("TSR:1", installedD);
  const std::string bound = binding();
  const std::vector<int> first = residentCopies();
  ASSERT_EQ(first.size(), 1u);
  install("tsr:2", "TSR already installed.");
  EXPECT_EQ(residentCopies(), first);
  EXPECT_EQ(binding(), bound);
  EXPECT_EQ(inner_->command({"list-keys", "-T", "root", "C-M-v"}).find("display-popup"), std::string::npos);
  // The first copy still answers its key.
  outer_->sendKeys({"C-M-d"});
  ASSERT_TRUE(popUpShows(menuItem3));
  outer_->sendKeys({"Escape"});
  ASSERT_TRUE(popUpGone(menuItem3));
}

TEST_F(ResidentTmux, DocumentGoneAtAPopUpRingsAndLeavesTheProgramsScreen) {
  install("TSR:1", installedD);
  typeLine("less notes.txt");
  ASSERT_TRUE(inner_->waitForText("Page 1 line 24"));
  const std::string before = inner_->captureWithEscapes();
  const std::string kept = inner_->directory() + "/kept";
  ASSERT_EQ(std::rename(document_.c_str(), kept.c_str()), 0);
  ASSERT_EQ(outer_->command({"display-message", "-p", "#{window_bell_flag}"}), "0\n");

  outer_->sendKeys({"C-M-d"});
  EXPECT_TRUE(eventually([&] { return outer_->command({"display-message", "-p", "#{window_bell_flag}"}) == "1\n"; }));
  EXPECT_EQ(inner_->captureWithEscapes(), before);
  EXPECT_EQ(residentCopies().size(), 1u);
  // With the file back the next pop-up opens as usual.
  ASSERT_EQ(std::rename(kept.c_str(), document_.c_str()), 0);
  ASSERT_TRUE(popUpAgain("C-M-d", menuItem3));
  outer_->sendKeys({"4"});
  ASSERT_TRUE(popUpGone(menuItem3));
  EXPECT_EQ(inner_->captureWithEscapes(), before);
}

TEST_F(ResidentTmux, APopUpWhileOneIsOpenChangesNothing) {
  install("TSR:1", installedD);
  outer_->sendKeys({"C-M-d"});
  ASSERT_TRUE(popUpShows(menuItem3));
  const std::string open = outer_->captureWithEscapes();
  // The hot key inside the pop-up is a key the menu ignores.
  outer_->sendKeys({"C-M-d"});
  // A pop-up client from another terminal is sent away at once.
  Tmux other(Tmux::Options{80, 25, "tmux-256color", {"XDG_RUNTIME_DIR=" + runtime_}});
  ASSERT_TRUE(other.start({clientPath(), popUpArgument, socketPath()}));
  ASSERT_TRUE(other.waitForExit());
  EXPECT_EQ(other.exitStatus(), 0);
  EXPECT_EQ(outer_->captureWithEscapes(), open);
  outer_->sendKeys({"4"});
  ASSERT_TRUE(popUpGone(menuItem3));
}

TEST_F(ResidentTmux, TheCopyTidiesUpWhenTerminatedOrWhenItsTmuxEnds) {
  install("TSR:1", installedD);
  std::vector<int> copies = residentCopies();
  ASSERT_EQ(copies.size(), 1u);
  ASSERT_EQ(kill(copies[0], SIGTERM), 0);
  EXPECT_TRUE(eventually([&] { return residentCopies().empty(); }));
  EXPECT_FALSE(fileExists(socketPath()));
  EXPECT_FALSE(fileExists(clientPath()));
  EXPECT_EQ(binding(), "");

  // Its tmux server gone, the copy could never pop up again: it ends too.
  install("TSR:1", installedD);
  ASSERT_EQ(residentCopies().size(), 1u);
  outer_.reset();
  inner_->command({"kill-server"});
  EXPECT_TRUE(eventually([&] { return residentCopies().empty(); }));
  EXPECT_FALSE(fileExists(socketPath()));
  EXPECT_FALSE(fileExists(clientPath()));
}

TEST_F(ResidentTmux, OutsideTmuxTheResidentModeSaysItNeedsTmux) {
  typeLine("env -u TMUX " + shellQuoted(document_) + " TSR:1");
  ASSERT_TRUE(inner_->waitForText("Resident mode needs a tmux session."));
  ASSERT_TRUE(waitForPrompt());
  // By the menu too.
  typeLine("env -u TMUX " + shellQuoted(document_));
  ASSERT_TRUE(inner_->waitForText("Enter Selection:"));
  outer_->sendKeys({"3"});
  ASSERT_TRUE(inner_->waitForText("TSR Hot Keys"));
  outer_->sendKeys({"1"});
  ASSERT_TRUE(waitForPrompt());
  const std::string screen = screenText(*inner_);
  EXPECT_EQ(screen.find("TSR Installed"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("TSR already installed."), std::string::npos) << screen;
  EXPECT_TRUE(residentCopies().empty());
  EXPECT_FALSE(fileExists(socketPath()));
  EXPECT_EQ(binding(), "");
}


// Every way the copy can be ended leaves nothing behind: the binding, the
// socket and the client go, and an open pop-up closes.
struct EndCase {
  int signal;
  bool popUpOpen;
};

class ResidentTmuxEnd : public ResidentTmux, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ResidentTmuxEnd, TheCopyTidiesUpAndThePopUpCloses) {
  install("TSR:1", installedD);
  const int copy = copyPid();
  ASSERT_GT(copy, 0);
  if (GetParam().popUpOpen) {
    ASSERT_NO_FATAL_FAILURE(openPager());
  }
  ASSERT_EQ(kill(copy, GetParam().signal), 0);
  if (GetParam().popUpOpen) {
    ASSERT_TRUE(popUpGone("F10-Exit TSR"));
  }
  expectAllTidiedUp();
}

INSTANTIATE_TEST_SUITE_P(Signals, ResidentTmuxEnd,
                         ::testing::Values(EndCase{SIGTERM, true}, EndCase{SIGHUP, true}, EndCase{SIGINT, true},
                                           EndCase{SIGQUIT, true}, EndCase{SIGSEGV, true}, EndCase{SIGABRT, true},
                                           EndCase{SIGQUIT, false}, EndCase{SIGSEGV, false}),
                         [](const ::testing::TestParamInfo<EndCase>& param) {
                           return std::string(sigabbrev_np(param.param.signal)) +
                                  (param.param.popUpOpen ? "WithAPopUp" : "AtRest");
                         });

TEST_F(ResidentTmux, ItsTmuxServerEndingWithAPopUpOpenEndsTheCopy) {
  install("TSR:1", installedD);
  const std::string socket = socketPath(), client = clientPath();
  outer_->sendKeys({"C-M-d"});
  ASSERT_TRUE(popUpShows(menuItem3));
  outer_.reset();
  inner_->command({"kill-server"});
  EXPECT_TRUE(eventually([&] { return residentCopies().empty(); }));
  EXPECT_FALSE(fileExists(socket));
  EXPECT_FALSE(fileExists(client));
}

// A second tmux server with the same runtime folder has a copy of its own.
TEST_F(ResidentTmux, AnotherTmuxServerDoesNotSeeTheCopy) {
  install("TSR:1", installedD);
  const std::string bound = binding();
  Tmux other(Tmux::Options{80, 25, "tmux-256color", {"XDG_RUNTIME_DIR=" + runtime_}});
  ASSERT_TRUE(other.startShell());
  ASSERT_TRUE(other.waitForText("$ "));
  other.sendLiteral(shellQuoted(document_) + " TSR:1");
  other.sendKeys({"Enter"});
  ASSERT_TRUE(other.waitForText(installedD)) << screenText(other);
  EXPECT_EQ(screenText(other).find("already installed"), std::string::npos) << screenText(other);
  EXPECT_TRUE(eventually([&] { return residentCopies().size() == 2; }));
  const std::string otherBinding = other.command({"list-keys", "-T", "root", "C-M-d"});
  EXPECT_NE(otherBinding.find("display-popup"), std::string::npos) << otherBinding;
  EXPECT_NE(otherBinding, bound);
  EXPECT_TRUE(fileExists(stem(other) + ".socket"));
  EXPECT_TRUE(fileExists(socketPath()));
  EXPECT_EQ(binding(), bound);
  // A second install under the first server is still refused.
  install("TSR:1", "TSR already installed.");
  // The first copy still answers its own server's key.
  outer_->sendKeys({"C-M-d"});
  ASSERT_TRUE(popUpShows(menuItem3));
  outer_->sendKeys({"4"});
  ASSERT_TRUE(popUpGone(menuItem3));
}

// The pop-up redraws at each change of size as the plain viewer does in a
// window of that size.
TEST_F(ResidentTmux, APopUpRedrawsAtEveryResizeAsThePlainViewerDoes) {
  install("TSR:1", installedD);
  ASSERT_NO_FATAL_FAILURE(openPager());
  outer_->sendKeys({"NPage"});
  ASSERT_TRUE(popUpShows("Page 1 line 45"));
  const Cells before = outer_->captureCells();

  Tmux plain(Tmux::Options{80, 25, "tmux-256color", {}});
  ASSERT_TRUE(plain.start({document_}));
  ASSERT_TRUE(plain.waitForText("Enter Selection:"));
  plain.sendKeys({"1"});
  ASSERT_TRUE(plain.waitForText("Page 1 line 23"));

  // Smaller than the screen: the pop-up shrinks with the window.
  for (int rows : {20, 17}) {
    outer_->resize(80, rows);
    plain.resize(80, rows);
    EXPECT_TRUE(outer_->waitFor([&](const TmuxRows& shown) {
      return shown.size() == static_cast<std::size_t>(rows) && sameText(shown, plain.capture());
    })) << "pop-up:\n" << screenText(*outer_) << "plain viewer:\n" << screenText(plain);
  }
  // Back to its size: the pager as it was, and it goes on as before.
  outer_->resize(80, 26);
  ASSERT_TRUE(outer_->waitFor([&](const TmuxRows&) { return sameScreen(outer_->captureCells(), before); }))
      << screenText(*outer_);
  outer_->sendKeys({"NPage"});
  ASSERT_TRUE(popUpShows("Page 2 line 6"));
  const TmuxRows rows = outer_->capture();
  EXPECT_NE(rows[0].find("Resident Test"), std::string::npos) << screenText(*outer_);
  EXPECT_EQ(rows[1].rfind("Page 1 line 45", 0), 0u) << screenText(*outer_);
  EXPECT_EQ(rows[23].rfind("Page 2 line 6", 0), 0u) << screenText(*outer_);
  EXPECT_NE(rows[24].find("F10-Exit TSR"), std::string::npos) << screenText(*outer_);
  outer_->sendKeys({"F10"});
  ASSERT_TRUE(popUpGone("F10-Exit TSR"));
}

// A stopped copy holds its pop-up: the client gives up, says so and has the
// pop-up closed, both before the copy took it and while it shows.
TEST_F(ResidentTmux, AStoppedCopyDoesNotTrapTheUserInItsPopUp) {
  install("TSR:1", installedD);
  const int copy = copyPid();
  ASSERT_GT(copy, 0);
  ASSERT_EQ(kill(copy, SIGSTOP), 0);
  const auto pressed = std::chrono::steady_clock::now();
  outer_->sendKeys({"C-M-d"});
  ASSERT_TRUE(popUpShows(noAnswerText));
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(answerWaitMs - 100));
  ASSERT_TRUE(popUpGone(noAnswerText));
  ASSERT_EQ(kill(copy, SIGCONT), 0);
  // Going on, it serves the next press as usual.
  ASSERT_TRUE(popUpAgain("C-M-d", menuItem3));
  outer_->sendKeys({"1"});
  ASSERT_TRUE(popUpShows("F10-Exit TSR"));

  // Stopped while its pop-up shows: a key it does not read gives it away.
  ASSERT_EQ(kill(copy, SIGSTOP), 0);
  outer_->sendKeys({"NPage"});
  ASSERT_TRUE(popUpShows(noAnswerText));
  ASSERT_TRUE(popUpGone(noAnswerText));
  ASSERT_EQ(kill(copy, SIGCONT), 0);
  ASSERT_TRUE(popUpAgain("C-M-d", menuItem3));
  outer_->sendKeys({"4"});
  ASSERT_TRUE(popUpGone(menuItem3));
  EXPECT_EQ(residentCopies().size(), 1u);
}

// tmux queues hot-key presses it read before the first pop-up opened and
// runs them after it closed; they do not become pop-ups of their own.
TEST_F(ResidentTmux, ABurstOfQueuedHotKeysGivesOnePopUp) {
  install("TSR:1", installedD);
  // A key of tmux's own behind the burst in the same queue tells when it
  // has been worked off.
  inner_->command({"bind-key", "-n", "F12", "set-option", "-g", "@drained", "1"});
  outer_->sendKeys(std::vector<std::string>(20, "C-M-d"));
  ASSERT_TRUE(popUpShows(menuItem3));
  outer_->sendKeys({"4"});
  ASSERT_TRUE(popUpGone(menuItem3));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool drained = false;
  while (!drained && std::chrono::steady_clock::now() < deadline) {
    ASSERT_FALSE(rowsShow(outer_->capture(), menuItem3)) << "a queued hot key popped the copy up again";
    // Pressed while one of the refused pop-ups flashes, F12 goes to it: again.
    outer_->sendKeys({"F12"});
    drained = inner_->waitFor(
        [&](const TmuxRows&) { return inner_->command({"show-options", "-gv", "@drained"}) == "1\n"; },
        std::chrono::seconds(1));
  }
  ASSERT_TRUE(drained);
  EXPECT_FALSE(rowsShow(outer_->capture(), menuItem3));
  EXPECT_EQ(residentCopies().size(), 1u);
  // The keyboard is the shell's, and the copy still pops up.
  typeLine("echo after-the-burst");
  EXPECT_TRUE(inner_->waitForText("after-the-burst"));
  ASSERT_TRUE(popUpAgain("C-M-d", menuItem3));
  outer_->sendKeys({"4"});
  ASSERT_TRUE(popUpGone(menuItem3));
}

}  // namespace
}  // namespace selfdoc::e2e
