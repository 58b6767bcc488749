// The viewer gives the terminal back however it ends: killed by a signal in
// the menu or the pager, killed while it waits for a key after a failed
// open, stopped with Ctrl+Z and continued with `fg` (its screen drawn again,
// its keys working), and started with no terminal at all. Each time the
// shell that started it must have its own screen back (no alternate screen)
// and echo what is typed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "e2e/viewer_e2e_support.h"

namespace selfdoc::e2e {
namespace {

constexpr const char* banner = "selfdoc Document Viewer 1.6  (c) The selfdoc Authors";

// The shell shows a fresh prompt on its last line.
bool waitForPrompt(Tmux& tmux) {
  return tmux.waitFor([](const TmuxRows& rows) {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      std::string text = *row;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (!text.empty()) return text == "$";
    }
    return false;
  });
}

std::string alternateScreen(Tmux& tmux) {
  return tmux.command({"display-message", "-p", "-t", "main", "#{alternate_on}"});
}

class ViewerSignals : public ::testing::Test {
 protected:
  // A shell with a line of its own on the screen, then the document.
  void startFromShell(const std::string& document) {
    ASSERT_TRUE(tmux_.startShell());
    ASSERT_TRUE(tmux_.waitForText("$ "));
    tmux_.sendLiteral("echo shell-text-before\r");
    ASSERT_TRUE(tmux_.waitForText("shell-text-before"));
    tmux_.sendLiteral("'" + document + "'\r");
  }
  std::string document(const std::vector<std::string>& options = {}) {
    std::vector<std::string> all = {"--title", "Signal Test"};
    all.insert(all.end(), options.begin(), options.end());
    return buildDocument(tmux_.directory(), "doc", numberedText(5, 60), all);
  }
  int viewerPid() {
    const std::vector<int> children = childProcesses(tmux_.panePid());
    return children.size() == 1 ? children[0] : -1;
  }
  // The shell's screen is back, it echoes a typed line before Enter (so
  // echo and line mode are back) and the viewer ended with `status`.
  void expectShellBack(const std::string& status) {
    EXPECT_TRUE(tmux_.waitForNoText("Enter Selection:"));
    EXPECT_TRUE(tmux_.waitForText("shell-text-before"));
    EXPECT_EQ(alternateScreen(tmux_), "0\n");
    EXPECT_TRUE(waitForPrompt(tmux_));
    tmux_.sendLiteral("echo \"status=$?\"");
    EXPECT_TRUE(tmux_.waitForText("$ echo \"status=$?\""));
    tmux_.sendLiteral("\r");
    EXPECT_TRUE(tmux_.waitForText("status=" + status));
  }
  Tmux tmux_;
};

struct EndingCase {
  int signal;
  bool inPager;
};

class ViewerEndingSignal : public ViewerSignals, public testing::WithParamInterface<EndingCase> {};

TEST_P(ViewerEndingSignal, TerminalIsRestoredAndTheSignalEndsTheViewer) {
  startFromShell(document());
  ASSERT_TRUE(tmux_.waitForText("Enter Selection:"));
  if (GetParam().inPager) {
    tmux_.sendKeys({"1"});
    ASSERT_TRUE(tmux_.waitForText("Page 1 line 23"));
  }
  const int pid = viewerPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam().signal), 0);
  EXPECT_TRUE(tmux_.waitForNoText("Page 1 line 23"));
  expectShellBack(std::to_string(128 + GetParam().signal));
}

INSTANTIATE_TEST_SUITE_P(Signals, ViewerEndingSignal,
                         testing::Values(EndingCase{SIGTERM, false}, EndingCase{SIGHUP, false},
                                         EndingCase{SIGQUIT, false}, EndingCase{SIGINT, false},
                                         EndingCase{SIGTERM, true}, EndingCase{SIGHUP, true},
                                         EndingCase{SIGQUIT, true}, EndingCase{SIGSEGV, true}),
                         [](const testing::TestParamInfo<EndingCase>& param) {
                           return std::string(sigabbrev_np(param.param.signal)) +
                                  (param.param.inPager ? "InPager" : "InMenu");
                         });

