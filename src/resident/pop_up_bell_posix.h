// The bell in a pop-up. tmux 3.3 drops a BEL written inside a display-popup,
// so a bell there goes to the terminal of the pane under the pop-up, where
// tmux rings it as it rings any program's bell (bell-action, visual-bell,
// the window's bell flag). Nothing is drawn there: a BEL moves no cell.
#pragma once

#include <string>
#include <vector>

namespace selfdoc {

class PopUpBell {
 public:
  PopUpBell() = default;
  ~PopUpBell();
  PopUpBell(const PopUpBell&) = delete;
  PopUpBell& operator=(const PopUpBell&) = delete;

  // A pop-up starts; `environment` is what its client handed over (its
  // TMUX names the session the pop-up belongs to).
  void begin(const std::vector<std::string>& environment);
  // Rings on the pane under the pop-up; asks tmux for that pane's terminal
  // at the first ring of a pop-up. Nothing happens outside a pop-up.
  void ring();
  void end();
  bool active() const { return active_; }

 private:
  std::string tmux_;
  int pane_ = -1;
  bool looked_ = false;
  bool active_ = false;
};

}  // namespace selfdoc
