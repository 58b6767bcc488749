// console-demo in a real terminal (tmux): the glyphs and colours the
// terminal binding sends, the key codes it decodes, the cursor, sizes, and
// that the terminal comes back as it was however the program ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/code_page_437.h"
#include "console/terminal_ncurses.h"
#include "support/tmux.h"

namespace selfdoc {
namespace {

const std::string demo = binaryPath("console-demo");
constexpr const char* ready = "Press any key to see its code.";

// Screen 2 puts byte b at row 4 + b / 16, column 12 + 3 * (b % 16); screen 3
// puts attribute a as " XY " from row 4 + a / 16, column 8 + 4 * (a % 16).
// Rows and columns 1-based, as the demo draws them.
const TmuxCell& glyphCell(const std::vector<std::vector<TmuxCell>>& cells, int byte) {
  return cells.at(static_cast<size_t>(3 + byte / 16)).at(static_cast<size_t>(11 + 3 * (byte % 16)));
}
const TmuxCell& attributeCell(const std::vector<std::vector<TmuxCell>>& cells, int attribute) {
  return cells.at(static_cast<size_t>(3 + attribute / 16)).at(static_cast<size_t>(8 + 4 * (attribute % 16)));
}

std::string utf8(char32_t codePoint) {
  std::string out;
  appendUtf8(out, codePoint);
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long fileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

Tmux::Options options(const std::string& term, std::vector<std::string> environment = {}) {
  Tmux::Options o;
  o.term = term;
  o.environment = std::move(environment);
  return o;
}

bool startDemo(Tmux& tmux) { return tmux.start({demo}) && tmux.waitForText(ready); }

// Presses a key and waits for the demo to report it as key number `count`.
// Returns the code the demo printed, or a message when it printed none.
std::string pressAndRead(Tmux& tmux, const std::vector<std::string>& keys, int count, bool literal = false) {
  if (literal)
    tmux.sendLiteral(keys.front());
  else
    tmux.sendKeys(keys);
  const std::string prefix = "Key " + std::to_string(count) + ": ";
  std::string code = "(no key " + std::to_string(count) + ")";
  tmux.waitFor([&](const TmuxRows& rows) {
    size_t at = rows.size() >= 25 ? rows[24].find(prefix) : std::string::npos;
    if (at == std::string::npos) return false;
    code = rows[24].substr(at + prefix.size());
    while (!code.empty() && code.back() == ' ') code.pop_back();
    return true;
  });
  return code;
}

TEST(ConsoleDemo, ShowsEveryCodePage437Glyph) {
  Tmux tmux;
  ASSERT_TRUE(startDemo(tmux));
  tmux.sendKeys({"Tab"});
  ASSERT_TRUE(tmux.waitForText("screen 2 of 3"));
  auto cells = tmux.captureCells();
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(glyphCell(cells, byte).text, utf8(cp437ToUnicode(static_cast<uint8_t>(byte))));
  }
  // The ones a control code would have broken.
  EXPECT_EQ(glyphCell(cells, 0).text, " ");
  EXPECT_EQ(glyphCell(cells, 1).text, "\u263A");
  EXPECT_EQ(glyphCell(cells, 4).text, "\u2666");
  EXPECT_EQ(glyphCell(cells, 0x1B).text, "\u2190");
  EXPECT_EQ(glyphCell(cells, 0xCD).text, "\u2550");
}

TEST(ConsoleDemo, ShowsEveryAttributeInSixteenColours) {
  Tmux tmux;
  ASSERT_TRUE(startDemo(tmux));
  tmux.sendKeys({"BTab"});
  ASSERT_TRUE(tmux.waitForText("screen 3 of 3"));
  auto cells = tmux.captureCells();
  for (int attribute = 0; attribute < 256; ++attribute) {
    SCOPED_TRACE(attribute);
    const TmuxCell& cell = attributeCell(cells, attribute);
    const int foreground = attribute & 15;
    const int background = (attribute >> 4) & 7;
    EXPECT_EQ(cell.background, cursesColour(background));
    EXPECT_EQ(cell.blink, (attribute & 0x80) != 0);
    EXPECT_FALSE(cell.bold);
    if (foreground != background) {
      EXPECT_EQ(cell.foreground, cursesColour(foreground));
      EXPECT_EQ(cell.text, std::string(1, "0123456789ABCDEF"[attribute >> 4]));
    } else {
      EXPECT_EQ(cell.text, " ");  // dark on the same dark: nothing shows, as on a PC
    }
  }
  // PC blue is ANSI 4 (SGR 34), bright white SGR 97 on blue SGR 44.
  EXPECT_EQ(attributeCell(cells, 0x01).foreground, 4);
  EXPECT_EQ(attributeCell(cells, 0x1F).foreground, 15);
  EXPECT_EQ(attributeCell(cells, 0x1F).background, 4);
  EXPECT_NE(tmux.captureWithEscapes().find("\x1b[97m"), std::string::npos);
}

TEST(ConsoleDemo, EightColourTerminalsShowBrightColoursBold) {
  Tmux tmux(options("screen"));
  ASSERT_TRUE(startDemo(tmux));
  tmux.sendKeys({"BTab"});
  ASSERT_TRUE(tmux.waitForText("screen 3 of 3"));
  auto cells = tmux.captureCells();
  for (int attribute : {0x01, 0x09, 0x1F, 0x4E, 0x70, 0x8C, 0x2A}) {
    SCOPED_TRACE(attribute);
    const TmuxCell& cell = attributeCell(cells, attribute);
    EXPECT_EQ(cell.foreground, cursesColour(attribute & 7));
    EXPECT_EQ(cell.background, cursesColour((attribute >> 4) & 7));
    EXPECT_EQ(cell.bold, (attribute & 8) != 0);
    EXPECT_EQ(cell.blink, (attribute & 0x80) != 0);
  }
  // Light grey on black is the terminal's own pair there.
  const TmuxCell& plain = attributeCell(cells, 0x07);
  EXPECT_TRUE(plain.foreground == 7 || plain.foreground == -1);
  EXPECT_TRUE(plain.background == 0 || plain.background == -1);
}

TEST(ConsoleDemo, NoColorGivesTheMonochromeAdapterAndNoColours) {
  Tmux tmux(options("tmux-256color", {"NO_COLOR=1"}));
  ASSERT_TRUE(startDemo(tmux));
  EXPECT_TRUE(tmux.waitForText("Adapter class 1, monochrome buffer."));
  tmux.sendKeys({"BTab"});
  ASSERT_TRUE(tmux.waitForText("screen 3 of 3"));
  auto cells = tmux.captureCells();
  for (const auto& row : cells)
    for (const TmuxCell& cell : row) {
      EXPECT_EQ(cell.foreground, -1);
      EXPECT_EQ(cell.background, -1);
    }
  EXPECT_TRUE(attributeCell(cells, 0x70).reverse);
  EXPECT_TRUE(attributeCell(cells, 0x01).underline);
  EXPECT_TRUE(attributeCell(cells, 0x0F).bold);
  EXPECT_TRUE(attributeCell(cells, 0x87).blink);
  const TmuxCell& plain = attributeCell(cells, 0x07);
  EXPECT_FALSE(plain.reverse || plain.underline || plain.bold || plain.blink);
  EXPECT_EQ(attributeCell(cells, 0x00).text, " ");
}

TEST(ConsoleDemo, AdapterClassFollowsTheEnvironment) {
  struct Case {
    std::vector<std::string> environment;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "Adapter class 7, colour buffer."},
      {{"NO_COLOR="}, "Adapter class 7, colour buffer."},  // empty means unset
      {{"SELFDOC_ADAPTER=4"}, "Adapter class 4, monochrome buffer."},
      {{"SELFDOC_ADAPTER=3"}, "Adapter class 3, colour buffer."},
      {{"SELFDOC_ADAPTER=12"}, "Adapter class 7, colour buffer."},  // not a class: ignored
      {{"TERM=vt100"}, "Adapter class 1, monochrome buffer."},      // no colours
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Tmux tmux(options("tmux-256color", c.environment));
    ASSERT_TRUE(startDemo(tmux));
    EXPECT_TRUE(tmux.waitForText(c.expected));
  }
}

struct KeyCase {
  const char* key;  // a tmux key name, or literal text
  const char* code;  // of the last key it gives
  bool literal = false;
  int keys = 1;      // how many keys it gives
};

const KeyCase keyTable[] = {
    {"F1", "-59"}, {"F2", "-60"}, {"F3", "-61"}, {"F4", "-62"}, {"F5", "-63"},
    {"F6", "-64"}, {"F7", "-65"}, {"F8", "-66"}, {"F9", "-67"}, {"F10", "-68"},
    {"Up", "-72"}, {"Down", "-80"}, {"Left", "-75"}, {"Right", "-77"},
    {"PPage", "-73"}, {"NPage", "-81"}, {"Home", "-71"}, {"End", "-79"},
    {"IC", "-82"}, {"DC", "-83"}, {"BTab", "-15"}, {"C-Left", "-115"}, {"C-Right", "-116"},
    {"M-x", "120", false, 2},  // ESC x: Esc, then x
    {"Enter", "13"}, {"KPEnter", "13"}, {"BSpace", "8"},
    {"Escape", "27"}, {"Tab", "9"}, {"C-a", "1"}, {"a", "97"}, {"Space", "32"},
    {"\u00e9", "130", true}, {"\u263a", "1", true}, {"\u20ac", "", true},  // no code page 437 byte
    {"F11", "-133"}, {"S-F1", "-84"}, {"C-Up", "-141"},
};

class KeyTable : public testing::TestWithParam<const char*> {};

TEST_P(KeyTable, EachKeyArrivesAsItsPcCode) {
  Tmux tmux(options(GetParam()));
  ASSERT_TRUE(startDemo(tmux));
  int count = 0;
  for (const KeyCase& k : keyTable) {
    SCOPED_TRACE(k.key);
    if (k.code[0] == '\0') {
      // A character with no PC byte is no key: the next one is still number count + 1.
      tmux.sendLiteral(k.key);
      continue;
    }
    count += k.keys;
    EXPECT_EQ(pressAndRead(tmux, {k.key}, count, k.literal), k.code);
  }
  // Escape waits for the rest of a sequence only briefly: Esc then F1 in one
  // go are two keys, and two Escapes end the demo.
  EXPECT_EQ(pressAndRead(tmux, {"Escape", "F1"}, count + 2), "-59");
  tmux.sendKeys({"Escape", "Escape"});
  ASSERT_TRUE(tmux.waitForExit()) << testing::PrintToString(tmux.capture());
  EXPECT_EQ(tmux.exitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyTable, testing::Values("tmux-256color", "screen"));

TEST(ConsoleDemo, FieldEditorShowsItsCursorWhereTyping) {
  Tmux tmux;
  ASSERT_TRUE(startDemo(tmux));
  EXPECT_EQ(tmux.command({"display-message", "-p", "-t", "main", "#{cursor_flag}"}), "0\n");
  tmux.sendKeys({"e"});
  // The field is at row 12, column 10; tmux counts from 0.
  ASSERT_TRUE(tmux.waitFor([&](const TmuxRows&) {
    return tmux.command({"display-message", "-p", "-t", "main", "#{cursor_flag} #{cursor_x} #{cursor_y}"}) ==
           "1 9 11\n";
  }));
  tmux.sendLiteral("42");
  ASSERT_TRUE(tmux.waitFor([&](const TmuxRows&) {
    return tmux.command({"display-message", "-p", "-t", "main", "#{cursor_x} #{cursor_y}"}) == "11 11\n";
  }));
  tmux.sendKeys({"Home", "IC"});
  tmux.sendLiteral("7");
  tmux.sendKeys({"Enter"});
  EXPECT_TRUE(tmux.waitForText("Field ended by 13: \"742" + std::string(17, ' ') + "\", value 742."));
  // Back to the hidden cursor of before the field.
  EXPECT_TRUE(tmux.waitFor([&](const TmuxRows&) {
    return tmux.command({"display-message", "-p", "-t", "main", "#{cursor_flag}"}) == "0\n";
  }));
}

// The bytes the demo sends, as tmux receives them.
class PipedOutput {
 public:
  explicit PipedOutput(Tmux& tmux) : tmux_(tmux), path_(tmux.directory() + "/output") {
    tmux_.command({"pipe-pane", "-o", "-t", "main", "cat >> '" + path_ + "'"});
  }
  // Waits until the file holds `text` and has stopped growing.
  std::string waitFor(const std::string& text) {
    std::string content;
    tmux_.waitFor([&](const TmuxRows&) {
      content = readFile(path_);
      return content.find(text) != std::string::npos;
    });
    long before = -2;
    tmux_.waitFor([&](const TmuxRows&) {
      long now = fileSize(path_);
      bool still = now == before;
      before = now;
      return still;
    });
    return readFile(path_);
  }
  void clear() { std::ofstream(path_, std::ios::trunc); }

 private:
  Tmux& tmux_;
  std::string path_;
};

TEST(ConsoleDemo, SendsOnlyWhatChanged) {
  Tmux tmux;
  ASSERT_TRUE(startDemo(tmux));
  PipedOutput output(tmux);
  ASSERT_EQ(pressAndRead(tmux, {"a"}, 1), "97");
  std::string oneRow = output.waitFor("97");
  // "Press any key to see its code." became "Key 1: 97": a few cells of row 25.
  EXPECT_LT(oneRow.size(), 100u) << testing::PrintToString(oneRow);
  output.clear();
  ASSERT_EQ(pressAndRead(tmux, {"Tab"}, 2), "9");
  std::string newScreen = output.waitFor("\u263a");
  EXPECT_GT(newScreen.size(), 1000u);
  output.clear();
  ASSERT_EQ(pressAndRead(tmux, {"b"}, 3), "98");
  EXPECT_NE(output.waitFor("98").find('\a'), std::string::npos);  // the bell
}

TEST(ConsoleDemo, CursorShapesUseDecscusrWhereTheTerminalHasIt) {
  Tmux tmux;
  ASSERT_TRUE(startDemo(tmux));
  PipedOutput output(tmux);
  tmux.sendKeys({"e"});
  EXPECT_NE(output.waitFor("\x1b[4 q").find("\x1b[4 q"), std::string::npos);  // underline
  output.clear();
  tmux.sendKeys({"IC"});
  EXPECT_NE(output.waitFor("\x1b[2 q").find("\x1b[2 q"), std::string::npos);  // block in insert mode
  output.clear();
  tmux.sendKeys({"IC"});
  EXPECT_NE(output.waitFor("\x1b[4 q").find("\x1b[4 q"), std::string::npos);
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Field ended by 27"));
  output.clear();
  tmux.sendKeys({"q"});
  ASSERT_TRUE(tmux.waitForExit());
  // Given back in the terminal's own look: DECSCUSR 0. (Se is ESC [ 2 SP q
  // here, a steady block whatever the user had.)
  EXPECT_NE(output.waitFor("\x1b[0 q").find("\x1b[0 q"), std::string::npos);
}

TEST(ConsoleDemo, TerminalsWithoutCursorShapesGetNone) {
  Tmux tmux(options("screen"));
  ASSERT_TRUE(startDemo(tmux));
  PipedOutput output(tmux);
  tmux.sendKeys({"e", "IC"});
  tmux.sendLiteral("x");
  ASSERT_TRUE(tmux.waitForText("Field: x")) << testing::PrintToString(tmux.capture());
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("Field ended by 27"));
  tmux.sendKeys({"q"});
  ASSERT_TRUE(tmux.waitForExit());
  std::string sent = output.waitFor("");
  for (const char* shape : {"\x1b[0 q", "\x1b[2 q", "\x1b[4 q"}) EXPECT_EQ(sent.find(shape), std::string::npos);
}

TEST(ConsoleDemo, SmallTerminalAsksForMoreRoomAndLargeOneCentres) {
  Tmux tmux;
  ASSERT_TRUE(startDemo(tmux));
  tmux.resize(70, 20);
  EXPECT_TRUE(tmux.waitForText("Please make the terminal at least 80 x 25 (it is 70 x 20 now)."));
  tmux.resize(100, 31);
  // (31 - 25) / 2 = 3 rows and (100 - 80) / 2 = 10 columns of margin.
  EXPECT_TRUE(tmux.waitFor([](const TmuxRows& rows) {
    return rows.size() == 31 && rows[3].find(" selfdoc console demo") == 10 &&
           rows[27].find(" Press any key") == 10;
  })) << testing::PrintToString(tmux.capture());
  tmux.sendKeys({"F1"});
  EXPECT_TRUE(tmux.waitFor([](const TmuxRows& rows) { return rows[27].find(" Key 1: -59") == 10; }));
  // tmux holds back a second resize for a moment; the redraw comes with it.
  tmux.resize(80, 25);
  EXPECT_TRUE(tmux.waitFor([](const TmuxRows& rows) {
    return rows.size() == 25 && rows[0].find(" selfdoc console demo") == 0 && rows[24].find(" Key 1: -59") == 0;
  })) << testing::PrintToString(tmux.capture());
  EXPECT_EQ(pressAndRead(tmux, {"F2"}, 2), "-60");
}

TEST(ConsoleDemo, RefusesOutputOrInputThatIsNoTerminal) {
  Tmux tmux;
  ASSERT_TRUE(tmux.start({"sh", "-c",
                          "'" + demo + "' > out.txt 2> err1.txt; echo \"out=$?\"; setsid -w '" + demo +
                              "' < /dev/null 2> err2.txt; echo \"in=$?\"; TERM=no-such-terminal '" + demo +
                              "' 2> err3.txt; echo \"term=$?\"; TERM=dumb '" + demo + "' 2> err4.txt; echo \"dumb=$?\""}));
  ASSERT_TRUE(tmux.waitForText("dumb="));
  EXPECT_TRUE(tmux.waitForText("dumb=1"));
  EXPECT_TRUE(tmux.waitForText("out=1"));
  EXPECT_TRUE(tmux.waitForText("in=1"));
  EXPECT_TRUE(tmux.waitForText("term=1"));
  EXPECT_EQ(readFile(tmux.directory() + "/out.txt"), "");
  EXPECT_EQ(readFile(tmux.directory() + "/err1.txt"),
            "selfdoc: standard output is not a terminal; the viewer needs an 80 x 25 terminal\n");
  // Input from a file reads the keys from the terminal instead, as less
  // does; without a terminal of its own (setsid) there is none to read.
  EXPECT_EQ(readFile(tmux.directory() + "/err2.txt"),
            "selfdoc: standard input is not a terminal, and there is no terminal to read keys from "
            "(/dev/tty: No such device or address)\n");
  EXPECT_EQ(readFile(tmux.directory() + "/err3.txt"), "selfdoc: unknown terminal type \"no-such-terminal\"\n");
  EXPECT_EQ(readFile(tmux.directory() + "/err4.txt"),
            "selfdoc: the terminal type \"dumb\" cannot place the cursor; the viewer needs a full-screen terminal\n");
  EXPECT_EQ(tmux.command({"display-message", "-p", "-t", "main", "#{alternate_on}"}), "0\n");
}

TEST(ConsoleDemo, ContinuedAfterAStopRedrawsWhatOthersWrote) {
  Tmux tmux;
  ASSERT_TRUE(startDemo(tmux));
  // Something else writes on the terminal, as another program might while
  // the demo was stopped from outside.
  std::string tty = tmux.command({"display-message", "-p", "-t", "main", "#{pane_tty}"});
  tty.pop_back();
  {
    std::ofstream other(tty);
    other << "\x1b[5;5HSOMEONE ELSE WAS HERE";
  }
  ASSERT_TRUE(tmux.waitForText("SOMEONE ELSE WAS HERE"));
  ASSERT_EQ(kill(tmux.panePid(), SIGCONT), 0);
  EXPECT_TRUE(tmux.waitForNoText("SOMEONE ELSE WAS HERE"));
  auto rows = tmux.capture();
  EXPECT_NE(rows[4].find("Style 1"), std::string::npos);
}

// A shell with some text of its own, then the demo on top of it.
void startDemoFromShell(Tmux& tmux) {
  ASSERT_TRUE(tmux.startShell());
  ASSERT_TRUE(tmux.waitForText("$ "));
  tmux.sendLiteral("echo shell-text-before\r");
  ASSERT_TRUE(tmux.waitForText("shell-text-before"));
  tmux.sendLiteral("'" + demo + "'\r");
  ASSERT_TRUE(tmux.waitForText(ready));
}

// The shell shows a fresh prompt on its last line: it has the terminal
// again (whatever is typed before that may meet the program's modes).
bool waitForPrompt(Tmux& tmux) {
  return tmux.waitFor([](const TmuxRows& rows) {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      std::string text = *row;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (!text.empty()) return text == "$";
    }
    return false;
  });
}

