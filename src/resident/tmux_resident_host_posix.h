// TmuxResidentHost: the resident mode on a Linux terminal inside tmux.
//
// The resident copy is this process, carried on in the background with all
// its state: stayResident forks, the parent returns to the shell, and the
// child leaves the terminal and the session and serves a Unix socket in the
// user's private folder (resident_channel_posix.h). The hot key is a tmux
// binding in the root table that opens an 80 x 25 pop-up running the pop-up
// client (pop_up_client_posix.h), which hands its terminal to the copy; the
// copy runs an activation on it and pops down by ending that activation.
// doc/resident-linux.md describes the whole of it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "resident/resident_channel_posix.h"
#include "resident/resident_host.h"

namespace selfdoc {

// installResident's codes of this host beyond the common ones; nothing was
// changed with either.
enum : int16_t {
  installNeedsTmux = 113,    // not inside tmux, or its server does not answer
  installHostFailed = 114,   // the private folder, the socket or the binding failed
};
constexpr std::string_view needsTmuxText = "Resident mode needs a tmux session.";

// A copy that crashes becomes a fresh start of its own program that tidies
// up as an orderly end would (tidyUpAfterCrash):
// `PROGRAM --selfdoc-tidy-up KEY BINDING SOCKET INODE`. The key is unbound
// only while it is still BINDING, the socket and the client beside it
// (NAME.client for NAME.socket) removed only while the socket is still the
// copy's: a socket of this user with that INODE.
constexpr const char* tidyUpArgument = "--selfdoc-tidy-up";
// Runs that tidy-up and returns its exit status; -1 when the arguments are
// not those of one.
int runResidentTidyUp(int argc, char** argv);

class TmuxResidentHost final : public ResidentHost {
 public:
  struct Setup {
    std::string programPath;  // this program's executable, absolute
    // Gives the terminal back before the install flow writes its line to
    // standard output, which the full-screen session would otherwise hide.
    std::function<void()> releaseTerminal;
  };
  explicit TmuxResidentHost(Setup setup);
  ~TmuxResidentHost() override;
  TmuxResidentHost(const TmuxResidentHost&) = delete;
  TmuxResidentHost& operator=(const TmuxResidentHost&) = delete;

  int16_t installResident(HotKey hotKey, std::string_view identity) override;
  uint16_t findResidentCopy(std::string_view identity) override;
  // Forks; the parent ends with exit status 0 and the child, detached from
  // the terminal and the session, returns as the resident copy.
  void stayResident(std::string_view identity) override;
  int16_t removeResident() override;
  void popDown() override;
  // For an install refused for a reason of this host's own
  // (installNeedsTmux, installHostFailed), that reason.
  std::string_view refusalText(int16_t code) const override;

  // True in the process that returned from stayResident.
  bool resident() const { return resident_; }
  // True once removeResident succeeded.
  bool removed() const { return removed_; }

  int listenSocket() const { return listen_; }
  pid_t tmuxServer() const { return tmuxServer_; }
  const ResidentPaths& paths() const { return paths_; }
  // The key as tmux names it, and the pop-up command bound to it.
  const std::string& key() const { return key_; }

  // For a crash signal of the resident copy (ResidentService::crashed),
  // async-signal-safe: the process becomes the tidy-up above, or where that
  // cannot start, removes the socket and the client itself.
  static void tidyUpAfterCrash();

 private:
  void tidyUp();
  void prepareCrashTidyUp();

  Setup setup_;
  ResidentPaths paths_;
  std::string key_;
  std::string binding_;  // list-keys' line right after binding: what removal compares
  std::string refusal_;
  int listen_ = -1;
  ino_t socketInode_ = 0;
  pid_t tmuxServer_ = 0;
  bool bound_ = false;
  bool resident_ = false;
  bool removed_ = false;
};

}  // namespace selfdoc
