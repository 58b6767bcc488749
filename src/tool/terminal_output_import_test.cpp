// Real terminal output into documents: the samples in tests/data/terminal
// (man's overstrikes and SGR, ls, grep and git in colour; made by the
// script there) must make the same document as the programs' plain output,
// with the characters code page 437 lacks written as their plain forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "tool/tool_test_helpers.h"

namespace selfdoc {
namespace {

const std::string samples = std::string(SELFDOC_SOURCE_DIR) + "/tests/data/terminal/";

// The characters of the samples that code page 437 lacks and the forms the
// import must give them, written out here so that the expected document
// does not come from the code under test: it is built with --strict.
const std::pair<std::string, std::string> plainForms[] = {
    {"\u2010", "-"}, {"\u2014", "-"}, {"\u23AA", "|"}, {"\u201C", "\""}, {"\u201D", "\""}, {"\u2026", "..."},
};

std::string withPlainForms(std::string text) {
  for (const auto& [from, to] : plainForms) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

class TerminalOutputImportTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_TRUE(writeFile(stub, fakeStub())); }

  // `selfdoc dump` of the document `selfdoc build` makes of `text`.
  std::string dumped(const std::string& name, const std::string& text, std::vector<std::string> options,
                     const std::vector<std::string>& dumpOptions = {}) {
    const std::string input = dir.file(name + ".txt");
    const std::string doc = dir.file(name);
    EXPECT_TRUE(writeFile(input, text));
    std::vector<std::string> args = {"build", input, "-o", doc, "--stub", stub, "--lines-per-page", "510"};
    args.insert(args.end(), options.begin(), options.end());
    const CommandResult built = runTool(args);
    EXPECT_EQ(built.code, exitOk) << name << ": " << built.err;
    std::vector<std::string> dump = {"dump", doc};
    dump.insert(dump.end(), dumpOptions.begin(), dumpOptions.end());
    return runTool(dump).out;
  }

  TempDir dir;
  std::string stub = dir.file("viewer");
};

TEST_P(TerminalOutputImportTest, ReadsAsThePlainOutput) {
  const std::string name = GetParam();
  const std::string raw = readFile(samples + name + ".raw");
  const std::string plain = readFile(samples + name + ".plain");
  ASSERT_NE(raw.find_first_of("\b\x1B"), std::string::npos) << name << ".raw holds no terminal formatting";
  ASSERT_NE(plain, "");

  const std::string got = dumped("raw", raw, {});
  EXPECT_EQ(got, dumped("plain", withPlainForms(plain), {"--strict"}));
  EXPECT_EQ(std::count(got.begin(), got.end(), '?'), std::count(plain.begin(), plain.end(), '?'));
  const std::string bytes = dumped("raw", raw, {}, {"--encoding", "cp437"});
  EXPECT_EQ(bytes.find_first_of("\b\x1B"), std::string::npos);

  // Imported in many small parts, on several threads, it is the same.
  ImportOptions inParts;
  inParts.minimumPartSize = 64;
  EXPECT_EQ(importText(raw, inParts).pages(), importText(raw, {}).pages());
}

INSTANTIATE_TEST_SUITE_P(Samples, TerminalOutputImportTest,
                         ::testing::Values("man-bash-overstrike", "man-ls-sgr", "ls-color", "ls-hyperlink",
                                           "grep-color", "git-log-color"),
                         [](const ::testing::TestParamInfo<const char*>& sample) {
                           std::string name = sample.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(TerminalOutputImport, KeepControlsImportsTheFormattingAsGlyphs) {
  const std::string raw = readFile(samples + "man-bash-overstrike.raw");
  ImportOptions keep;
  keep.removeControls = false;
  const ImportedText text = importText(raw, keep);
  EXPECT_EQ(text.overstrikes, 0u);
  bool backspaces = false;
  for (std::string_view line : text.lines) backspaces = backspaces || line.find('\b') != std::string_view::npos;
  EXPECT_TRUE(backspaces);
}

}  // namespace
}  // namespace selfdoc
