// The viewer on the terminals people have: Esc and the next key typed
// through tmux with its default escape-time, terminals without an alternate
// screen, the cursor look after a field, the name on error lines, and the
// 80 x 24 window of xterm, GNOME Terminal, macOS Terminal and a new tmux.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "e2e/viewer_e2e_support.h"

namespace selfdoc::e2e {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Tmux::Options terminal(const std::string& term, int height = 25) {
  Tmux::Options options;
  options.term = term;
  options.height = height;
  return options;
}

bool blankFrom(const TmuxRows& rows, std::size_t first) {
  for (std::size_t r = first; r < rows.size(); ++r)
    if (rows[r].find_first_not_of(' ') != std::string::npos) return false;
  return true;
}

// A user types into a terminal that runs tmux: tmux reads Esc, waits up to
// its escape-time (500 ms unless configured) for more, and hands Esc and a
// key that came in that time to the program in one write. So the inner
// server here keeps its default, and the keys go into the terminal its
// client runs in: the outer pane.
TEST(ViewerTerminal, EscapeThenAKeyTypedQuicklyThroughTmuxAreBothKeys) {
  Tmux inner;
  const std::string doc =
      buildDocument(inner.directory(), "doc", numberedText(3, 60), {"--title", "Keys Test", "--start-in-pager"});
  ASSERT_TRUE(inner.start({doc}));
  ASSERT_TRUE(inner.waitForText("Page  1 of 3"));
  ASSERT_EQ(inner.command({"show-options", "-s", "-v", "escape-time"}), "500\n");
  // One row more than the document's screen for the inner status line.
  Tmux outer(Tmux::Options{80, 26, "tmux-256color", {}});
  ASSERT_TRUE(outer.start({"env", "-u", "TMUX", "tmux", "-S", inner.directory() + "/socket", "attach", "-t", "main"}));
  ASSERT_TRUE(outer.waitForText("Page  1 of 3"));
  // Esc leaves the pager for the menu, 4 ends the program.
  outer.sendKeys({"Escape"});
  outer.sendKeys({"4"});
  ASSERT_TRUE(inner.waitForExit()) << testing::PrintToString(inner.capture());
  EXPECT_EQ(inner.exitStatus(), 0);
}

// linux and vt100 have no alternate screen: what the viewer drew would stay,
// with the prompt over it. It leaves a clean screen, the prompt at the top.
TEST(ViewerTerminal, NoAlternateScreenLeavesACleanScreenAndAFreshLine) {
  for (const char* term : {"linux", "vt100"}) {
    SCOPED_TRACE(term);
    Tmux tmux(terminal(term));
    const std::string doc =
        buildDocument(tmux.directory(), "doc", numberedText(3, 60), {"--title", "Clean Test", "--background", "CLEAN"});
    ASSERT_TRUE(tmux.startShell());
    ASSERT_TRUE(tmux.waitForText("$ "));
    tmux.sendLiteral("'" + doc + "'; echo \"status=$?\"\n");
    ASSERT_TRUE(tmux.waitForText("Enter Selection:"));
    ASSERT_TRUE(tmux.waitForText("CLEAN"));
    tmux.sendKeys({"4"});
    EXPECT_TRUE(tmux.waitFor([](const TmuxRows& rows) {
      return rows.size() == 25 && rows[0].rfind("status=0", 0) == 0 && rows[1].rfind("$ ", 0) == 0 &&
             rows[1].find_first_not_of(' ', 2) == std::string::npos && blankFrom(rows, 2);
    })) << testing::PrintToString(tmux.capture());
    EXPECT_EQ(tmux.command({"display-message", "-p", "-t", "main", "#{alternate_on} #{cursor_x} #{cursor_y}"}),
              "0 2 1\n");
  }
}

// The go-to-page field shows the underline cursor (DECSCUSR 4) on a terminal
// that has Ss. Afterwards the terminal gets its own look back: DECSCUSR 0,
// and not Se, which is a steady block (ESC [ 2 SP q) in these entries.
TEST(ViewerTerminal, AFieldLeavesTheTerminalItsOwnCursorLook) {
  Tmux tmux;
  const std::string doc =
      buildDocument(tmux.directory(), "doc", numberedText(3, 60), {"--title", "Cursor Test", "--start-in-pager"});
  ASSERT_TRUE(tmux.start({doc}));
  ASSERT_TRUE(tmux.waitForText("Page  1 of 3"));
  const std::string output = tmux.directory() + "/output";
  tmux.command({"pipe-pane", "-o", "-t", "main", "cat >> '" + output + "'"});
  tmux.sendKeys({"F1"});
  ASSERT_TRUE(tmux.waitForText("Enter Page Number:"));
  tmux.sendLiteral("2");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("Page  2 of 3"));
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Enter Selection:"));
  tmux.sendKeys({"4"});
  ASSERT_TRUE(tmux.waitForExit());
  std::string sent;
  // pipe-pane's cat may still be writing: until the last bytes are there.
  EXPECT_TRUE(tmux.waitFor([&](const TmuxRows&) {
    sent = readFile(output);
    return sent.find("\x1b[?1049l") != std::string::npos;
  }));
  const std::size_t underline = sent.find("\x1b[4 q");
  ASSERT_NE(underline, std::string::npos) << testing::PrintToString(sent);
  const std::size_t reset = sent.rfind("\x1b[0 q");
  ASSERT_NE(reset, std::string::npos) << testing::PrintToString(sent);
  EXPECT_GT(reset, underline);
  for (const char* shape : {"\x1b[1 q", "\x1b[2 q", "\x1b[3 q", "\x1b[4 q", "\x1b[5 q", "\x1b[6 q"})
    EXPECT_EQ(sent.find(shape, reset), std::string::npos) << "a shape after the reset: " << shape;
}

