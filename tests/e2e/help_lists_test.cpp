// The lists that the man page and the shell completions repeat from
// `selfdoc --help` and `selfdoc COMMAND --help`: the commands, each
// command's options, and the words an option's value is chosen from
// (`--encoding auto|utf-8|cp437`). Each list is read from --help and
// compared with doc/man/selfdoc.1.scd and with what bash, zsh and fish
// really offer from completions/, so that an option added to a command
// cannot be left out of them, nor one removed stay behind. A document's own
// options (the viewer's --help) are held to doc/man/selfdoc-viewer.1.scd and
// to what the shells offer after the FILE of `selfdoc view`.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/tmux.h"
#include "tool/commands.h"

extern char** environ;

namespace selfdoc {
namespace {

using Words = std::set<std::string>;

// What one command's --help says: its options and, for options that take a
// word from a list, those words.
struct HelpLists {
  Words options;
  std::map<std::string, Words> values;
};

std::string helpText(const std::vector<std::string>& args) {
  std::istringstream in;
  std::ostringstream out, err;
  CommandIo io{in, out, err, binaryPath("selfdoc")};
  EXPECT_EQ(runSelfdoc(args, io), 0) << err.str();
  return out.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

// An option line is indented by two blanks and starts with '-'; the options
// stand before its description, which begins after two blanks. A lower-case
// word right after an option is a value it takes (upper case is a
// placeholder such as FILE).
HelpLists parseHelp(const std::string& text) {
  HelpLists lists;
  const std::regex option("(?:^|[ ,])(--?[A-Za-z][A-Za-z0-9-]*)( ([a-z0-9|-]+))?(?=,|$| )");
  for (const std::string& line : lines(text)) {
    if (line.rfind("  -", 0) != 0) continue;
    std::string head = line.substr(2);
    head = head.substr(0, head.find("  "));
    for (std::sregex_iterator it(head.begin(), head.end(), option), end; it != end; ++it) {
      const std::string name = (*it)[1];
      lists.options.insert(name);
      if ((*it)[3].matched) {
        std::stringstream words((*it)[3].str());
        for (std::string word; std::getline(words, word, '|');) lists.values[name].insert(word);
      }
    }
  }
  return lists;
}

Words helpCommands() {
  Words commands;
  bool inCommands = false;
  for (const std::string& line : lines(helpText({"--help"}))) {
    if (line == "Commands:") inCommands = true;
    else if (line.empty()) inCommands = false;
    else if (inCommands && line.rfind("  ", 0) == 0 && line[2] != ' ') commands.insert(line.substr(2, line.find(' ', 2) - 2));
  }
  return commands;
}

const Words& commands() {
  static const Words all = helpCommands();
  return all;
}

HelpLists commandHelp(const std::string& command) {
  return parseHelp(helpText(command.empty() ? std::vector<std::string>{"--help"}
                                            : std::vector<std::string>{command, "--help"}));
}

std::string sourceFile(const std::string& path) { return std::string(SELFDOC_SOURCE_DIR) + "/" + path; }

std::string readFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Words that start with '-' (the options among what a shell offers).
Words optionsAmong(const Words& words) {
  Words options;
  for (const std::string& word : words)
    if (!word.empty() && word[0] == '-') options.insert(word);
  return options;
}

TEST(HelpLists, HelpHasCommandsOptionsAndValues) {
  // The parser itself, on what the lists below are built from.
  EXPECT_EQ(commands(), (Words{"build", "info", "dump", "view"}));
  const HelpLists build = commandHelp("build");
  EXPECT_TRUE(build.options.count("--output") && build.options.count("-o") &&
              build.options.count("--color-attr") && build.options.count("--no-separators"));
  EXPECT_EQ(build.values.at("--encoding"), (Words{"auto", "utf-8", "cp437"}));
  EXPECT_EQ(build.values.at("--target"), (Words{"linux", "dos", "windows", "html"}));
  EXPECT_EQ(build.values.size(), 2u);
  const HelpLists dump = commandHelp("dump");
  EXPECT_EQ(dump.options, (Words{"--pages", "--encoding", "-h", "--help"}));
  EXPECT_EQ(dump.values.at("--encoding"), (Words{"utf-8", "cp437"}));
}

// --- The man page ----------------------------------------------------------

// The entries of a section of the man page source: lines starting with "*-",
// each naming its options as *--name* and their words as _word_|_word_.
HelpLists manSection(const std::string& page, const std::string& heading) {
  HelpLists lists;
  bool inside = false;
  const std::regex option("\\*(--?[A-Za-z][A-Za-z0-9-]*)\\*( ((_[a-z0-9-]+_\\|?)+))?");
  for (const std::string& line : lines(page)) {
    if (line.rfind("#", 0) == 0) {
      inside = line == heading;
      continue;
    }
    if (!inside || line.rfind("*-", 0) != 0) continue;
    for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it) {
      const std::string name = (*it)[1];
      lists.options.insert(name);
      if ((*it)[3].matched) {
        std::stringstream words((*it)[3].str());
        for (std::string word; std::getline(words, word, '|');) {
          lists.values[name].insert(word.substr(1, word.size() - 2));
        }
      }
    }
  }
  return lists;
}

TEST(HelpLists, ManPageListsEveryCommandAndOption) {
  const std::string page = readFile(sourceFile("doc/man/selfdoc.1.scd"));
  ASSERT_FALSE(page.empty());
  const HelpLists top = manSection(page, "# OPTIONS");
  EXPECT_EQ(top.options, commandHelp("").options) << "selfdoc --help and OPTIONS in doc/man/selfdoc.1.scd";
  for (const std::string& command : commands()) {
    // The section's heading is the command's usage line.
    const std::string usage = lines(helpText({command, "--help"})).front();
    ASSERT_EQ(usage.rfind("Usage: selfdoc " + command, 0), 0u) << usage;
    const std::string heading = "## " + usage.substr(std::string("Usage: ").size());
    const HelpLists help = commandHelp(command);
    const HelpLists man = manSection(page, heading);
    EXPECT_EQ(man.options, help.options) << "selfdoc " << command << " --help and \"" << heading
                                         << "\" in doc/man/selfdoc.1.scd";
    EXPECT_EQ(man.values, help.values) << "the values of selfdoc " << command << "'s options";
  }
}

// --- The shells ------------------------------------------------------------

// Runs a program (no shell) and returns what it wrote on standard output;
// `status` gets its exit status.
std::string programOutput(const std::vector<std::string>& argv, int& status) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return std::string();
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  status = -1;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid) status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

bool haveProgram(const std::string& name) {
  int status = 0;
  programOutput({"sh", "-c", "command -v " + name}, status);
  return status == 0;
}

// --- The viewer ------------------------------------------------------------

// A document's own options, as the viewer without a document lists them.
HelpLists viewerHelp() {
  int status = -1;
  const std::string text = programOutput({binaryPath("selfdoc-viewer"), "--help"}, status);
  EXPECT_EQ(status, 0);
  return parseHelp(text);
}

TEST(HelpLists, ViewerManPageListsEveryOption) {
  const HelpLists help = viewerHelp();
  EXPECT_EQ(help.options, (Words{"-h", "--help", "--version"}));
  const HelpLists man = manSection(readFile(sourceFile("doc/man/selfdoc-viewer.1.scd")), "# COMMAND LINE");
  EXPECT_EQ(man.options, help.options) << "a document's --help and COMMAND LINE in doc/man/selfdoc-viewer.1.scd";
}

Words wordsOf(const std::string& text) {
  Words words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.insert(word);
  return words;
}

// One shell's completion engine: the words it offers for a command line
// that ends where the cursor is.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual Words offered(const std::string& line) = 0;
};