TEST_F(ViewerSignals, CtrlCInThePagerEndsTheViewerLikeAnInterrupt) {
  startFromShell(document({"--start-in-pager"}));
  ASSERT_TRUE(tmux_.waitForText("Page 1 line 23"));
  tmux_.sendKeys({"C-c"});
  expectShellBack("130");
}

TEST_F(ViewerSignals, CtrlZThenFgRedrawsThePagerWhereItWas) {
  startFromShell(document({"--start-in-pager"}));
  ASSERT_TRUE(tmux_.waitForText("Page 1 line 23"));
  tmux_.sendKeys({"F1"});
  ASSERT_TRUE(tmux_.waitForText("Enter Page Number:"));
  tmux_.sendLiteral("3");
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(waitForRow(tmux_, 3, "Page 3 line 1"));

  tmux_.sendKeys({"C-z"});
  EXPECT_TRUE(tmux_.waitForNoText("Page 3 line 1"));
  EXPECT_TRUE(tmux_.waitForText("shell-text-before"));
  EXPECT_EQ(alternateScreen(tmux_), "0\n");
  EXPECT_TRUE(waitForPrompt(tmux_));
  tmux_.sendLiteral("echo typed-while-stopped");
  EXPECT_TRUE(tmux_.waitForText("$ echo typed-while-stopped"));  // echoed: the shell has the terminal
  tmux_.sendLiteral("\r");
  ASSERT_TRUE(tmux_.waitForText("typed-while-stopped"));

  tmux_.sendLiteral("fg\r");
  ASSERT_TRUE(waitForRow(tmux_, 3, "Page 3 line 1"));
  EXPECT_TRUE(tmux_.waitForText("Page  3 of 5"));
  EXPECT_NE(tmux_.capture().at(24).find("F1"), std::string::npos);  // the key help row is drawn again
  tmux_.sendKeys({"NPage"});  // the keys still work
  EXPECT_TRUE(waitForRow(tmux_, 2, "Page 3 line 22"));
  tmux_.sendKeys({"Escape"});
  ASSERT_TRUE(tmux_.waitForText("Enter Selection:"));
  tmux_.sendKeys({"4"});
  expectShellBack("0");
}

TEST_F(ViewerSignals, KilledWhileWaitingForAKeyAfterAFailedOpen) {
  const std::string path = document();
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(info.st_size - 112);
    file.write("XX", 2);  // no magic: the open fails
  }
  startFromShell(path);
  ASSERT_TRUE(tmux_.waitForText("Press Return"));
  const int pid = viewerPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // The wait had the terminal raw; the shell must get it back cooked.
  expectShellBack(std::to_string(128 + SIGTERM));
}

// Without any terminal a document is a filter: its text goes to standard
// output; a damaged one says so on standard error, with exit status 65.
TEST_F(ViewerSignals, NoTerminalAtAllWritesTheTextOrSaysWhy) {
  const std::string good = document();
  const std::string damaged = buildDocument(tmux_.directory(), "damaged", "x\n", {});
  {
    struct stat info;
    ASSERT_EQ(::stat(damaged.c_str(), &info), 0);
    std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(info.st_size - 112);
    file.write("XX", 2);
  }
  // setsid: no controlling terminal; every standard stream a file or nothing.
  ASSERT_TRUE(tmux_.start({"sh", "-c",
                           "setsid -w \"$0\" < /dev/null > out1.txt 2> err1.txt; echo \"good=$?\"; "
                           "setsid -w \"$1\" < /dev/null > out2.txt 2> err2.txt; echo \"damaged=$?\"",
                           good, damaged}));
  ASSERT_TRUE(tmux_.waitForExit());
  EXPECT_TRUE(tmux_.waitForText("good=0"));
  EXPECT_TRUE(tmux_.waitForText("damaged=65"));
  const std::string dir = tmux_.directory() + "/";
  const auto read = [&](const std::string& name) {
    std::ifstream in(dir + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read("out1.txt").rfind("Page 1 line 1\n", 0), 0u) << read("out1.txt");
  EXPECT_EQ(read("err1.txt"), "");
  EXPECT_EQ(read("out2.txt"), "");
  EXPECT_EQ(read("err2.txt"), "damaged: Unable to open document.  File may have been modified.\n");
}

}  // namespace
}  // namespace selfdoc::e2e