// A document reports itself by its own name, as commands do.
TEST(ViewerTerminal, ErrorLinesCarryTheProgramsName) {
  Tmux tmux;
  const std::string doc = buildDocument(tmux.directory(), "notes", numberedText(3, 60), {});
  ASSERT_TRUE(tmux.start({"sh", "-c",
                          "TERM=no-such-terminal ./notes 2> err.txt; echo \"status=$?\"; "
                          "TERM=no-such-terminal \"$0\" view notes 2> err2.txt; echo \"view=$?\"",
                          binaryPath("selfdoc")}));
  ASSERT_TRUE(tmux.waitForText("status=1"));
  ASSERT_TRUE(tmux.waitForText("view=1"));
  EXPECT_EQ(readFile(tmux.directory() + "/err.txt"), "notes: unknown terminal type \"no-such-terminal\"\n");
  // selfdoc view reports as the tool.
  EXPECT_EQ(readFile(tmux.directory() + "/err2.txt"), "selfdoc: unknown terminal type \"no-such-terminal\"\n");
}

// 80 x 24: the text rows and the title keep their places; row 24 of the
// terminal shows the last text row while the key help would stand below
// it, and the message bar while it holds a message or a prompt.
class ViewerShortTerminal : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& options) {
    std::vector<std::string> all = {"--title", "Short Test", "--background", "SHORT"};
    all.insert(all.end(), options.begin(), options.end());
    const std::string doc = buildDocument(tmux_.directory(), "doc", numberedText(3, 60), all);
    ASSERT_TRUE(tmux_.start({doc}));
  }
  std::string row(int r) {
    const TmuxRows rows = tmux_.capture();
    return rows.size() >= static_cast<std::size_t>(r) ? rows[static_cast<std::size_t>(r - 1)] : std::string();
  }
  bool waitForRow24(const std::string& prefix) { return waitForRow(tmux_, 24, prefix); }
  std::string cursor() {
    return tmux_.command({"display-message", "-p", "-t", "main", "#{cursor_flag} #{cursor_x} #{cursor_y}"});
  }
  Tmux tmux_{terminal("tmux-256color", 24)};
};

TEST_F(ViewerShortTerminal, PagerShowsEveryTextRowAndEveryMessage) {
  start({"--start-in-pager"});
  ASSERT_TRUE(tmux_.waitForText("Page  1 of 3"));
  ASSERT_TRUE(waitForRow24("Page 1 line 23"));
  EXPECT_EQ(tmux_.capture().size(), 24u);
  EXPECT_EQ(row(1), padded(" Short Test" + std::string(51, ' ') + "Page  1 of 3"));
  EXPECT_EQ(row(2), padded("Page 1 line 1"));
  // A message takes row 24 and gives it back.
  tmux_.sendKeys({"F3"});
  ASSERT_TRUE(tmux_.waitForText("Text to Search For:"));
  tmux_.sendLiteral("no such words");
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(waitForRow24(" Search found no match.  Press Return."));
  EXPECT_EQ(row(23), padded("Page 1 line 22"));
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(waitForRow24("Page 1 line 23"));
  // A match: the hint to continue is news, so it shows.
  tmux_.sendKeys({"F3"});
  ASSERT_TRUE(tmux_.waitForText("Text to Search For:"));
  tmux_.sendLiteral("line 40      ");  // over the last search text, as long
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(waitForRow24(" SPACE BAR-Continue Search"));
  EXPECT_EQ(row(3), padded("Page 1 line 40"));
  tmux_.sendKeys({"Down"});
  ASSERT_TRUE(waitForRow(tmux_, 2, "Page 1 line 40"));
  // The hint went with the key: row 24 is text again (the page's end, a
  // separator line, is the row before).
  EXPECT_TRUE(waitForRow24("Page 2 line 1")) << testing::PrintToString(tmux_.capture());
}

