#include "resident/pop_up_bell_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "resident/tmux_binding_posix.h"

extern char** environ;

namespace selfdoc {

namespace {

// This process's environment with the pop-up's TMUX in place of its own
// and no TMUX_PANE, so that tmux's "current pane" is the active pane of the
// pop-up's session: the one the pop-up covers.
std::vector<std::string> lookupEnvironment(const std::string& tmux) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "TMUX=", 5) == 0 || std::strncmp(*entry, "TMUX_PANE=", 10) == 0) continue;
    entries.emplace_back(*entry);
  }
  if (!tmux.empty()) entries.push_back("TMUX=" + tmux);
  return entries;
}

}  // namespace

PopUpBell::~PopUpBell() { end(); }

void PopUpBell::begin(const std::vector<std::string>& environment) {
  end();
  for (const std::string& entry : environment)
    if (entry.rfind("TMUX=", 0) == 0) tmux_ = entry.substr(5);
  active_ = true;
}

void PopUpBell::ring() {
  if (!active_) return;
  if (!looked_) {
    looked_ = true;
    const std::vector<std::string> environment = lookupEnvironment(tmux_);
    TmuxRun run = runTmux({"display-message", "-p", "#{pane_tty}"}, &environment);
    while (!run.output.empty() && (run.output.back() == '\n' || run.output.back() == '\r')) run.output.pop_back();
    if (run.status == 0 && !run.output.empty()) {
      const int fd = open(run.output.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      struct stat status;
      // Only a terminal of this user: whatever tmux said, nothing else is
      // written to.
      if (fd >= 0 && fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && status.st_uid == geteuid() &&
          isatty(fd) != 0) {
        pane_ = fd;
      } else if (fd >= 0) {
        close(fd);
      }
    }
  }
  if (pane_ >= 0) (void)!write(pane_, "\a", 1);
}

void PopUpBell::end() {
  if (pane_ >= 0) close(pane_);
  pane_ = -1;
  looked_ = false;
  active_ = false;
  tmux_.clear();
}

}  // namespace selfdoc
