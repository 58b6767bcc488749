/*
 * Turns a subcommand's arguments into a list of options and operands in the order given, and reads
 * numeric option values. parseArguments matches each argument against the definitions its caller
 * passes, through findLong or findShort. Mistakes leave by exception with the exit code for bad
 * usage, so a caller gets either the complete list or none. No state is kept between calls.
 */
#include "tool/options.h"

#include <charconv>

namespace selfdoc {

namespace {

[[noreturn]] void usageError(std::string_view command, const std::string& what) {
  throw ToolError(exitUsage, std::string(command) + ": " + what + " (" + helpHint(command) + ")");
}

const OptionDefinition* findLong(const std::vector<OptionDefinition>& definitions, std::string_view name) {
  for (const OptionDefinition& definition : definitions) {
    if (definition.longName == name) return &definition;
  }
  return nullptr;
}

const OptionDefinition* findShort(const std::vector<OptionDefinition>& definitions, char name) {
  for (const OptionDefinition& definition : definitions) {
    // Without the test for 0, a name of '\0' would match the first definition that has no short
    // name.
    if (definition.shortName != 0 && definition.shortName == name) return &definition;
  }
  return nullptr;
}

}  // namespace

std::string helpHint(std::string_view command) {
  return "see 'selfdoc " + std::string(command) + " --help'";
}

std::vector<ParsedArgument> parseArguments(std::string_view command,
                                           const std::vector<std::string>& args,
                                           const std::vector<OptionDefinition>& definitions) {
  std::vector<ParsedArgument> parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" have fewer than two characters and so become operands; past
    // this test arg[1] exists.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.push_back({std::string(), arg});
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }

    const OptionDefinition* definition = nullptr;
    std::string value;
    // Kept apart from value because "--output=" attaches an empty value, which must not make the
    // parser take the next argument.
    bool valueAttached = false;
    if (arg[1] == '-') {
      std::string_view body = std::string_view(arg).substr(2);
      // Only the first '=' splits, so "--title=x=y" gives title the value "x=y".
      const std::size_t equals = body.find('=');
      if (equals != std::string_view::npos) {
        value = std::string(body.substr(equals + 1));
        valueAttached = true;
        body = body.substr(0, equals);
      }
      definition = findLong(definitions, body);
      if (definition == nullptr) usageError(command, "unknown option '--" + std::string(body) + "'");
      if (!definition->takesValue && valueAttached) {
        usageError(command, "option '--" + std::string(body) + "' takes no value");
      }
    } else {
      definition = findShort(definitions, arg[1]);
      if (definition == nullptr) usageError(command, "unknown option '" + arg.substr(0, 2) + "'");
      if (arg.size() > 2) {
        // Flags cannot be bundled: "-hx" is refused, not read as -h and -x.
        if (!definition->takesValue) usageError(command, "option '" + arg.substr(0, 2) + "' takes no value");
        value = arg.substr(2);
        valueAttached = true;
      }
    }

    if (definition->takesValue && !valueAttached) {
      if (i + 1 >= args.size()) {
        usageError(command, "option '--" + std::string(definition->longName) + "' needs a value");
      }
      // The next argument is taken whatever it looks like, even "--", and the increment keeps the
      // loop from parsing it again.
      value = args[++i];
    }
    // Short options are recorded under their long name, so callers compare one spelling. Repeated
    // options all stay in the list.
    parsed.push_back({std::string(definition->longName), value});
  }
  return parsed;
}

int64_t parseNumberOption(std::string_view option, std::string_view text, int64_t min,
                          int64_t max) {
  std::string_view digits = text;
  int base = 10;
  // A bare "0x" is too short for this branch; read as decimal it stops at the 'x' and is refused.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  int64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
  const bool whole = !digits.empty() && error == std::errc() && stop == end;
  // from_chars accepts a minus sign, so "0x-1" would otherwise read as -1 once its prefix is gone.
  // Overflow arrives here as an error and trailing characters as stop short of end.
  if (!whole || value < min || value > max || (base == 16 && digits[0] == '-')) {
    throw ToolError(exitUsage, "--" + std::string(option) + ": '" + std::string(text) +
                                   "' is not a number from " + std::to_string(min) + " to " +
                                   std::to_string(max) + " (decimal or 0x hex)");
  }
  return value;
}

}  // namespace selfdoc
