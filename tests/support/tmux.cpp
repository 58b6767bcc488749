/*
 * Drives a private tmux server by running the tmux client once per request and parsing what it
 * prints. Processes are started by runProgram: start calls it directly and checks the exit status,
 * while command passes on only the output, on which captures, waits and format queries are built.
 * Screen text goes through splitRows or, with colours, through parseCapturedCells. An instance
 * starts one command at most, since started_ stays set, and a test keeps in step with it by
 * polling.
 */
#include "support/tmux.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace selfdoc {

namespace {

constexpr auto pollInterval = std::chrono::milliseconds(20);
const char* const sessionName = "main";

struct Ran {
  int status = -1;
  std::string output;
};

// Runs a program (no shell) and collects its standard output.
Ran runProgram(const std::vector<std::string>& argv) {
  Ran ran;
  int out[2];
  // Close-on-exec, so that a tmux server started here holds no other call's pipe.
  if (pipe2(out, O_CLOEXEC) != 0) return ran;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 comes before the closes, as it needs the original descriptor; the copy on standard output
  // does not inherit close-on-exec and so survives into the program.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop below would never see end of file.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return ran;
  }
  char buffer[4096];
  ssize_t n;
  // Reading to the end comes before waitpid: a program with more output than the pipe holds would
  // block in write and never exit.
  while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) ran.output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

TmuxRows splitRows(const std::string& text) {
  TmuxRows rows;
  std::string row;
  std::istringstream in(text);
  while (std::getline(in, row)) rows.push_back(row);
  return rows;
}

// Reads a leading decimal number and ignores what follows, so "12ab" gives 12. Text without one,
// such as the /proc entry "self", gives no value; the exit queries rely on this for fields tmux
// leaves blank.
std::optional<int> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return std::nullopt;
  return static_cast<int>(value);
}

// Applies one SGR sequence's parameters to the current cell style.
// SGR 0 resets the look; the character set is tmux's SO and SI alone.
void resetLook(TmuxCell& style) {
  const bool lineDrawing = style.lineDrawing;
  style = TmuxCell{};
  style.lineDrawing = lineDrawing;
}

void applySgr(const std::vector<int>& parameters, TmuxCell& style) {
  if (parameters.empty()) {
    resetLook(style);
    return;
  }
  for (size_t i = 0; i < parameters.size(); ++i) {
    int p = parameters[i];
    if (p == 0) {
      resetLook(style);
    } else if (p == 1) {
      style.bold = true;
    } else if (p == 4) {
      style.underline = true;
    } else if (p == 5) {
      style.blink = true;
    } else if (p == 7) {
      style.reverse = true;
    } else if (p == 22) {
      style.bold = false;
    } else if (p == 24) {
      style.underline = false;
    } else if (p == 25) {
      style.blink = false;
    } else if (p == 27) {
      style.reverse = false;
    } else if (p >= 30 && p <= 37) {
      style.foreground = p - 30;
    } else if (p >= 40 && p <= 47) {
      style.background = p - 40;
    } else if (p >= 90 && p <= 97) {
      style.foreground = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      style.background = p - 100 + 8;
    } else if (p == 39) {
      style.foreground = -1;
    } else if (p == 49) {
      style.background = -1;
    } else if ((p == 38 || p == 48) && i + 2 < parameters.size() && parameters[i + 1] == 5) {
      (p == 38 ? style.foreground : style.background) = parameters[i + 2];
      // Step over the mode and the colour number so that they are not read as codes of their own:
      // in 38;5;1 the last 1 is a colour, not bold.
      i += 2;
    } else if ((p == 38 || p == 48) && i + 4 < parameters.size() && parameters[i + 1] == 2) {
      i += 4;  // true colour: not used by anything we test
    }
  }
}

// Byte length of the character that starts with this byte: 0xE2 fits the three-byte pattern and
// gives 3. A byte that cannot start a character counts as 1, so the parser still moves on.
size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

