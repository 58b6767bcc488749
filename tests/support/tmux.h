// Tmux: a terminal for end-to-end tests. Each instance runs a tmux server
// of its own (its socket in a fresh temporary folder, no configuration
// file), so tests run in parallel without meeting; the destructor kills the
// server and removes the folder.
//
// A test starts one command in a detached session of a fixed size (80 x 25
// unless told otherwise, TERM=tmux-256color, LANG=C.UTF-8, NO_COLOR,
// SELFDOC_ADAPTER and LC_ALL removed), types into it with sendKeys (tmux key
// names: "F1", "C-Left", "Escape", "BTab" ...) or sendLiteral, and reads the
// pane back with capture (rows of text), captureCells (rows of cells with
// their colours) or captureWithEscapes (tmux's own output). Waits poll the
// pane until a condition holds or a timeout (10 s by default) passes; they
// never sleep a fixed time. The pane stays after its command ends
// (remain-on-exit), so exitStatus and exitSignal can be read.
//
//   Tmux tmux;
//   ASSERT_TRUE(tmux.start({binaryPath("console-demo")}));
//   ASSERT_TRUE(tmux.waitForText("Press any key"));
//   tmux.sendKeys({"F1"});
//   EXPECT_TRUE(tmux.waitForText("Key 1: -59"));
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selfdoc {

// One cell of the pane as capture-pane -e shows it. Colours: -1 the
// terminal's default, 0-7 from SGR 30-37 / 40-47, 8-15 from 90-97 /
// 100-107, else the 256-colour number.
struct TmuxCell {
  std::string text = " ";  // the character as UTF-8
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  // Drawn in the terminal's alternate character set (between SO and SI in
  // capture-pane -e): `text` is then the VT100 key, q a horizontal line.
  bool lineDrawing = false;
};

using TmuxRows = std::vector<std::string>;

// Whether any row holds `text`.
bool rowsShow(const TmuxRows& rows, std::string_view text);

class Tmux {
 public:
  struct Options {
    int width = 80;
    int height = 25;
    std::string term = "tmux-256color";
    // "NAME=value" entries set for the command after the defaults, so they
    // may override LANG or TERM, or set NO_COLOR again.
    std::vector<std::string> environment;
  };

  Tmux();
  explicit Tmux(Options options);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Runs the command (program and arguments, no shell) in the session, in the
  // temporary folder. False when tmux could not start it.
  bool start(const std::vector<std::string>& command);
  // An interactive POSIX shell with the prompt "$ ".
  bool startShell();

  void sendKeys(const std::vector<std::string>& names);
  void sendLiteral(std::string_view text);

  // The pane's rows as UTF-8 text, trailing blanks kept (so every row has
  // its full width in characters, not in bytes).
  TmuxRows capture();
  std::string captureWithEscapes();
  // The pane's rows as cells, one per character; cells[row][column], 0-based.
  std::vector<std::vector<TmuxCell>> captureCells();

  bool waitFor(const std::function<bool(const TmuxRows&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool waitForText(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool waitForNoText(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  bool paneDead();
  // Until the command has ended and tmux knows its exit status.
  bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // After the command ended: its exit code, or the signal that ended it.
  std::optional<int> exitStatus();
  std::optional<int> exitSignal();
  // The process tmux started for the command.
  int panePid();

  void resize(int width, int height);
  // Any other tmux command on this server (the session is "main"); returns
  // what it printed.
  std::string command(const std::vector<std::string>& arguments);
  // The temporary folder: the command's working directory, free for files.
  const std::string& directory() const { return directory_; }

 private:
  std::string format(const std::string& formatText);

  Options options_;
  std::string directory_;
  std::string socket_;
  bool started_ = false;
};

// Parses capture-pane -e output into cells.
std::vector<std::vector<TmuxCell>> parseCapturedCells(std::string_view captured);
// The processes whose parent is `pid` (from /proc), e.g. the program a shell runs.
std::vector<int> childProcesses(int pid);
// A program built by this build: SELFDOC_BINARY_DIR + "/" + name.
std::string binaryPath(const std::string& name);
// The text of one row of cells, trailing blanks dropped.
std::string rowText(const std::vector<TmuxCell>& row);

}  // namespace selfdoc
