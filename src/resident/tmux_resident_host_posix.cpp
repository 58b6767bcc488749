#include "resident/tmux_resident_host_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "resident/program_image_posix.h"
#include "resident/tmux_binding_posix.h"

namespace selfdoc {

namespace {

std::string cannotStart(const std::string& why) { return "Resident mode cannot start: " + why + "."; }

bool folderAllowsPrograms(const std::string& folder) {
  struct statvfs status;
  return statvfs(folder.c_str(), &status) != 0 || (status.f_flag & ST_NOEXEC) == 0;
}

ino_t inodeOf(const char* path) {
  struct stat status;
  return lstat(path, &status) == 0 ? status.st_ino : 0;
}
ino_t inodeOf(const std::string& path) { return inodeOf(path.c_str()); }

constexpr std::string_view socketSuffix = ".socket";

// KEY.client beside KEY.socket; empty for a name that is not a socket's.
std::string clientBeside(const std::string& socket) {
  if (socket.size() <= socketSuffix.size() || !socket.ends_with(socketSuffix)) return std::string();
  return socket.substr(0, socket.size() - socketSuffix.size()) + ".client";
}

// What an end of the copy leaves behind, whichever way it ends: the binding
// while it is still the one made at the install, the socket and the client
// beside it while the socket is still the copy's (a socket of this user
// with the inode it had).
void removeTraces(const std::string& key, const std::string& binding, const std::string& socket, ino_t socketInode) {
  if (!binding.empty() && tmuxBinding(key) == binding) unbindKey(key);
  struct stat status;
  const std::string client = clientBeside(socket);
  if (socketInode == 0 || client.empty() || lstat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
      status.st_uid != geteuid() || status.st_ino != socketInode)
    return;
  unlink(socket.c_str());
  unlink(client.c_str());
}

// The tidy-up a crashed copy becomes, made ready while the copy was sound:
// a handler can only call execve with what is already there.
struct CrashTidyUp {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string socket;
  std::string client;
  ino_t socketInode = 0;
};
CrashTidyUp* crashTidyUp = nullptr;

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

int runResidentTidyUp(int argc, char** argv) {
  if (argc != 6 || argv == nullptr || std::strcmp(argv[1], tidyUpArgument) != 0) return -1;
  // Started from a crash handler: its signal may still be blocked.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char* end = nullptr;
  const unsigned long long inode = std::strtoull(argv[5], &end, 10);
  removeTraces(argv[2], argv[3], argv[4], end != argv[5] && *end == '\0' ? static_cast<ino_t>(inode) : 0);
  return 0;
}

void TmuxResidentHost::tidyUpAfterCrash() {
  const CrashTidyUp* tidyUp = crashTidyUp;
  if (tidyUp == nullptr) return;
  // The running image is not to be trusted any more; a fresh one is.
  execve("/proc/self/exe", tidyUp->argv.data(), tidyUp->envp.data());
  if (tidyUp->socketInode != 0 && inodeOf(tidyUp->socket.c_str()) == tidyUp->socketInode) {
    unlink(tidyUp->socket.c_str());
    unlink(tidyUp->client.c_str());
  }
}

TmuxResidentHost::TmuxResidentHost(Setup setup) : setup_(std::move(setup)) {}

TmuxResidentHost::~TmuxResidentHost() { tidyUp(); }

int16_t TmuxResidentHost::installResident(HotKey hotKey, std::string_view identity) {
  refusal_.clear();
  // Whatever the outcome, the activation ends here and what follows is a
  // line on standard output.
  if (setup_.releaseTerminal) setup_.releaseTerminal();
  if (bound_) return installKernelAttached;
  std::string error;
  if (!residentPaths(identity, tmuxServerName(), paths_, error)) {
    refusal_ = cannotStart(error);
    return installHostFailed;
  }
  if (findResidentCopy(identity) != 0) return installCopyResident;
  tmuxServer_ = tmuxServerPid();
  if (tmuxServer_ == 0) {
    refusal_ = std::string(needsTmuxText);
    return installNeedsTmux;
  }
  key_ = tmuxKeyName(hotKey);
  if (key_.empty()) {
    refusal_ = cannotStart("the hot key has no tmux name");
    return installHostFailed;
  }
  listen_ = listenForPopUps(paths_.socket);
  if (listen_ < 0) {
    // Another copy that came up since the search holds the socket.
    if (errno == EADDRINUSE) return installCopyResident;
    refusal_ = cannotStart(paths_.socket + ": " + std::strerror(errno));
    return installHostFailed;
  }
  socketInode_ = inodeOf(paths_.socket);

  // Where the folder may not hold programs, or the copy fails, the binding
  // names this program's own file: the hot key then works for as long as
  // that file is there.
  std::string client = setup_.programPath;
  if (folderAllowsPrograms(paths_.folder) && copyProgramImage(setup_.programPath, paths_.client, error)) {
    client = paths_.client;
  }
  if (!bindPopUp(key_, {client, popUpArgument, paths_.socket}) || (binding_ = tmuxBinding(key_)).empty()) {
    unlink(paths_.client.c_str());
    refusal_ = cannotStart("tmux did not take the key binding");
    tidyUp();
    return installHostFailed;
  }
  bound_ = true;
  return installDone;
}

std::string_view TmuxResidentHost::refusalText(int16_t code) const {
  return refusal_.empty() ? ResidentHost::refusalText(code) : std::string_view(refusal_);
}

uint16_t TmuxResidentHost::findResidentCopy(std::string_view identity) {
  ResidentPaths paths;
  std::string error;
  // Only a copy under this tmux server can pop up here.
  if (!residentPaths(identity, tmuxServerName(), paths, error)) return 0;
  const ResidentAnswer answer = pingResident(paths.socket);
  if (!answer.found) return 0;
  // Any value but 0 says "found"; the process id is the nearest thing to a
  // data segment here.
  return static_cast<uint16_t>(static_cast<uint32_t>(answer.pid) % 0xFFFFu + 1u);
}

void TmuxResidentHost::stayResident(std::string_view) {
  std::fflush(nullptr);
  // Until the child has a session of its own it is in the terminal's
  // foreground group: were the parent a session leader (the pane's own
  // command), its end would hang the child up. So the hang-up is ignored
  // until then, and the parent waits for the child to say it has left.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &previous);
  int ready[2] = {-1, -1};
  const bool piped = pipe2(ready, O_CLOEXEC) == 0;
  const pid_t child = fork();
  if (child < 0) {
    const int failure = errno;
    // Named as the program is: a document reports this as itself.
    const std::string& path = setup_.programPath;
    const std::string name = path.empty() ? "selfdoc" : path.substr(path.rfind('/') + 1);
    std::fprintf(stderr, "%s: cannot stay resident: %s\n", name.c_str(), std::strerror(failure));
    tidyUp();
    _exit(1);
  }
  if (child > 0) {
    // The parent is what the shell waits for: it ends, and the prompt
    // comes back with the install line above it.
    if (piped) {
      close(ready[1]);
      char byte = 0;
      while (read(ready[0], &byte, 1) < 0 && errno == EINTR) {
      }
    }
    _exit(0);
  }
  setsid();
  sigaction(SIGHUP, &previous, nullptr);
  if (chdir("/") != 0) {
    // The document is opened by its absolute path; only the working folder
    // stays held.
  }
  const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nothing >= 0) {
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    dup2(nothing, STDERR_FILENO);
    close(nothing);
  }
  if (piped) {
    close(ready[0]);
    (void)!write(ready[1], "r", 1);
    close(ready[1]);
  }
  resident_ = true;
  prepareCrashTidyUp();
}

void TmuxResidentHost::prepareCrashTidyUp() {
  static CrashTidyUp tidyUp;
  tidyUp.arguments = {setup_.programPath, tidyUpArgument, key_, binding_, paths_.socket, std::to_string(socketInode_)};
  tidyUp.environment.clear();
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) tidyUp.environment.emplace_back(*entry);
  tidyUp.argv = pointersTo(tidyUp.arguments);
  tidyUp.envp = pointersTo(tidyUp.environment);
  tidyUp.socket = paths_.socket;
  tidyUp.client = paths_.client;
  tidyUp.socketInode = socketInode_;
  crashTidyUp = &tidyUp;
}

int16_t TmuxResidentHost::removeResident() {
  if (!bound_) return residentNotRemoved;
  // Another program that rebound the key keeps it; the copy stays and so
  // does whatever now answers the key.
  if (tmuxBinding(key_) != binding_ || !unbindKey(key_)) return residentNotRemoved;
  bound_ = false;
  removed_ = true;
  // A copy installed from now on binds the very same line at the very same
  // socket: a crash of this one must not take that away.
  crashTidyUp = nullptr;
  // No longer findable from here on: a copy started now can install itself
  // while this pop-up still shows its last message.
  if (socketInode_ != 0 && inodeOf(paths_.socket) == socketInode_) unlink(paths_.socket.c_str());
  socketInode_ = 0;
  unlink(paths_.client.c_str());
  return residentRemoved;
}

void TmuxResidentHost::popDown() {
  // The pop-up closes when its activation has returned and the client has
  // been told; nothing is left to switch back here.
}

void TmuxResidentHost::tidyUp() {
  removeTraces(key_, bound_ ? binding_ : std::string(), paths_.socket, socketInode_);
  bound_ = false;
  socketInode_ = 0;
  if (listen_ >= 0) close(listen_);
  listen_ = -1;
}

}  // namespace selfdoc
