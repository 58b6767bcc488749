/*
 * Runs the view command through runTool on files made in a temporary folder and checks exit codes,
 * messages and what reaches the viewer. A lambda stands in for the viewer and records its
 * arguments, while the refusal tests pass none, since the document checks come first.
 * ViewArguments is also tested directly, for its count and its closing null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/document_fixture.h"
#include "support/temp_dir.h"
#include "tool/tool_test_helpers.h"
#include "tool/view_arguments.h"

namespace selfdoc {
namespace {

// The viewer itself needs a terminal and is tested end to end; here, what
// `view` checks before it hands over, and what it hands over.

TEST(ViewCommand, RefusesWhatTheViewerCannotOpen) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("text"), "no trailer here"));
  CommandResult r = runTool({"view", dir.file("text")});
  EXPECT_EQ(r.code, exitDataError);
  EXPECT_EQ(r.err, "selfdoc: " + dir.file("text") + ": not a selfdoc document (no trailer)\n");

  r = runTool({"view", dir.file("missing")});
  EXPECT_EQ(r.code, exitNoInput);
  EXPECT_NE(r.err.find("missing: cannot open"), std::string::npos);

  std::string bad(200, 'x');
  // Two bytes replace two, so the file stays 200 bytes long with the magic where the trailer
  // begins; the x bytes after it fill the other fields.
  bad.replace(bad.size() - trailerSize, 2, "\xEE\xFF");  // magic, but no pages
  ASSERT_TRUE(writeFile(dir.file("bad"), bad));
  r = runTool({"view", dir.file("bad")});
  EXPECT_EQ(r.code, exitDataError);
  EXPECT_NE(r.err.find("damaged document: pageCount"), std::string::npos) << r.err;
}

TEST(ViewCommand, UsageAndHelp) {
  EXPECT_EQ(runTool({"view"}).code, exitUsage);
  EXPECT_EQ(runTool({"view", "--"}).code, exitUsage);
  // The option is refused before FILE is looked at, so doc need not exist.
  EXPECT_EQ(runTool({"view", "--fast", "doc"}).code, exitUsage);
  const CommandResult help = runTool({"view", "--help"});
  EXPECT_EQ(help.code, exitOk);
  EXPECT_NE(help.out.find("TSR:1"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

TEST(ViewCommand, HandsTheFileAndTheWordsAfterItToThePlatformsViewer) {
  TempDir dir;
  const std::string path = dir.file("guide.exe");
  ASSERT_TRUE(writeFile(path, buildDocumentImage("MZ stub", fixtureTrailer(4), {{"one"}}).bytes));
  std::vector<std::string> handed;
  const ViewerRunner viewer = [&](const std::string& file, int argc, char** argv) {
    handed.push_back(file);
    for (int i = 0; i < argc; ++i) handed.push_back(argv[i]);
    // Must come back as the tool's exit code, since view returns the runner's result as its own.
    return 3;
  };
  const CommandResult r = runTool({"view", path, "TSR:1"}, {}, {}, viewer);
  EXPECT_EQ(r.code, 3) << "the viewer's exit code";
  // The path comes twice: first as the runner's file argument, then as argv[0].
  EXPECT_EQ(handed, (std::vector<std::string>{path, path, "TSR:1"}));

  // The document is the same good one, but runTool's default runner is empty, so the last check
  // refuses it.
  const CommandResult none = runTool({"view", path});
  EXPECT_EQ(none.code, exitNoInput);
  EXPECT_EQ(none.err, "selfdoc: view: this build of selfdoc has no viewer\n");
}

TEST(ViewArguments, TheWordsAfterTheFileBecomeTheCommandTail) {
  ViewArguments args("docs/guide.exe", {"TSR:1", "--x"});
  ASSERT_EQ(args.argc(), 3);
  EXPECT_STREQ(args.argv()[0], "docs/guide.exe");
  EXPECT_STREQ(args.argv()[1], "TSR:1");
  EXPECT_STREQ(args.argv()[2], "--x");
  EXPECT_EQ(args.argv()[3], nullptr);

  // With no words after the file, argc still counts the program name.
  ViewArguments none("d", {});
  EXPECT_EQ(none.argc(), 1);
  EXPECT_EQ(none.argv()[1], nullptr);
}

}  // namespace
}  // namespace selfdoc