// bash: the completion function called as readline would call it, with the
// line split at blanks, '=' and ':' (COMP_WORDBREAKS).
class Bash : public Shell {
 public:
  Words offered(const std::string& line) override {
    const std::string script =
        "source \"$1\"\n"
        "COMP_LINE=$2; COMP_POINT=${#2}\n"
        "l=${2//=/ = }; l=${l//:/ : }\n"
        "read -ra COMP_WORDS <<<\"$l\"\n"
        "[[ $2 == *[\\ =:] ]] && COMP_WORDS+=('')\n"
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        "_selfdoc\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    int status = 0;
    const std::string out =
        programOutput({"bash", "--norc", "--noprofile", "-c", script, "bash",
                       sourceFile("completions/selfdoc.bash"), line}, status);
    EXPECT_EQ(status, 0) << line;
    return wordsOf(out);
  }
};

// fish: its own `complete -C`, which prints "candidate<TAB>description".
class Fish : public Shell {
 public:
  Words offered(const std::string& line) override {
    int status = 0;
    const std::string out = programOutput(
        {"fish", "--no-config", "-c", "source $argv[1]; complete -C $argv[2] | string replace -r '\\t.*' ''",
         sourceFile("completions/selfdoc.fish"), line}, status);
    EXPECT_EQ(status, 0) << line;
    return wordsOf(out);
  }
};

