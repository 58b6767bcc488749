// TmuxResidentHost in this process, without going resident: the refusal
// outside tmux, the install with its binding, socket and pop-up program,
// 112 for a second install, removal that unbinds only our own binding, and
// the tidying up of a copy that never went resident.
#include "resident/tmux_resident_host_posix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "resident/tmux_binding_posix.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace selfdoc {
namespace {

constexpr std::string_view identity = "selfdoc Document Viewer 1.6";

class TmuxHost : public ::testing::Test {
 protected:
  TmuxHost() : runtime_("XDG_RUNTIME_DIR", temp_.path()) {}
  TmuxResidentHost::Setup setup() {
    return {binaryPath("selfdoc-viewer"), [this] { ++released_; }};
  }
  std::string serverVariable(Tmux& tmux) {
    std::string pid = tmux.command({"display-message", "-p", "#{pid}"});
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    return tmux.directory() + "/socket," + pid + ",0";
  }

  TempDir temp_;
  ScopedEnv runtime_;
  int released_ = 0;
};

TEST_F(TmuxHost, OutsideTmuxNothingIsInstalled) {
  ScopedEnv none("TMUX", "");
  TmuxResidentHost host(setup());
  EXPECT_EQ(host.installResident(hotKeyCtrlAltD, identity), installNeedsTmux);
  EXPECT_EQ(host.refusalText(installNeedsTmux), needsTmuxText);
  EXPECT_EQ(released_, 1);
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
  EXPECT_EQ(host.refusalText(installDone), alreadyResidentText);
  EXPECT_EQ(host.key(), "C-M-v");
  EXPECT_TRUE(fileExists(host.paths().socket));
  EXPECT_EQ(readFile(host.paths().client), readFile(binaryPath("selfdoc-viewer")));
  const std::string bound = tmuxBinding("C-M-v");
  EXPECT_NE(bound.find(host.paths().client + " --selfdoc-pop-up " + host.paths().socket), std::string::npos) << bound;
  EXPECT_EQ(host.installResident(hotKeyCtrlAltD, identity), installKernelAttached);
  EXPECT_EQ(tmuxBinding("C-M-d"), "");

  EXPECT_EQ(host.removeResident(), residentRemoved);
  EXPECT_TRUE(host.removed());
  EXPECT_EQ(tmuxBinding("C-M-v"), "");
  EXPECT_FALSE(fileExists(host.paths().socket));
  EXPECT_FALSE(fileExists(host.paths().client));
}

TEST_F(TmuxHost, RemovalLeavesAKeyAnotherProgramRebound) {
  Tmux tmux;
  ASSERT_TRUE(tmux.startShell());
  ScopedEnv inside("TMUX", serverVariable(tmux));
  TmuxResidentHost host(setup());
  ASSERT_EQ(host.installResident(hotKeyCtrlAltD, identity), installDone);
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
    TmuxResidentHost host(setup());
    ASSERT_EQ(host.installResident(hotKeyCtrlAltTab, identity), installDone);
    EXPECT_NE(tmuxBinding("M-Tab"), "");
    paths = host.paths();
  }
  EXPECT_EQ(tmuxBinding("M-Tab"), "");
  EXPECT_FALSE(fileExists(paths.socket));
  EXPECT_FALSE(fileExists(paths.client));
}

}  // namespace
}  // namespace selfdoc