// Walks the text once with a running style, which escape sequences change and each new cell
// copies. The style is not reset at a newline, so a colour set in one row holds in the next until
// another sequence changes it.
std::vector<std::vector<TmuxCell>> parseCapturedCells(std::string_view captured) {
  std::vector<std::vector<TmuxCell>> rows(1);
  TmuxCell style;
  size_t i = 0;
  while (i < captured.size()) {
    unsigned char c = static_cast<unsigned char>(captured[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
      size_t j = i + 2;
      std::vector<int> parameters;
      int value = 0;
      bool any = false;
      while (j < captured.size() && !(captured[j] >= 0x40 && captured[j] <= 0x7E)) {
        if (captured[j] >= '0' && captured[j] <= '9') {
          value = value * 10 + (captured[j] - '0');
          any = true;
        } else if (captured[j] == ';' || captured[j] == ':') {
          parameters.push_back(value);
          value = 0;
          any = false;
        }
        ++j;
      }
      // The last number has no separator after it, so it is added here. ESC[m leaves the list
      // empty, which applySgr takes as a reset, while ESC[1;m becomes 1, 0.
      if (any || !parameters.empty()) parameters.push_back(value);
      if (j < captured.size() && captured[j] == 'm') applySgr(parameters, style);
      // Sequences with a final byte other than m are skipped whole; if the text ends before the
      // final byte, the outer loop ends too.
      i = j + 1;
      continue;
    }
    if (c == 0x0E || c == 0x0F) {  // tmux marks line drawing with SO ... SI
      style.lineDrawing = c == 0x0E;
      ++i;
      continue;
    }
    if (c == 0x1B) {  // some other escape: skip it and the byte after
      i += 2;
      continue;
    }
    size_t length = utf8Length(c);
    TmuxCell cell = style;
    cell.text = std::string(captured.substr(i, length));
    rows.back().push_back(cell);
    i += length;
  }
  // A newline at the end opens one row too many. Blank rows before it stay, so "a\n\n" gives two
  // rows.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::string rowText(const std::vector<TmuxCell>& row) {
  std::string text;
  for (const TmuxCell& cell : row) text += cell.text;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<int> childProcesses(int pid) {
  std::vector<int> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* entry = readdir(proc)) {
    std::optional<int> child = number(entry->d_name);
    if (!child) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold blanks and parentheses.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    // For "42 (a) b) S 7" the text after the last parenthesis is " S 7", which gives state S and
    // parent 7.
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    int parent = 0;
    if (rest >> state >> parent && parent == pid) children.push_back(*child);
  }
  closedir(proc);
  return children;
}

std::string binaryPath(const std::string& name) {
#ifdef SELFDOC_BINARY_DIR
  return std::string(SELFDOC_BINARY_DIR) + "/" + name;
#else
  return name;
#endif
}

Tmux::Tmux() : Tmux(Options{}) {}

Tmux::Tmux(Options options) : options_(std::move(options)) {
  char pattern[] = "/tmp/selfdoc-tmux-XXXXXX";
  // If the folder cannot be made, directory_ stays empty, which makes start refuse and keeps the
  // destructor from removing anything.
  if (mkdtemp(pattern) != nullptr) directory_ = pattern;
  socket_ = directory_ + "/socket";
}

Tmux::~Tmux() {
  // The server is reached through the socket in the folder, so it is killed before the folder
  // goes.
  if (started_) command({"kill-server"});
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

std::string Tmux::command(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv).output;
}

bool Tmux::start(const std::vector<std::string>& program) {
  if (directory_.empty() || started_ || program.empty()) return false;
  const std::string size = std::to_string(options_.width) + "x" + std::to_string(options_.height);
  // The server is set up before the session exists, so remain-on-exit
  // holds even for a command that ends at once.
  std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", "/dev/null", "start-server", ";",
                                   "set-option", "-g", "remain-on-exit", "on", ";",
                                   // No "Pane is dead" line, which would scroll the pane.
                                   "set-option", "-g", "remain-on-exit-format", "", ";",
                                   "set-option", "-g", "default-size", size, ";",
                                   "set-option", "-g", "history-limit", "0", ";",
                                   "new-session", "-d", "-s", sessionName,
                                   "-x", std::to_string(options_.width),
                                   "-y", std::to_string(options_.height),
                                   "-c", directory_, "--",
                                   "env", "-u", "NO_COLOR", "-u", "SELFDOC_ADAPTER", "-u", "LC_ALL",
                                   "-u", "COLUMNS", "-u", "LINES",
                                   "TERM=" + options_.term, "LANG=C.UTF-8"};
  // env applies assignments in order, so a LANG=C given here replaces the default above. The
  // program must follow the assignments.
  argv.insert(argv.end(), options_.environment.begin(), options_.environment.end());
  argv.insert(argv.end(), program.begin(), program.end());
  // Set before the run, so that the destructor also kills a server left by a start that failed
  // halfway. A failed start therefore cannot be repeated on the same object.
  started_ = true;
  if (runProgram(argv).status != 0) return false;
  return format("#{pane_id}").size() > 0;
}