// zsh: an interactive zsh in tmux with the completion system on, the line
// typed and Ctrl+D (list-choices: the listing Tab shows, without inserting
// a common prefix) after it, and the listing read off the screen (a
// candidate is a word before its " -- description").
class Zsh : public Shell {
 public:
  Zsh() : tmux_(options()) {
    started_ = tmux_.start({"zsh", "-f"});
    const std::string folder = std::string(SELFDOC_SOURCE_DIR) + "/completions";
    tmux_.sendLiteral("fpath=(" + folder + " $fpath); autoload -Uz compinit; compinit -u -D; "
                      "zstyle ':completion:*' list-prompt ''; LISTMAX=0; PS1=zsh-'ready%% '");
    tmux_.sendKeys({"Enter"});
    started_ = started_ && tmux_.waitForText("zsh-ready%");
  }
  bool started() const { return started_; }

  Words offered(const std::string& line) override {
    tmux_.sendKeys({"C-u", "C-l"});
    EXPECT_TRUE(tmux_.waitFor([](const TmuxRows& rows) { return rowsShow(rows, "zsh-ready%") && !rowsShow(rows, "selfdoc"); }));
    tmux_.sendLiteral(line);
    tmux_.sendKeys({"C-d"});
    // The listing is complete once the screen stops changing.
    TmuxRows last;
    int quiet = 0;
    tmux_.waitFor([&](const TmuxRows& rows) {
      quiet = rows == last ? quiet + 1 : 0;
      last = rows;
      return quiet >= 5 && rows.size() > 1 && !trim(rows[1]).empty();
    }, std::chrono::seconds(10));
    Words words;
    for (std::size_t row = 1; row < last.size(); ++row) {
      const std::string text = last[row].substr(0, last[row].find(" -- "));
      for (const std::string& word : wordsOf(text)) words.insert(word);
    }
    return words;
  }

 private:
  static Tmux::Options options() {
    Tmux::Options o;
    o.width = 160;
    o.height = 50;
    return o;
  }
  static std::string trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
  }
  Tmux tmux_;
  bool started_ = false;
};

// What every shell must offer: the commands after "selfdoc ", each
// command's options after "-", the words of an option that takes a word
// from a list after that option, and the viewer's TSR: words after the
// FILE of `selfdoc view`.
void expectShellFollowsHelp(Shell& shell, const std::string& name) {
  EXPECT_EQ(shell.offered("selfdoc "), commands()) << name;
  EXPECT_EQ(optionsAmong(shell.offered("selfdoc -")), commandHelp("").options) << name;
  for (const std::string& command : commands()) {
    const HelpLists help = commandHelp(command);
    EXPECT_EQ(optionsAmong(shell.offered("selfdoc " + command + " -")), help.options)
        << name << ": the options of selfdoc " << command;
    for (const auto& [option, values] : help.values) {
      EXPECT_EQ(shell.offered("selfdoc " + command + " " + option + " "), values)
          << name << ": the values of selfdoc " << command << " " << option;
    }
  }
  EXPECT_EQ(shell.offered("selfdoc view notes "), (Words{"TSR:1", "TSR:2", "TSR:3", "TSR:4"})) << name;
  EXPECT_EQ(optionsAmong(shell.offered("selfdoc view notes -")), viewerHelp().options) << name << ": the viewer's options";
}

TEST(HelpLists, BashCompletionFollowsHelp) {
  Bash bash;
  expectShellFollowsHelp(bash, "bash");
  // --name=VALUE, and TSR: already typed (bash splits the word at ':').
  EXPECT_EQ(bash.offered("selfdoc build --encoding=ut"), Words{"utf-8"});
  EXPECT_EQ(bash.offered("selfdoc view notes TSR:"), (Words{"1", "2", "3", "4"}));
  EXPECT_EQ(bash.offered("selfdoc help "), commands());
}

TEST(HelpLists, FishCompletionFollowsHelp) {
  if (!haveProgram("fish")) GTEST_SKIP() << "fish is not installed (Debian package fish)";
  Fish fish;
  expectShellFollowsHelp(fish, "fish");
}

TEST(HelpLists, ZshCompletionFollowsHelp) {
  if (!haveProgram("zsh")) GTEST_SKIP() << "zsh is not installed (Debian package zsh)";
  Zsh zsh;
  ASSERT_TRUE(zsh.started());
  expectShellFollowsHelp(zsh, "zsh");
}

}  // namespace
}  // namespace selfdoc
