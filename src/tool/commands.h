// The subcommands of the selfdoc tool. Each takes the words after its name
// and the streams it runs on, writes its errors to io.err as "selfdoc: ...",
// and returns the process exit code (see ExitCode in options.h). None of them
// lets an exception out.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tool/options.h"

namespace selfdoc {

int runBuildCommand(const std::vector<std::string>& args, CommandIo& io);
int runInfoCommand(const std::vector<std::string>& args, CommandIo& io);
int runDumpCommand(const std::vector<std::string>& args, CommandIo& io);
int runViewCommand(const std::vector<std::string>& args, CommandIo& io);

// The whole tool: the command line without the program name.
int runSelfdoc(const std::vector<std::string>& args, CommandIo& io);

// Runs `body`, turning a ToolError (or anything else thrown) into its
// message on io.err and its exit code.
int reportingErrors(CommandIo& io, const std::function<int()>& body);

// What every subcommand's --help ends with.
extern const char* const exitCodeHelp;

}  // namespace selfdoc
