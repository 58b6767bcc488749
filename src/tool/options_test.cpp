/*
 * Checks the command-line parser and the number reader against a small table of options. The parse
 * helper flattens results into pairs and usageCode reduces a call to its exit code, so that each
 * case is a one-line comparison.
 */
#include "tool/options.h"

#include <gtest/gtest.h>

namespace selfdoc {
namespace {

// Pairs an option that has a short name with one that has none, both for those that take a value
// and for flags.
const std::vector<OptionDefinition> definitions = {
    {"output", 'o', true}, {"title", 0, true}, {"replace", 0, false}, {"help", 'h', false}};

// ParsedArgument has no equality operator; pairs have one, and gtest can print them when a
// comparison fails.
std::vector<std::pair<std::string, std::string>> parse(const std::vector<std::string>& args) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ParsedArgument& a : parseArguments("build", args, definitions)) out.emplace_back(a.name, a.value);
  return out;
}

// Returns 0 when the arguments are accepted, which cannot be confused with exitUsage (64).
int usageCode(const std::vector<std::string>& args) {
  try {
    parseArguments("build", args, definitions);
  } catch (const ToolError& e) {
    return e.exitCode();
  }
  return 0;
}

using Items = std::vector<std::pair<std::string, std::string>>;

TEST(Options, TakesEveryFormOfAnOption) {
  EXPECT_EQ(parse({"in.txt", "-o", "out", "--title", "A B"}),
            Items({{"", "in.txt"}, {"output", "out"}, {"title", "A B"}}));
  EXPECT_EQ(parse({"-oout", "--title=x=y", "in"}), Items({{"output", "out"}, {"title", "x=y"}, {"", "in"}}));
  // An empty attached value counts as given: --replace stays an option of its own instead of
  // becoming the value of --output.
  EXPECT_EQ(parse({"--output=", "--replace"}), Items({{"output", ""}, {"replace", ""}}));
  // A value may look like an option.
  EXPECT_EQ(parse({"--title", "--replace"}), Items({{"title", "--replace"}}));
}

TEST(Options, DashIsAnOperandAndDoubleDashEndsOptions) {
  // The first "-" is an operand before the options end; after "--", even "--title" and "-o" are
  // operands.
  EXPECT_EQ(parse({"-", "--", "--title", "-o"}), Items({{"", "-"}, {"", "--title"}, {"", "-o"}}));
}

TEST(Options, MistakesAreUsageErrors) {
  // In order: unknown long and short options, a value given to a long and a short flag, and a
  // missing value in both forms.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--nope"}, {"-x"}, {"--replace=yes"}, {"-hx"}, {"--title"}, {"-o"}}) {
    EXPECT_EQ(usageCode(args), exitUsage) << args[0];
  }
  try {
    parseArguments("build", {"--colour"}, definitions);
  } catch (const ToolError& e) {
    EXPECT_STREQ(e.what(), "build: unknown option '--colour' (see 'selfdoc build --help')");
  }
}

TEST(Options, NumbersAreDecimalOrHex) {
  struct Case {
    const char* text;
    // The range under test starts at 0, so -1 can never be an accepted value.
    int64_t value;  // -1: refused
  } cases[] = {
      {"0", 0},      {"255", 255}, {"0x1F", 31},  {"0X1f", 31}, {"0xff", 255}, {"007", 7},
      {"256", -1},   {"0x100", -1}, {"-1", -1},   {"", -1},     {"0x", -1},    {"12a", -1},
      {" 1", -1},    {"1 ", -1},   {"0x-1", -1},  {"+1", -1},   {"99999999999999999999", -1},
  };
  for (const Case& c : cases) {
    if (c.value >= 0) {
      EXPECT_EQ(parseNumberOption("mono-attr", c.text, 0, 255), c.value) << c.text;
    } else {
      try {
        parseNumberOption("mono-attr", c.text, 0, 255);
        ADD_FAILURE() << "accepted '" << c.text << "'";
      } catch (const ToolError& e) {
        EXPECT_EQ(e.exitCode(), exitUsage);
        // rfind with position 0 matches only at the start of the message.
        EXPECT_EQ(std::string(e.what()).rfind("--mono-attr: '", 0), 0u) << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace selfdoc