TEST_F(ViewerShortTerminal, GoToPagePromptAndTheCursorInIt) {
  start({"--start-in-pager"});
  ASSERT_TRUE(tmux_.waitForText("Page  1 of 3"));
  tmux_.sendKeys({"F1"});
  ASSERT_TRUE(tmux_.waitForText("Enter Page Number:"));
  // The prompt box stands on rows 9-11 as on 25 rows; the field at row 10, column 37.
  EXPECT_NE(row(10).find("Enter Page Number:"), std::string::npos);
  EXPECT_TRUE(tmux_.waitFor([&](const TmuxRows&) { return cursor() == "1 36 9\n"; })) << cursor();
  EXPECT_EQ(row(24), padded("Page 1 line 23"));
  tmux_.sendLiteral("3");
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(tmux_.waitForText("Page  3 of 3"));
  EXPECT_TRUE(waitForRow(tmux_, 3, "Page 3 line 1"));
}

TEST_F(ViewerShortTerminal, MenuNoticeAndPrintDialog) {
  start({});
  ASSERT_TRUE(tmux_.waitForText("Enter Selection:"));
  EXPECT_NE(row(19).find("Enter Selection:"), std::string::npos);
  EXPECT_NE(row(16).find("4) - Exit Program"), std::string::npos);
  EXPECT_TRUE(tmux_.waitFor([&](const TmuxRows&) { return cursor() == "1 45 18\n"; })) << cursor();
  // The print dialog's fields, then its last prompt on the message bar.
  tmux_.sendKeys({"2"});
  ASSERT_TRUE(tmux_.waitForText("Device or File Name:"));
  tmux_.sendKeys({"Enter", "Enter", "Enter", "Enter", "Enter"});
  ASSERT_TRUE(waitForRow24(" Press a key to continue,  Esc to Quit"));
  EXPECT_TRUE(tmux_.waitFor([&](const TmuxRows&) { return cursor() == "1 39 23\n"; })) << cursor();
  tmux_.sendKeys({"Escape"});
  ASSERT_TRUE(tmux_.waitForText("Enter Selection:"));
  EXPECT_TRUE(tmux_.waitForNoText("Press a key to continue"));
  tmux_.sendKeys({"4"});
  ASSERT_TRUE(tmux_.waitForExit());
  EXPECT_EQ(tmux_.exitStatus(), 0);
}

TEST_F(ViewerShortTerminal, NoticeOfADisabledChoice) {
  start({"--no-print"});
  ASSERT_TRUE(tmux_.waitForText("Enter Selection:"));
  tmux_.sendKeys({"2"});
  ASSERT_TRUE(tmux_.waitForText("This feature has been disabled.  Press Return"));
  EXPECT_NE(row(23).find("This feature has been disabled.  Press Return"), std::string::npos);
  EXPECT_NE(row(24).find("\u2514"), std::string::npos);  // the box's lower frame, row 24
}

TEST_F(ViewerShortTerminal, GrowingToTwentyFiveRowsBringsTheKeyHelpBack) {
  start({"--start-in-pager"});
  ASSERT_TRUE(waitForRow24("Page 1 line 23"));
  tmux_.resize(80, 25);
  EXPECT_TRUE(tmux_.waitFor([](const TmuxRows& rows) {
    return rows.size() == 25 && rows[23].rfind("Page 1 line 23", 0) == 0 && rows[24].find("F1-Page#") == 2;
  })) << testing::PrintToString(tmux_.capture());
  tmux_.resize(80, 23);
  EXPECT_TRUE(tmux_.waitForText("Please make the terminal at least 80 x 25 (it is 80 x 23 now)."));
  tmux_.resize(80, 24);
  EXPECT_TRUE(tmux_.waitFor([](const TmuxRows& rows) {
    return rows.size() == 24 && rows[0].find("Page  1 of 3") == 62 && rows[23].rfind("Page 1 line 23", 0) == 0;
  })) << testing::PrintToString(tmux_.capture());
}

}  // namespace
}  // namespace selfdoc::e2e
