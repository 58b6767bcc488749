// What the terminal binding sends and how soon the screen shows it, against
// less paging the same text in the same 80 x 25 tmux pane.
//
// The binding runs as a small pager inside this same program (started again
// with --pager-child FILE): rows 1-24 text, row 25 a status line, drawn with
// printRow through the screen layer as the viewer draws. Each iteration sends
// one key with send-keys and ends when capture-pane shows the expected
// screen; that interval is the iteration's time. The bytes the program wrote
// for the key are counted with pipe-pane. Operations:
//
//   PageDown   Space: the next 24 lines, every row new (less: Space)
//   ScrollLine j: one line further (less: j, which scrolls the terminal)
//   OneRow     r: only the status row changes (less has no such key)
//
// Counters: bytes_per_key (bytes written for one key). Figures only, no
// targets: the time includes tmux and capture-pane on both sides.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/terminal_ncurses.h"
#include "support/tmux.h"

namespace selfdoc {
namespace {

constexpr int lineCount = 20000;
constexpr int textRows = 24;

std::string lineText(int number) {
  static const char* const words[] = {"the", "document", "viewer", "page", "printer", "resident",
                                      "memory", "a", "of", "to", "and", "is", "DOS", "screen", "key"};
  std::mt19937 rng(static_cast<unsigned>(number));
  char head[16];
  std::snprintf(head, sizeof head, "line %06d", number);
  std::string line = head;
  while (line.size() < 79) {
    line += ' ';
    line += words[rng() % (sizeof words / sizeof *words)];
  }
  return line.substr(0, 79);
}

// The pager that runs inside tmux.
int runPagerChild(const char* path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  Terminal terminal;
  std::string error;
  if (!terminal.start(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Console console(terminal.display(), terminal.keys());
  hideCursor(console);
  size_t top = 0;
  int changes = 0;
  for (;;) {
    for (int row = 0; row < textRows; ++row) {
      std::string text = console.blankLine;
      if (top + static_cast<size_t>(row) < lines.size()) {
        const std::string& line = lines[top + static_cast<size_t>(row)];
        text.replace(0, line.size(), line);
      }
      printRow(console, text, static_cast<int16_t>(row + 1), 0x07);
    }
    console.messageText = "top " + std::to_string(top + 1) + ", changes " + std::to_string(changes);
    showMessage(console);
    KeyCode key = waitKey(console);
    if (key == 'q') break;
    if (key == ' ') top += textRows;
    if (key == 'j') top += 1;
    if (key == 'r') ++changes;
    if (top + textRows > lines.size()) top = 0;
  }
  terminal.end();
  return 0;
}

std::string selfPath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

long fileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

// The pane is polled as fast as capture-pane answers, not on the driver's
// 20 ms beat, so that the times mean something.
template <typename Done>
bool spinUntil(Tmux& tmux, Done done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline)
    if (done(tmux.capture())) return true;
  return false;
}

// pipe-pane hands the bytes on through a shell and cat; wait until the file
// has stopped growing.
long settledSize(const std::string& path) {
  long size = fileSize(path);
  for (int quiet = 0; quiet < 3;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    long now = fileSize(path);
    quiet = now == size ? quiet + 1 : 0;
    size = now;
  }
  return size;
}

bool rowStartsWith(const TmuxRows& rows, size_t row, const std::string& text) {
  return rows.size() > row && rows[row].compare(0, text.size(), text) == 0;
}

std::string textFile(Tmux& tmux) {
  std::string path = tmux.directory() + "/text.txt";
  std::ofstream out(path);
  for (int i = 1; i <= lineCount; ++i) out << lineText(i) << '\n';
  return path;
}

enum class Operation { pageDown, scrollLine, oneRow };
enum class Program { binding, less };

void measure(benchmark::State& state, Program program, Operation operation) {
  if (program == Program::less && access("/usr/bin/less", X_OK) != 0) {
    state.SkipWithError("less is not installed");
    return;
  }
  Tmux::Options options;
  options.environment = {"LESS=", "LESSOPEN=", "LESSCLOSE=", "LESSHISTFILE=-"};
  Tmux tmux(options);
  const std::string text = textFile(tmux);
  const bool started = program == Program::binding ? tmux.start({selfPath(), "--pager-child", text})
                                                   : tmux.start({"less", text});
  if (!started || !spinUntil(tmux, [](const TmuxRows& rows) { return rowStartsWith(rows, 0, "line 000001"); })) {
    state.SkipWithError("the program did not show its first screen");
    return;
  }
  const std::string output = tmux.directory() + "/output";
  tmux.command({"pipe-pane", "-o", "-t", "main", "cat >> '" + output + "'"});
  int top = 1;
  int changes = 0;
  long bytes = 0;
  const char* key = operation == Operation::pageDown ? "Space" : operation == Operation::scrollLine ? "j" : "r";
  for (auto _ : state) {
    long before = settledSize(output);
    if (operation == Operation::pageDown) top += textRows;
    if (operation == Operation::scrollLine) top += 1;
    if (operation == Operation::oneRow) ++changes;
    char expected[32];
    std::snprintf(expected, sizeof expected, "line %06d", top);
    const std::string status = " top " + std::to_string(top) + ", changes " + std::to_string(changes);
    auto start = std::chrono::steady_clock::now();
    tmux.sendKeys({key});
    bool shown = spinUntil(tmux, [&](const TmuxRows& rows) {
      if (operation == Operation::oneRow) return rowStartsWith(rows, 24, status);
      return rowStartsWith(rows, 0, expected);
    });
    auto end = std::chrono::steady_clock::now();
    if (!shown) {
      state.SkipWithError("the expected screen did not appear");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    bytes += settledSize(output) - before;
  }
  state.counters["bytes_per_key"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_BindingPageDown(benchmark::State& state) { measure(state, Program::binding, Operation::pageDown); }
void BM_LessPageDown(benchmark::State& state) { measure(state, Program::less, Operation::pageDown); }
void BM_BindingScrollLine(benchmark::State& state) { measure(state, Program::binding, Operation::scrollLine); }
void BM_LessScrollLine(benchmark::State& state) { measure(state, Program::less, Operation::scrollLine); }
void BM_BindingOneRow(benchmark::State& state) { measure(state, Program::binding, Operation::oneRow); }

BENCHMARK(BM_BindingPageDown)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LessPageDown)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BindingScrollLine)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LessScrollLine)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BindingOneRow)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace selfdoc

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--pager-child") return selfdoc::runPagerChild(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