bool Tmux::startShell() { return start({"env", "PS1=$ ", "ENV=", "sh", "-i"}); }

void Tmux::sendKeys(const std::vector<std::string>& names) {
  std::vector<std::string> arguments = {"send-keys", "-t", sessionName};
  arguments.insert(arguments.end(), names.begin(), names.end());
  command(arguments);
}

// With -l tmux types the text as it is, so "Escape" is six letters and not a key; -- lets the text
// begin with a dash.
void Tmux::sendLiteral(std::string_view text) {
  command({"send-keys", "-t", sessionName, "-l", "--", std::string(text)});
}

TmuxRows Tmux::capture() { return splitRows(command({"capture-pane", "-p", "-N", "-t", sessionName})); }

std::string Tmux::captureWithEscapes() { return command({"capture-pane", "-p", "-e", "-N", "-t", sessionName}); }

std::vector<std::vector<TmuxCell>> Tmux::captureCells() { return parseCapturedCells(captureWithEscapes()); }

// Captures first and checks the clock afterwards, so even a zero timeout tests the condition once.
// The predicate may be called many times, each time with a new capture.
bool Tmux::waitFor(const std::function<bool(const TmuxRows&)>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done(capture())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pollInterval);
  }
}

bool rowsShow(const TmuxRows& rows, std::string_view text) {
  for (const std::string& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

bool Tmux::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitFor([&](const TmuxRows& rows) { return rowsShow(rows, text); }, timeout);
}

// Succeeds at the first capture if the text has not appeared yet, so to see text go, wait for it
// to show first.
bool Tmux::waitForNoText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitFor([&](const TmuxRows& rows) { return !rowsShow(rows, text); }, timeout);
}

std::string Tmux::format(const std::string& formatText) {
  std::string out = command({"display-message", "-p", "-t", sessionName, formatText});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool Tmux::paneDead() { return format("#{pane_dead}") == "1"; }

bool Tmux::waitForExit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // tmux sees the terminal close before it collects the exit status, and
    // now and then (tmux 3.3a) it misses the SIGCHLD and leaves the command
    // a zombie: another SIGCHLD makes it look again.
    std::string state = format("#{pane_dead}:#{pane_dead_status}#{pane_dead_signal}");
    // Until the status is known the text has at most two characters, as in "1:"; exit code 0 makes
    // it "1:0".
    if (state.size() > 2) return true;
    if (state == "1:") {
      if (std::optional<int> server = number(format("#{pid}"))) kill(*server, SIGCHLD);
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pollInterval);
  }
}

// No value while the command runs, nor after a signal ended it, since tmux then leaves this field
// blank and exitSignal has the answer. Call waitForExit first, because a pane can be dead before
// its status is known.
std::optional<int> Tmux::exitStatus() {
  if (!paneDead()) return std::nullopt;
  return number(format("#{pane_dead_status}"));
}

std::optional<int> Tmux::exitSignal() {
  if (!paneDead()) return std::nullopt;
  return number(format("#{pane_dead_signal}"));
}

// The result is -1 when tmux gives no number. Check for that before passing it to kill, where -1
// addresses every process the caller may signal.
int Tmux::panePid() { return number(format("#{pane_pid}")).value_or(-1); }

void Tmux::resize(int width, int height) {
  command({"resize-window", "-t", sessionName, "-x", std::to_string(width), "-y", std::to_string(height)});
}

}  // namespace selfdoc
