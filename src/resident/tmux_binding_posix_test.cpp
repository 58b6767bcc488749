// The hot key's tmux binding against a real tmux server of the test's own:
// the key names, the binding read back, arguments that reach the pop-up
// unchanged whatever they hold, and the server found through $TMUX.
#include "resident/tmux_binding_posix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "support/tmux.h"

namespace selfdoc {
namespace {

class ScopedTmuxVariable {
 public:
  explicit ScopedTmuxVariable(const std::string& value) {
    if (const char* old = std::getenv("TMUX")) old_ = old;
    if (value.empty()) {
      unsetenv("TMUX");
    } else {
      setenv("TMUX", value.c_str(), 1);
    }
  }
  ~ScopedTmuxVariable() {
    if (old_) {
      setenv("TMUX", old_->c_str(), 1);
    } else {
      unsetenv("TMUX");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(TmuxBinding, KeyNames) {
  EXPECT_EQ(tmuxKeyName(hotKeyCtrlAltD), "C-M-d");
  EXPECT_EQ(tmuxKeyName(hotKeyCtrlAltV), "C-M-v");
  EXPECT_EQ(tmuxKeyName(hotKeyCtrlAltTab), "M-Tab");
  EXPECT_EQ(tmuxKeyName(hotKeyCtrlAltBackSpace), "M-BSpace");
  EXPECT_EQ(tmuxKeyName(0x0C1E), "");
  EXPECT_EQ(tmuxKeyName(0), "");
}

TEST(TmuxBinding, OnlyATrailingSemicolonWouldBeReadByTmux) {
  EXPECT_TRUE(passesThroughTmux("/tmp/a b/'q' \"d\" ;$x `y` #{pane_id} ~ {}"));
  EXPECT_FALSE(passesThroughTmux("/tmp/end;"));
  EXPECT_FALSE(passesThroughTmux("/tmp/end\\;"));
  EXPECT_FALSE(passesThroughTmux(""));
}

TEST(TmuxBinding, NoServerOutsideTmux) {
  ScopedTmuxVariable none("");
  EXPECT_EQ(tmuxServerPid(), 0);
  ScopedTmuxVariable dead("/nonexistent/socket,1,0");
  EXPECT_EQ(tmuxServerPid(), 0);
}

TEST(TmuxBinding, BindReadBackAndUnbindOnARealServer) {
  Tmux tmux;
  ASSERT_TRUE(tmux.startShell());
  std::string pid = tmux.command({"display-message", "-p", "#{pid}"});
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  ScopedTmuxVariable inside(tmux.directory() + "/socket," + pid + ",0");
  EXPECT_EQ(std::to_string(tmuxServerPid()), pid);

  const std::string odd = "/tmp/a b/'q' \"d\" ;$x `y` #{pane_id}.client";
  ASSERT_TRUE(bindPopUp("C-M-d", {odd, "--selfdoc-pop-up", "/tmp/s.socket"}));
  const std::string bound = tmuxBinding("C-M-d");
  EXPECT_EQ(bound.rfind("bind-key -T root M-C-d display-popup -BE -h 25 -w 80 ", 0), 0u) << bound;
  EXPECT_NE(bound.find("--selfdoc-pop-up /tmp/s.socket"), std::string::npos) << bound;
  // Read back as one argument, in tmux's own quoting.
  EXPECT_NE(bound.find("\"/tmp/a b/'q' \\\"d\\\" ;\\$x `y` #{pane_id}.client\""), std::string::npos) << bound;
  EXPECT_EQ(tmux.command({"list-keys", "-T", "root"}).find("last-window"), std::string::npos);

  // Refused arguments bind nothing.
  EXPECT_FALSE(bindPopUp("C-M-v", {"/tmp/x;", "--selfdoc-pop-up", "/tmp/s.socket"}));
  EXPECT_EQ(tmuxBinding("C-M-v"), "");

  EXPECT_TRUE(unbindKey("C-M-d"));
  EXPECT_EQ(tmuxBinding("C-M-d"), "");
}

}  // namespace
}  // namespace selfdoc
