// Support for the viewer's end-to-end tests: documents made by the real
// `selfdoc build` from generated text, started in a real terminal (tmux),
// and the screen read back by cell. Only tests/e2e/viewer_*_test.cpp use it.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/tmux.h"

extern char** environ;

namespace selfdoc::e2e {

// Runs a program (no shell) and returns its exit status, -1 if it could not run.
inline int runProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// "Page p line k" lines, `pages` pages of `lines` each, one text line per
// document line (the tool starts a new page every `lines` lines).
inline std::string numberedText(int pages, int lines) {
  std::string text;
  for (int p = 1; p <= pages; ++p)
    for (int k = 1; k <= lines; ++k) text += "Page " + std::to_string(p) + " line " + std::to_string(k) + "\n";
  return text;
}

// Builds a document from text with the real tool; the options go after the
// input and output. Fails the test when the tool does.
inline std::string buildDocument(const std::string& directory, const std::string& name, const std::string& text,
                                 const std::vector<std::string>& options) {
  const std::string input = directory + "/" + name + ".txt";
  const std::string output = directory + "/" + name;
  writeText(input, text);
  std::vector<std::string> argv = {binaryPath("selfdoc"), "build", input, "-o", output};
  argv.insert(argv.end(), options.begin(), options.end());
  EXPECT_EQ(runProgram(argv), 0) << "selfdoc build " << name;
  return output;
}

using Cells = std::vector<std::vector<TmuxCell>>;

// The character at a 1-based row and column, as UTF-8; a blank off the pane.
inline std::string at(const Cells& cells, int row, int column) {
  const auto r = static_cast<std::size_t>(row - 1), c = static_cast<std::size_t>(column - 1);
  if (r >= cells.size() || c >= cells[r].size()) return " ";
  return cells[r][c].text;
}
inline TmuxCell cellAt(const Cells& cells, int row, int column) {
  const auto r = static_cast<std::size_t>(row - 1), c = static_cast<std::size_t>(column - 1);
  if (r >= cells.size() || c >= cells[r].size()) return TmuxCell{};
  return cells[r][c];
}
// Columns first to last of a row as UTF-8.
inline std::string text(const Cells& cells, int row, int first = 1, int last = 80) {
  std::string s;
  for (int c = first; c <= last; ++c) s += at(cells, row, c);
  return s;
}
// The columns of a row that hold the character.
inline std::vector<int> columnsOf(const Cells& cells, int row, const std::string& character) {
  std::vector<int> columns;
  for (int c = 1; c <= 80; ++c)
    if (at(cells, row, c) == character) columns.push_back(c);
  return columns;
}
inline std::string padded(std::string s, std::size_t width = 80) {
  s.resize(width, ' ');
  return s;
}

// Waits until row `row` (1-based) of the pane begins with `prefix`.
inline bool waitForRow(Tmux& tmux, int row, const std::string& prefix) {
  return tmux.waitFor([&](const TmuxRows& rows) {
    const auto r = static_cast<std::size_t>(row - 1);
    return r < rows.size() && rows[r].compare(0, prefix.size(), prefix) == 0;
  });
}

// The glyphs of the code page 437 characters the tests look for.
inline const std::string diamond = "\u2666";
inline const std::string leftMarker = "\u00AB";
inline const std::string rightMarker = "\u00BB";

}  // namespace selfdoc::e2e
