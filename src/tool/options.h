// The pieces every subcommand of the selfdoc tool shares: its exit codes (the
// sysexits values scripts already know), the error that ends a subcommand,
// the streams and the viewer a subcommand runs on, and the command-line parser with its
// number readers.
//
// The parser takes GNU-style options anywhere among the operands: `--name
// value`, `--name=value`, `-o value`, `-oVALUE`; `--` ends the options and a
// lone `-` is an operand (standard input).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace selfdoc {

enum ExitCode : int {
  exitOk = 0,
  exitUsage = 64,         // bad command line, bad option value
  exitDataError = 65,     // input that cannot be used: not a document, bad text
  exitNoInput = 66,       // an input file cannot be opened
  exitCannotCreate = 73,  // the output cannot be created
  exitIoError = 74,       // reading or writing failed part way
};

// Ends a subcommand: `message` goes to standard error after "selfdoc: ".
class ToolError : public std::runtime_error {
 public:
  ToolError(int exitCode, const std::string& message)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// Shows the document file at documentPath in the viewer of the platform the
// tool runs on, with argc and argv as the viewer's command line, and returns
// the exit code. The platform's entry point gives it: the tool itself knows
// no terminal.
using ViewerRunner = std::function<int(const std::string& documentPath, int argc, char** argv)>;

struct CommandIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  // The running selfdoc executable; the viewers are looked for from its folder.
  std::string selfPath;
  // `selfdoc view`'s viewer; empty where the tool is built without one (a
  // default, so that a caller without a viewer need not name it).
  ViewerRunner runViewer = {};
  // The system `build` makes documents for when --target does not say: the
  // one the tool runs on (a name of viewerTargets, viewer_stub.h).
  std::string_view defaultTarget = "linux";
};

struct OptionDefinition {
  std::string_view longName;  // without the dashes
  char shortName = 0;         // 0: none
  bool takesValue = false;
};

// One parsed item: an option (name is its long name) or, with an empty name,
// an operand.
struct ParsedArgument {
  std::string name;
  std::string value;
  bool isOperand() const { return name.empty(); }
};

// Throws ToolError(exitUsage) for an unknown option, a missing value or a
// value given to a flag. `command` names the subcommand in the message.
std::vector<ParsedArgument> parseArguments(std::string_view command,
                                           const std::vector<std::string>& args,
                                           const std::vector<OptionDefinition>& definitions);

// A whole number, decimal or 0x hex, from `min` to `max`; anything else
// throws ToolError(exitUsage) naming the option.
int64_t parseNumberOption(std::string_view option, std::string_view text, int64_t min,
                          int64_t max);

// "see 'selfdoc COMMAND --help'" for the end of usage messages.
std::string helpHint(std::string_view command);

}  // namespace selfdoc