// The shell's screen is back, the terminal echoes and waits for lines again,
// and the demo ended with `status`.
void expectShellBack(Tmux& tmux, const std::string& status) {
  EXPECT_TRUE(tmux.waitForNoText("selfdoc console demo"));
  EXPECT_TRUE(tmux.waitForText("shell-text-before"));
  EXPECT_EQ(tmux.command({"display-message", "-p", "-t", "main", "#{alternate_on}"}), "0\n");
  EXPECT_TRUE(waitForPrompt(tmux));
  tmux.sendLiteral("echo \"status=$?\"");
  // Echoed by the terminal before Enter: echo and line mode are back.
  EXPECT_TRUE(tmux.waitForText("$ echo \"status=$?\""));
  tmux.sendLiteral("\r");
  EXPECT_TRUE(tmux.waitForText("status=" + status));
}

TEST(ConsoleDemo, QuitGivesTheShellItsScreenBack) {
  Tmux tmux;
  startDemoFromShell(tmux);
  tmux.sendKeys({"q"});
  expectShellBack(tmux, "0");
}

class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, TerminalIsRestoredAndTheSignalEndsTheProgram) {
  Tmux tmux;
  startDemoFromShell(tmux);
  std::vector<int> children = childProcesses(tmux.panePid());
  ASSERT_EQ(children.size(), 1u);
  ASSERT_EQ(kill(children[0], GetParam()), 0);
  expectShellBack(tmux, std::to_string(128 + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
                                         SIGILL),
                         [](const testing::TestParamInfo<int>& param) { return std::string(sigabbrev_np(param.param)); });

TEST(ConsoleDemo, CtrlCEndsTheProgramLikeAnInterrupt) {
  Tmux tmux;
  startDemoFromShell(tmux);
  tmux.sendKeys({"C-c"});
  expectShellBack(tmux, "130");
}

TEST(ConsoleDemo, CtrlZGivesTheTerminalBackAndFgRedrawsEverything) {
  Tmux tmux;
  startDemoFromShell(tmux);
  tmux.sendKeys({"Tab"});
  ASSERT_TRUE(tmux.waitForText("screen 2 of 3"));
  tmux.sendKeys({"C-z"});
  EXPECT_TRUE(tmux.waitForNoText("selfdoc console demo"));
  EXPECT_TRUE(tmux.waitForText("shell-text-before"));
  EXPECT_TRUE(waitForPrompt(tmux));
  tmux.sendLiteral("echo typed-while-stopped");
  EXPECT_TRUE(tmux.waitForText("$ echo typed-while-stopped"));
  tmux.sendLiteral("\r");
  tmux.sendLiteral("fg\r");
  ASSERT_TRUE(tmux.waitForText("screen 2 of 3"));
  auto cells = tmux.captureCells();
  EXPECT_EQ(glyphCell(cells, 4).text, "\u2666");
  EXPECT_EQ(pressAndRead(tmux, {"F2"}, 2), "-60");
  tmux.sendKeys({"q"});
  expectShellBack(tmux, "0");
}

}  // namespace
}  // namespace selfdoc
