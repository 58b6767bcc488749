#include "console/host_display.h"

#include <gtest/gtest.h>

namespace selfdoc {
namespace {

TEST(HostDisplay, AdapterClassFromTerminalAndEnvironment) {
  struct Case {
    bool colours;
    const char* noColor;
    const char* adapter;
    int16_t expected;
  };
  const Case cases[] = {
      {true, nullptr, nullptr, 7},
      {false, nullptr, nullptr, 1},
      {true, "1", nullptr, 1},
      {true, "", nullptr, 7},  // NO_COLOR only counts when not empty
      {true, nullptr, "2", 2},
      {false, nullptr, "11", 11},
      {true, "1", "9", 9},     // an explicit class wins
      {true, nullptr, "0", 7},
      {true, nullptr, "12", 7},
      {true, nullptr, "7x", 7},
      {true, nullptr, "", 7},
      {true, nullptr, "-3", 7},
      {true, nullptr, "0003", 3},
      {true, nullptr, "99999999999999999999", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colours << " " << (c.noColor ? c.noColor : "unset") << " "
                                    << (c.adapter ? c.adapter : "unset"));
    EXPECT_EQ(adapterClassFor(c.colours, c.noColor, c.adapter), c.expected);
  }
}

TEST(HostDisplay, MonochromeBufferClasses) {
  for (int16_t c = 1; c <= 11; ++c)
    EXPECT_EQ(monochromeBuffer(c), c == 1 || c == 2 || c == 4 || c == 6) << c;
}

TEST(HostDisplay, CursorLookFromShapeAndPosition) {
  struct Case {
    uint16_t shape, position;
    CursorLook look;
  };
  const Case cases[] = {
      {0x0607, 0x0000, CursorLook::underline},  // colour overwrite cursor
      {0x0007, 0x0000, CursorLook::block},      // colour insert cursor
      {0x0B0C, 0x0000, CursorLook::underline},  // monochrome overwrite cursor
      {0x050C, 0x0000, CursorLook::block},      // monochrome insert cursor
      {0x0507, 0x0000, CursorLook::underline},  // three lines
      {0x0407, 0x0000, CursorLook::block},      // four lines
      {0x0701, 0x0000, CursorLook::block},      // start below end: split, shown whole
      {0x2607, 0x0000, CursorLook::hidden},
      {0x2000, 0x0000, CursorLook::hidden},
      {0x0607, 0x184F, CursorLook::underline},  // row 25, column 80
      {0x0607, 0x1900, CursorLook::hidden},     // row 26: parked off the screen
      {0x0607, 0x0050, CursorLook::hidden},     // column 81
  };
  for (const Case& c : cases) EXPECT_EQ(cursorLookFor(c.shape, c.position), c.look) << std::hex << c.shape << " " << c.position;
}

TEST(HostDisplay, RowsOnTerminalsOfEachHeight) {
  struct Case {
    int gridRow, terminalRows;
    bool barWanted;
    int row;
  };
  const Case cases[] = {
      {0, 25, false, 0},  {24, 25, false, 24}, {24, 25, true, 24},  // as it is, the bar always there
      {0, 31, true, 3},   {24, 31, false, 27},                       // centred
      {0, 24, false, 0},  {22, 24, true, 22},                        // rows 1-23 in their places
      {23, 24, false, 23}, {24, 24, false, -1},                      // the last text row, the bar spare
      {23, 24, true, -1},  {24, 24, true, 23},                       // the bar over it
      {0, 23, true, -1},  {24, 23, true, -1},                        // too small: nothing
      {25, 25, true, -1}, {-1, 25, true, -1},                        // no such row
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminalRowFor(c.gridRow, c.terminalRows, c.barWanted), c.row)
        << c.gridRow << " of " << c.terminalRows << (c.barWanted ? " bar" : "");
}

}  // namespace
}  // namespace selfdoc
