// The viewer's start-up in a real terminal: the banner line, the TSR: option
// in its refused, ignored and (in this build) declined forms, the exit code,
// a document that cannot be read, output to a file, and
// `selfdoc view`.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "e2e/viewer_e2e_support.h"

namespace selfdoc::e2e {
namespace {

constexpr const char* banner = "selfdoc Document Viewer 1.6  (c) The selfdoc Authors  Free software";

class ViewerStart : public ::testing::Test {
 protected:
  std::string document(const std::vector<std::string>& options = {}) {
    std::vector<std::string> all = {"--title", "Start Test", "--background", "NOTES"};
    all.insert(all.end(), options.begin(), options.end());
    return buildDocument(tmux_.directory(), "doc", numberedText(3, 60), all);
  }
  // The pane's text after the program has ended (the shell screen, with what
  // the program wrote on it).
  std::string ended() {
    EXPECT_TRUE(tmux_.waitForExit());
    std::string all;
    for (const std::string& row : tmux_.capture()) all += row + "\n";
    return all;
  }
  Tmux tmux_;
};

TEST_F(ViewerStart, BannerThenMenuAndExitCodeZero) {
  ASSERT_TRUE(tmux_.start({document()}));
  ASSERT_TRUE(tmux_.waitForText("Enter Selection:"));
  tmux_.sendKeys({"4"});
  const std::string screen = ended();
  EXPECT_EQ(screen.find(banner), 0u);  // the shell screen is back with the banner on it
  EXPECT_EQ(screen.find("Enter Selection:"), std::string::npos);
  EXPECT_EQ(tmux_.exitStatus(), 0);
}

TEST_F(ViewerStart, TsrRefusedWhenResidentModeIsOff) {
  ASSERT_TRUE(tmux_.start({document({"--no-resident"}), "/tsr:1"}));
  const std::string screen = ended();
  EXPECT_EQ(screen.find(std::string(banner) + "\n\nTSR option has been disabled.\n"), 0u) << screen;
  EXPECT_EQ(tmux_.exitStatus(), 0);
}

TEST_F(ViewerStart, TsrWithoutAnInstallingDigitIsIgnored) {
  ASSERT_TRUE(tmux_.start({document(), "xTSR:9"}));
  ASSERT_TRUE(tmux_.waitForText("Enter Selection:"));
  tmux_.sendKeys({"Escape"});
  ended();
  EXPECT_EQ(tmux_.exitStatus(), 0);
}

TEST_F(ViewerStart, TsrOutsideTmuxSaysTheResidentModeNeedsIt) {
  // The resident copy pops up through tmux; outside a tmux session nothing
  // may stay running and the user is told why. A runtime folder of its own,
  // so that another test's resident copy cannot change what it is told.
  ASSERT_TRUE(tmux_.start({"env", "-u", "TMUX", "XDG_RUNTIME_DIR=" + tmux_.directory(), document(), "tsr:2"}));
  const std::string screen = ended();
  EXPECT_EQ(screen.find(std::string(banner) + "\nResident mode needs a tmux session.\n"), 0u) << screen;
  EXPECT_EQ(screen.find("TSR Installed"), std::string::npos);
  EXPECT_EQ(tmux_.exitStatus(), 0);
}

TEST_F(ViewerStart, DamagedDocumentGivesTheMessageAndWaitsForOneKey) {
  const std::string path = document();
  // Spoil the trailer's magic number: the program still runs, but its
  // document is gone.
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(info.st_size - 112);
    file.write("XX", 2);
  }
  ASSERT_TRUE(tmux_.start({path}));
  ASSERT_TRUE(tmux_.waitForText("Press Return"));
  const TmuxRows rows = tmux_.capture();
  EXPECT_EQ(rows.at(0).rfind(banner, 0), 0u);
  EXPECT_EQ(rows.at(1).rfind("Unable to open document.  File may have been modified.", 0), 0u);
  EXPECT_EQ(rows.at(2).rfind("Press Return ", 0), 0u);
  EXPECT_FALSE(tmux_.paneDead());
  tmux_.sendKeys({"Up"});  // any key, also one of several bytes
  ended();
  EXPECT_EQ(tmux_.exitStatus(), 0);
}

// Output to a file is the document's text, as `selfdoc dump` writes it:
// no banner, no screen.
TEST_F(ViewerStart, OutputToAFileGetsTheText) {
  const std::string path = document();
  const std::string out = tmux_.directory() + "/out.txt";
  ASSERT_TRUE(tmux_.start({"sh", "-c", "\"$0\" > \"$1\"; echo \"status $?\"", path, out}));
  const std::string screen = ended();
  EXPECT_NE(screen.find("status 0"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(banner), std::string::npos) << screen;
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "Page 1 line 1");
}

TEST_F(ViewerStart, SelfdocViewOpensAnyDocumentFile) {
  const std::string path = document({"--start-in-pager"});
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);  // not even executable
  ASSERT_TRUE(tmux_.start({binaryPath("selfdoc"), "view", path}));
  ASSERT_TRUE(tmux_.waitForText("Page  1 of 3"));
  EXPECT_TRUE(tmux_.waitForText("Page 1 line 23"));
  tmux_.sendKeys({"Escape"});
  ASSERT_TRUE(tmux_.waitForText("Enter Selection:"));
  tmux_.sendKeys({"4"});
  ended();
  EXPECT_EQ(tmux_.exitStatus(), 0);
}

}  // namespace
}  // namespace selfdoc::e2e
