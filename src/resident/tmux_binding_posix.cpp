/*
 * Drives tmux by running it as a child process. Every tmux command goes through runTmux, which
 * spawns the program, collects its output through a pipe and then reaps it. The functions that ask
 * or change something build an argument list for it and judge by the exit status or the text that
 * came back. Nothing is kept between calls: the bindings live in the tmux server, and $TMUX says
 * which server that is.
 */
#include "resident/tmux_binding_posix.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace selfdoc {

namespace {

// The result points into the strings of `texts`, which must therefore outlive it unchanged. The
// closing null is the end mark posix_spawnp needs.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (const std::string& text : texts) result.push_back(const_cast<char*>(text.c_str()));
  result.push_back(nullptr);
  return result;
}

void trimEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
}

}  // namespace

std::string tmuxKeyName(HotKey hotKey) {
  switch (hotKey) {
    case hotKeyCtrlAltD: return "C-M-d";
    case hotKeyCtrlAltV: return "C-M-v";
    case hotKeyCtrlAltTab: return "M-Tab";
    case hotKeyCtrlAltBackSpace: return "M-BSpace";
    default: return std::string();
  }
}

// Blocks until tmux has closed its output and ended. A failed pipe, spawn or wait leaves the
// status at -1.
TmuxRun runTmux(const std::vector<std::string>& arguments, const std::vector<std::string>* environment) {
  TmuxRun run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  std::vector<std::string> argv = {"tmux"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args = pointers(argv);
  std::vector<char*> envp;
  if (environment != nullptr) envp = pointers(*environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input and output may be a pop-up's terminal just now: tmux
  // must not read from it or write to it.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The copy made by dup2 lacks close-on-exec, so it survives into tmux while both original pipe
  // ends close there.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, "tmux", &actions, nullptr, args.data(),
                                   environment != nullptr ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end, the read loop below would never see the end of the
  // output.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return run;
  }
  char buffer[4096];
  // Read to the end before waiting: a child with more output than the pipe holds would block, and
  // waitpid with it.
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      run.output.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return run;
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

pid_t tmuxServerPid() {
  const char* tmux = std::getenv("TMUX");
  if (tmux == nullptr || tmux[0] == '\0') return 0;
  // list-sessions needs no current pane or client, so it answers also for
  // a process whose pane has closed since.
  TmuxRun run = runTmux({"list-sessions", "-F", "#{pid}"});
  if (run.status != 0) return 0;
  char* end = nullptr;
  // One line comes per session, all with the same server's pid; strtol stops at the first newline,
  // so "42\n42\n" gives 42.
  const long pid = std::strtol(run.output.c_str(), &end, 10);
  if (end == run.output.c_str() || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

std::string tmuxServerName() {
  const char* tmux = std::getenv("TMUX");
  if (tmux == nullptr) return std::string();
  // SOCKET,PID,SESSION: the session differs between panes of one server.
  std::string name(tmux);
  const std::size_t first = name.find(',');
  if (first == std::string::npos) return name;
  // "/tmp/s,42,0" has its commas at 6 and 9 and gives "/tmp/s,42"; without a second comma the
  // whole text is returned.
  return name.substr(0, name.find(',', first + 1));
}

bool passesThroughTmux(std::string_view argument) { return !argument.empty() && argument.back() != ';'; }

bool bindPopUp(const std::string& key, const std::vector<std::string>& command) {
  // Both checks come before tmux is run, so a refused command leaves an existing binding of the
  // key as it was.
  if (key.empty() || command.empty()) return false;
  for (const std::string& argument : command)
    if (!passesThroughTmux(argument)) return false;
  std::vector<std::string> arguments = {"bind-key", "-n", key, "display-popup", "-E", "-B",
                                        "-w", std::to_string(popUpColumns), "-h", std::to_string(popUpRows),
                                        "--"};
  arguments.insert(arguments.end(), command.begin(), command.end());
  return runTmux(arguments).status == 0;
}

// Also empty when tmux fails, so a caller cannot tell an unbound key from a server that does not
// answer.
std::string tmuxBinding(const std::string& key) {
  TmuxRun run = runTmux({"list-keys", "-T", "root", key});
  if (run.status != 0) return std::string();
  trimEnd(run.output);
  return run.output;
}

bool unbindKey(const std::string& key) { return runTmux({"unbind-key", "-n", key}).status == 0; }

bool closePopUp() { return runTmux({"display-popup", "-C"}).status == 0; }

}  // namespace selfdoc
