// TmuxResidentHost in this process, without going resident: the refusal
// outside tmux, the install with its binding, socket and pop-up program,
// 112 for a second install, removal that unbinds only our own binding, the
// tidying up of a copy that never went resident, and the tidy-up a crashed
// copy becomes.
#include "resident/tmux_resident_host_posix.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "resident/tmux_binding_posix.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace selfdoc {
namespace {

constexpr std::string_view identity = "selfdoc Document Viewer 1.6";

// Each test gets a fresh folder as XDG_RUNTIME_DIR, and released_ counts how often a host gave the
// terminal back.
class TmuxHost : public ::testing::Test {
 protected:
  TmuxHost() : runtime_("XDG_RUNTIME_DIR", temp_.path()) {}
  TmuxResidentHost::Setup setup() {
    // The callback holds the fixture's address, so a host made from it must not outlive the test.
    return {binaryPath("selfdoc-viewer"), [this] { ++released_; }};
  }
  // Builds a $TMUX value in tmux's own form, SOCKET,PID,SESSION. The newline after the pid has to
  // go, or it would end up inside the server name.
  std::string serverVariable(Tmux& tmux) {
    std::string pid = tmux.command({"display-message", "-p", "#{pid}"});
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    return tmux.directory() + "/socket," + pid + ",0";
  }

