// A document as a Unix program: --help and --version, its text when the
// output is a file or a pipe (exactly what `selfdoc dump` writes), keys from
// the terminal when the input is not one, and the viewer run without a
// document.
#include <gtest/gtest.h>

#include "e2e/viewer_e2e_support.h"
#include "support/temp_dir.h"

namespace selfdoc::e2e {
namespace {

constexpr const char* banner = "selfdoc Document Viewer 1.6  (c) The selfdoc Authors  Free software";

// What a program wrote on standard output and standard error, and how it
// ended, run with both redirected to files.
struct Finished {
  int status = -1;
  std::string out, err;
};

Finished run(const TempDir& dir, const std::vector<std::string>& argv) {
  std::string command = "exec";
  for (std::size_t i = 0; i < argv.size(); ++i) command += " \"$" + std::to_string(i + 1) + "\"";
  std::vector<std::string> shell = {"sh", "-c", command + " > \"$0/out\" 2> \"$0/err\" < /dev/null", dir.path()};
  shell.insert(shell.end(), argv.begin(), argv.end());
  Finished done;
  done.status = runProgram(shell);
  done.out = readFile(dir.file("out"));
  done.err = readFile(dir.file("err"));
  return done;
}

class ViewerCommandLine : public ::testing::Test {
 protected:
  std::string document(const std::vector<std::string>& options = {}) {
    std::vector<std::string> all = {"--title", "Caf\u00e9 Command", "--background", "CMD"};
    all.insert(all.end(), options.begin(), options.end());
    return buildDocument(dir_.path(), "doc", numberedText(3, 60) + "\u2554\u2550\u2557 \u00e9\n", all);
  }
  TempDir dir_;
};

TEST_F(ViewerCommandLine, VersionAndHelpEndAtOnce) {
  const std::string doc = document();
  const Finished version = run(dir_, {doc, "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string(banner) + "\nDocument: \"Caf\u00e9 Command\", 4 pages of 60 lines\n");
  const Finished help = run(dir_, {doc, "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.rfind("Usage: doc [TSR:n]\n       doc --help | --version\n", 0), 0u) << help.out;
  for (const char* part : {"TSR:n, /TSR:n", "Keys:", "F3 search", "Exit status:", "66  no document", "Environment:",
                           "NO_COLOR", "/dev/tty"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  EXPECT_EQ(run(dir_, {doc, "TSR:1", "-h"}).out, help.out);  // help wins, nothing is installed
  // `selfdoc view` hands its words to the viewer, which names itself so.
  const Finished viewed = run(dir_, {binaryPath("selfdoc"), "view", doc, "--help"});
  EXPECT_EQ(viewed.status, 0);
  EXPECT_EQ(viewed.out.rfind("Usage: selfdoc view " + doc + " [TSR:n]\n", 0), 0u) << viewed.out;
  EXPECT_EQ(run(dir_, {binaryPath("selfdoc"), "view", doc, "--version"}).out, version.out);
}

TEST_F(ViewerCommandLine, OutputToAPipeIsTheTextAsDumpWritesIt) {
  const std::string doc = document();
  const Finished dumped = run(dir_, {binaryPath("selfdoc"), "dump", doc});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_NE(dumped.out.find("\u2554\u2550\u2557 \u00e9\n"), std::string::npos);
  // In a terminal, as a user types it: the text goes through the pipe.
  Tmux tmux;
  ASSERT_TRUE(tmux.start({"sh", "-c", "{ \"$0\"; echo \"doc=$?\" > status; } | cat > piped; "
                                      "\"$0\" | grep -c 'line 17$'; \"$1\" view \"$0\" > viewed; "
                                      "echo \"view=$?\" >> status",
                          doc, binaryPath("selfdoc")}));
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 0);
  EXPECT_EQ(readFile(tmux.directory() + "/status"), "doc=0\nview=0\n");
  EXPECT_EQ(readFile(tmux.directory() + "/piped"), dumped.out);
  EXPECT_EQ(readFile(tmux.directory() + "/viewed"), dumped.out);
  const std::string counted = tmux.capture().at(0);
  EXPECT_EQ(counted.substr(0, counted.find(' ')), "3");  // grep: line 17 of each of the 3 full pages
}

TEST_F(ViewerCommandLine, TextThatCannotBeWrittenOrReadSaysWhy) {
  const std::string doc = document();
  const Finished full = run(dir_, {"sh", "-c", "exec \"$0\" > /dev/full", doc});
  EXPECT_EQ(full.status, 74);
  EXPECT_EQ(full.err, "doc: error writing standard output: No space left on device\n");
  // A resident install asks for no terminal, so TSR:n still means it.
  const std::string noResident = buildDocument(dir_.path(), "fixed", "text\n", {"--no-resident"});
  const Finished refused = run(dir_, {noResident, "TSR:1"});
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.out, std::string(banner) + "\r\n\r\nTSR option has been disabled.\r\n");
}

TEST_F(ViewerCommandLine, InputFromAFileReadsTheKeysFromTheTerminal) {
  const std::string doc = document();
  Tmux tmux;
  ASSERT_TRUE(tmux.start({"sh", "-c", "\"$0\" < /dev/null; echo \"status=$?\"", doc}));
  ASSERT_TRUE(tmux.waitForText("Enter Selection:"));
  tmux.sendKeys({"1"});
  ASSERT_TRUE(tmux.waitForText("Page  1 of 4"));
  tmux.sendKeys({"NPage"});
  ASSERT_TRUE(tmux.waitForText("Page 1 line 23"));
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Enter Selection:"));
  tmux.sendKeys({"4"});
  ASSERT_TRUE(tmux.waitForText("status=0"));
}

TEST(ViewerWithoutDocument, SaysWhatItIsAndHowToMakeOne) {
  TempDir dir;
  const Finished bare = run(dir, {binaryPath("selfdoc-viewer")});
  EXPECT_EQ(bare.status, 66);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err,
            "selfdoc-viewer: this is the viewer that selfdoc documents are made from; it holds no document of its own.\n"
            "selfdoc-viewer: make one with 'selfdoc build notes.txt -o notes', then run ./notes\n");
  // The same in a terminal, without a key wait.
  Tmux tmux;
  ASSERT_TRUE(tmux.start({binaryPath("selfdoc-viewer")}));
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 66);
  EXPECT_TRUE(tmux.waitForText("selfdoc build notes.txt -o notes"));
  EXPECT_EQ(run(dir, {binaryPath("selfdoc-viewer"), "--version"}).out,
            std::string(banner) + "\nDocument: none; this is the viewer that documents are made from\n");
  EXPECT_EQ(run(dir, {binaryPath("selfdoc-viewer"), "--help"}).status, 0);
}

}  // namespace
}  // namespace selfdoc::e2e
