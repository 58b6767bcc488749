/*
 * Checks the pure mapping from PC attributes to terminal styles, then how a Terminal behaves when
 * no session runs. The style tests feed attribute bytes through styleFor in each ColourMode and
 * compare with hand-written results. The Terminal tests point standard output at a pipe or
 * /dev/null so that start() must refuse, and put the real descriptor back before checking
 * anything, so no real terminal is needed.
 */
#include "console/terminal_ncurses.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace selfdoc {
namespace {

TEST(TerminalStyle, PcColoursSwapRedAndBlue) {
  // Bits 1 and 3 stay, bits 0 and 2 trade places: 1 becomes 4, and 12 (8 + 4) becomes 8 + 1 = 9.
  const int16_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(cursesColour(pc), expected[pc]) << pc;
}

struct StyleCase {
  uint8_t attribute;
  CellStyle style;
};

// Reverse and underline keep their default of false, so the whole-struct comparison also fails if
// a colour mode sets either.
CellStyle colours(int16_t foreground, int16_t background) {
  CellStyle s;
  s.foreground = foreground;
  s.background = background;
  return s;
}

CellStyle with(CellStyle s, bool bold, bool blink = false, bool invisible = false) {
  s.bold = bold;
  s.blink = blink;
  s.invisible = invisible;
  return s;
}

TEST(TerminalStyle, SixteenColoursUseTheBrightColoursThemselves) {
  // The high nibble gives blink (bit 7) and three background bits, the low nibble the foreground.
  // 0x4E has background 4, curses 1, and foreground 14, curses 11. 0xFF stays visible because its
  // background is 7, not 15.
  const StyleCase cases[] = {
      {0x07, colours(7, 0)},
      {0x1F, colours(15, 4)},
      {0x70, colours(0, 7)},
      {0x4E, colours(11, 1)},
      {0x8C, with(colours(9, 0), false, true)},
      {0x08, colours(8, 0)},                       // dark grey on black shows
      {0x77, with(colours(7, 7), false, false, true)},  // grey on grey does not
      {0x00, with(colours(0, 0), false, false, true)},
      {0xFF, with(colours(15, 7), false, true)},
  };
  for (const StyleCase& c : cases) EXPECT_EQ(styleFor(c.attribute, ColourMode::sixteenColours), c.style) << int(c.attribute);
}

TEST(TerminalStyle, EightColoursShowBrightForegroundsBold) {
  // The bright bit moves from the colour number into bold: in 0x9E foreground 14 maps to 11, shown
  // as 3 with bold. 0x08 shows that equal reduced colours alone must not make a cell invisible.
  const StyleCase cases[] = {
      {0x07, colours(7, 0)},
      {0x1F, with(colours(7, 4), true)},
      {0x08, with(colours(0, 0), true)},  // visible: bold black is dark grey
      {0x9E, with(colours(3, 4), true, true)},
  };
  for (const StyleCase& c : cases) EXPECT_EQ(styleFor(c.attribute, ColourMode::eightColours), c.style) << int(c.attribute);
}

TEST(TerminalStyle, MonochromeShowsAttributesAsAMonochromeDisplayWould) {
  struct Mono {
    uint8_t attribute;
    bool bold, blink, reverse, underline, invisible;
  };
  const Mono cases[] = {
      {0x07, false, false, false, false, false},
      {0x0F, true, false, false, false, false},
      {0x70, false, false, true, false, false},
      {0x78, true, false, true, false, false},
      {0xF0, false, true, true, false, false},
      {0x01, false, false, false, true, false},
      {0x09, true, false, false, true, false},
      {0x00, false, false, false, false, true},
      {0x87, false, true, false, false, false},
      {0x1F, true, false, false, false, false},  // a colour attribute: lit text on dark
      {0x30, false, false, true, false, false},  // dark on any lit background: reverse
  };
  for (const Mono& c : cases) {
    // The fields are compared one by one, so the trace is what tells which attribute failed.
    SCOPED_TRACE(int(c.attribute));
    CellStyle s = styleFor(c.attribute, ColourMode::monochrome);
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.blink, c.blink);
    EXPECT_EQ(s.reverse, c.reverse);
    EXPECT_EQ(s.underline, c.underline);
    EXPECT_EQ(s.invisible, c.invisible);
    // The terminal's own colours.
    EXPECT_EQ(s.foreground, 7);
    EXPECT_EQ(s.background, 0);
  }
}

TEST(Terminal, BeforeStartTheDisplayIsMemoryAndThereAreNoKeys) {
  Terminal terminal;
  EXPECT_FALSE(terminal.running());
  terminal.display().setCell(cellIndex(3, 4), ScreenCell{0x04, 0x1F});
  EXPECT_EQ(terminal.display().cell(cellIndex(3, 4)), (ScreenCell{0x04, 0x1F}));
  terminal.display().flush();
  // A poll reports 0 for no key, while a wait answers Esc (27) instead of blocking, so a loop
  // waiting for a key can finish.
  EXPECT_EQ(terminal.keys().readKey(), 0);
  EXPECT_EQ(terminal.keys().nextKey(), 27);
  terminal.end();  // nothing to end: harmless
}

TEST(Terminal, StartRefusesOutputThatIsNoTerminal) {
  // Standard output is a pipe for the length of the call.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(fds[1], STDOUT_FILENO), STDOUT_FILENO);
  Terminal terminal;
  std::string error;
  bool started = terminal.start(error);
  // Restored before the expectations, so that their failure messages reach the real output. This
  // also drops one of the pipe's two write ends; the read below sees end of file only once both
  // are closed.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(fds[1]);
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), 0) << "nothing was written to the pipe";
  close(fds[0]);
  EXPECT_FALSE(started);
  EXPECT_FALSE(terminal.running());
  EXPECT_EQ(error, "selfdoc: standard output is not a terminal; the viewer needs an 80 x 25 terminal");
}

TEST(Terminal, MessagesNameTheProgramAsTheUserRanIt) {
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  const int nothing = open("/dev/null", O_WRONLY);
  ASSERT_GE(nothing, 0);
  const std::string tail = ": standard output is not a terminal; the viewer needs an 80 x 25 terminal";
  const struct {
    const char* invokedAs;
    const char* name;
  } cases[] = {{"/home/me/docs/notes", "notes"}, {"./notes", "notes"}, {"notes", "notes"}, {"", "selfdoc"}};
  // One object serves all cases, so the empty name, coming last, must bring back "selfdoc" rather
  // than keep "notes".
  Terminal terminal;
  for (const auto& c : cases) {
    terminal.setProgramName(c.invokedAs);
    std::string error;
    dup2(nothing, STDOUT_FILENO);
    const bool started = terminal.start(error);
    dup2(saved, STDOUT_FILENO);
    EXPECT_FALSE(started);
    EXPECT_EQ(error, c.name + tail) << c.invokedAs;
  }
  close(nothing);
  close(saved);
}

}  // namespace
}  // namespace selfdoc