  // Declared before runtime_ because members are built in this order and runtime_ takes its value
  // from temp_'s path.
  TempDir temp_;
  ScopedEnv runtime_;
  int released_ = 0;
};

TEST_F(TmuxHost, OutsideTmuxNothingIsInstalled) {
  // With TMUX empty or unset, tmuxServerPid returns 0 without starting tmux.
  ScopedEnv none("TMUX", "");
  TmuxResidentHost host(setup());
  EXPECT_EQ(host.installResident(hotKeyCtrlAltD, identity), installNeedsTmux);
  EXPECT_EQ(host.refusalText(installNeedsTmux), needsTmuxText);
  // The terminal is given back before the first check, so a refused install counts too.
  EXPECT_EQ(released_, 1);
  // The paths are already filled in here, but the refusal comes before the socket is made and the
  // program copied.
  EXPECT_FALSE(fileExists(host.paths().socket));
  EXPECT_FALSE(fileExists(host.paths().client));
  EXPECT_EQ(host.removeResident(), residentNotRemoved);
}

TEST_F(TmuxHost, InstallBindsThePopUpAndRemovalUnbindsIt) {
  Tmux tmux;
  ASSERT_TRUE(tmux.startShell());
  ScopedEnv inside("TMUX", serverVariable(tmux));
  TmuxResidentHost host(setup());
  ASSERT_EQ(host.installResident(hotKeyCtrlAltV, identity), installDone);
  // A successful install leaves no refusal text of the host's own, so the base class answers.
  EXPECT_EQ(host.refusalText(installDone), alreadyResidentText);
  EXPECT_EQ(host.key(), "C-M-v");
  EXPECT_TRUE(fileExists(host.paths().socket));
  EXPECT_EQ(readFile(host.paths().client), readFile(binaryPath("selfdoc-viewer")));
  const std::string bound = tmuxBinding("C-M-v");
  EXPECT_NE(bound.find(host.paths().client + " --selfdoc-pop-up " + host.paths().socket), std::string::npos) << bound;
  // The second install stops at bound_ before it looks at the new key, so C-M-d stays unbound.
  EXPECT_EQ(host.installResident(hotKeyCtrlAltD, identity), installKernelAttached);
  EXPECT_EQ(tmuxBinding("C-M-d"), "");

  EXPECT_EQ(host.removeResident(), residentRemoved);
  EXPECT_TRUE(host.removed());
  EXPECT_EQ(tmuxBinding("C-M-v"), "");
  // Removal takes the socket's name away while the host still holds the listening descriptor,
  // which its destructor closes.
  EXPECT_FALSE(fileExists(host.paths().socket));
  EXPECT_FALSE(fileExists(host.paths().client));
}

TEST_F(TmuxHost, RemovalLeavesAKeyAnotherProgramRebound) {
  Tmux tmux;
  ASSERT_TRUE(tmux.startShell());
  ScopedEnv inside("TMUX", serverVariable(tmux));
  TmuxResidentHost host(setup());
  ASSERT_EQ(host.installResident(hotKeyCtrlAltD, identity), installDone);
  // The line list-keys prints now differs from the one saved at the install, which makes
  // removeResident return before it changes anything.
  tmux.command({"bind-key", "-n", "C-M-d", "display-message", "mine now"});
  EXPECT_EQ(host.removeResident(), residentNotRemoved);
  EXPECT_FALSE(host.removed());
  EXPECT_NE(tmuxBinding("C-M-d").find("mine now"), std::string::npos);
  EXPECT_TRUE(fileExists(host.paths().socket));
}

TEST_F(TmuxHost, ACopyThatNeverWentResidentTidiesUp) {
  Tmux tmux;
  ASSERT_TRUE(tmux.startShell());
  ScopedEnv inside("TMUX", serverVariable(tmux));
  ResidentPaths paths;
  {
    // The inner scope ends the host without removeResident, so its destructor has to do the
    // clearing.
    TmuxResidentHost host(setup());
    ASSERT_EQ(host.installResident(hotKeyCtrlAltTab, identity), installDone);
    EXPECT_NE(tmuxBinding("M-Tab"), "");
    // Copied because the host is gone when the files are checked.
    paths = host.paths();
  }
  EXPECT_EQ(tmuxBinding("M-Tab"), "");
  EXPECT_FALSE(fileExists(paths.socket));
  EXPECT_FALSE(fileExists(paths.client));
}

// What a crashed copy becomes: it removes only what is still the copy's.
TEST_F(TmuxHost, TheTidyUpAfterACrashRemovesOnlyWhatIsStillTheCopys) {
  Tmux tmux;
  ASSERT_TRUE(tmux.startShell());
  ScopedEnv inside("TMUX", serverVariable(tmux));
  struct Case {
    const char* what;
    bool rebound;        // another program bound the key since
    bool socketReplaced;  // another socket at the copy's name since
  };
  for (const Case c : {Case{"all still the copy's", false, false}, Case{"the key rebound", true, false},
                       Case{"the socket replaced", false, true}}) {
    // A new host each round installs afresh, so the socket and its inode belong to this round.
    TmuxResidentHost host(setup());
    ASSERT_EQ(host.installResident(hotKeyCtrlAltD, identity), installDone) << c.what;
    const std::string bound = tmuxBinding("C-M-d");
    struct stat status;
    ASSERT_EQ(lstat(host.paths().socket.c_str(), &status), 0);
    const std::string inode = std::to_string(status.st_ino);
    if (c.rebound) tmux.command({"bind-key", "-n", "C-M-d", "display-message", "mine now"});
    if (c.socketReplaced) {
      // A regular file in the socket's place, as another copy's would be.
      unlink(host.paths().socket.c_str());
      // Not being a socket is enough for removeTraces to leave both files alone, whatever inode
      // the new file has.
      writeFile(host.paths().socket, "other");
    }
    // Six entries, the count runResidentTidyUp insists on, with the inode as decimal text as
    // prepareCrashTidyUp passes it.
    std::vector<std::string> arguments = {"program", tidyUpArgument, "C-M-d", bound, host.paths().socket, inode};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    EXPECT_EQ(runResidentTidyUp(static_cast<int>(argv.size()), argv.data()), 0) << c.what;
    // Key and socket are judged apart: a rebound key stays while the files go, and with a replaced
    // socket the key is unbound while both files stay.
    EXPECT_EQ(tmuxBinding("C-M-d").empty(), !c.rebound) << c.what;
    EXPECT_EQ(fileExists(host.paths().socket), c.socketReplaced) << c.what;
    EXPECT_EQ(fileExists(host.paths().client), c.socketReplaced) << c.what;
    // Clears what a case left behind, so the next round finds the name and the key free.
    unlink(host.paths().socket.c_str());
    tmux.command({"unbind-key", "-n", "C-M-d"});
  }
  char* notOne[] = {const_cast<char*>("program"), const_cast<char*>("--something")};
  // Two arguments fail the count check, so -1 comes back before the signal mask or a file is
  // touched.
  EXPECT_EQ(runResidentTidyUp(2, notOne), -1);
}

}  // namespace
}  // namespace selfdoc
