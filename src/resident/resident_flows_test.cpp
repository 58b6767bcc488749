/*
 * Drives the three flows through a console and checks what the user would see and what the machine
 * is left with. The menu tests use a plain cell display with scripted keys; the Flows fixture puts
 * the console on a simulated PC, so hot keys, vectors and resident memory can be checked as well.
 * Install tests begin with beginActivation, which saves a known screen and cursor and then
 * overwrites them, and afterwards compare the screen with that saved state. Removal tests run the
 * flow inside a pop-up callback, started by pressing the hot key and ticking the PC.
 */
#include "resident/resident_flows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "support/scripted_keys.h"
#include "support/simulated_pc.h"

namespace selfdoc {
namespace {

// The order ties names to menu choices: choice n is entry n - 1, so tests that install Ctrl+Alt-V
// pass hotKeyNames[1].
const std::array<std::string_view, 4> hotKeyNames = {"Ctrl+Alt-D", "Ctrl+Alt-V", "Ctrl+Alt-Tab",
                                                     "Ctrl+Alt-BackSpace"};

std::string rowText(const Display& display, int row) {
  std::string text;
  for (int column = 1; column <= screenColumns; ++column) {
    text += static_cast<char>(display.cell(cellIndex(row, column)).character);
  }
  return text;
}

// Row and column count from 1 as in the console calls, hence the column - 1 for substr. A length
// running past the right edge is cut short.
std::string at(const Display& display, int row, int column, std::size_t length) {
  return rowText(display, row).substr(static_cast<std::size_t>(column - 1), length);
}

// The install flow's DOS side: the document's file number closed, the
// critical-error handler given back, standard output kept for the test.
class InstallServices : public DosServices {
 public:
  // The flows open nothing, so both opens just record a failure; only close, standard output and
  // the handler restore keep evidence for the tests.
  void openBinary(std::string_view, int16_t) override { recordError(errorOpenFailed); }
  void openForOutput(std::string_view, int16_t) override { recordError(errorOpenFailed); }
  int32_t fileLength(int16_t) override { return -1; }
  void seek(int16_t, int32_t) override {}
  uint16_t read(int16_t, uint8_t*, uint16_t) override { return 0; }
  void write(int16_t, const uint8_t*, uint16_t) override {}
  void close(int16_t number) override { closed.push_back(number); }
  void writeStandardOutput(std::string_view text) override { output += text; }
  std::string programPath() override { return {}; }
  std::string currentDirectory() override { return {}; }
  std::string commandTail() override { return {}; }
  void restoreCriticalErrorHandler() override { ++handlerRestores; }

  // A list rather than a flag, so a second close or a wrong file number fails the comparison.
  std::vector<int16_t> closed;
  std::string output;
  int handlerRestores = 0;
};

TEST(HotKeyMenu, DrawsTheFourHotKeysAndWaitsAtTheSelection) {
  CellDisplay display;
  ScriptedKeys keys{'1'};
  Console console(display, keys);
  // Hidden first, so the shape check at the end can pass only if the menu shows the cursor itself.
  hideCursor(console);
  EXPECT_EQ(hotKeyMenu(console, hotKeyNames), 1);
  EXPECT_EQ(at(display, 7, 33, 12), "TSR Hot Keys");
  EXPECT_EQ(at(display, 10, 28, 15), "1) - Ctrl+Alt-D");
  EXPECT_EQ(at(display, 12, 28, 15), "2) - Ctrl+Alt-V");
  EXPECT_EQ(at(display, 14, 28, 17), "3) - Ctrl+Alt-Tab");
  EXPECT_EQ(at(display, 16, 28, 23), "4) - Ctrl+Alt-BackSpace");
  EXPECT_EQ(at(display, 19, 29, 16), "Enter Selection:");
  EXPECT_EQ(display.cell(cellIndex(7, 33)).attribute, panelAttribute);
  // The position packs a zero-based row in the high byte and a zero-based column in the low byte,
  // so row 19, column 46 becomes 18 and 45.
  EXPECT_EQ(display.cursorPosition(), (18 << 8) | 45) << "row 19, column 46";
  EXPECT_EQ(display.cursorShape() & 0x2000, 0) << "the cursor shows";
}

TEST(HotKeyMenu, TakesDigitsAndFunctionKeysAndIgnoresTheRest) {
  struct Case {
    std::vector<KeyCode> keys;
    int16_t choice;
  };
  const Case cases[] = {
      {{'2'}, 2},
      {{'4'}, 4},
      {{keyF1}, 1},
      {{keyF4}, 4},
      {{'5', keyEnter, -63 /* F5 */, '0', 'a', keyF3}, 3},
      {{keyEscape}, 0},
  };
  for (const Case& c : cases) {
    CellDisplay display;
    ScriptedKeys keys(c.keys);
    Console console(display, keys);
    EXPECT_EQ(hotKeyMenu(console, hotKeyNames), c.choice);
    // Ignored keys must be read and dropped, not left waiting: in the mixed case five keys go by
    // before F3 ends the loop.
    EXPECT_EQ(keys.remaining(), 0u);
    EXPECT_FALSE(keys.exhausted());
  }
}

// A resident-capable copy on the simulated PC, its screen the machine's text
// buffer and its keyboard the BIOS through the vectors.
class Flows : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(pc.faults().empty()) << pc.faultReport(); }

  // The foreground's screen, saved as an activation saves it, then drawn
  // over as the viewer would.
  void beginActivation() {
    // Each row gets its own number, so a restore that shifts or swaps rows cannot match.
    for (int row = 1; row <= screenRows; ++row) {
      printRow(console, "C:\\> the screen before " + std::to_string(row), static_cast<int16_t>(row), 0x1E);
    }
    // Moved away from the corner before it is saved; the later move to 1, 1 makes a forgotten
    // cursor restore visible.
    locateCursor(console, 12, 7);
    cursor = saveCursor(console);
    saveScreen(console, 1, 1, screenRows, screenColumns, snapshot, activePage);
    before = screenText();
    clearWindow(console, 1, 1, 25, 80, 0x70);
    locateCursor(console, 1, 1);
  }
  std::vector<ScreenCell> screenText() {
    std::vector<ScreenCell> cells;
    for (int i = 0; i < screenCellCount; ++i) cells.push_back(pc.textBuffer().cell(i));
    return cells;
  }

  // Must stay ahead of copy and console, which are built on it; members are constructed in
  // declaration order and destroyed in reverse.
  SimulatedPc pc;
  SimulatedCopy copy{pc};
  Console console{pc.textBuffer(), pc.keys()};
  InstallServices dos;
  ScreenSnapshot snapshot;
  CursorState cursor = 0;
  std::vector<ScreenCell> before;
  int16_t residentFlag = 0;
};

TEST_F(Flows, InstallPutsTheScreenBackSaysSoAndStaysResident) {
  beginActivation();
  const InstallRequest request{hotKeyCtrlAltV, hotKeyNames[1], simulatedBanner};
  EXPECT_EQ(installFlow(copy.host(), console, dos, ActivationScreen{snapshot, cursor}, request, residentFlag),
            InstallOutcome::wentResident);
  EXPECT_EQ(screenText(), before) << "the screen from before the program drew anything";
  EXPECT_EQ(pc.textBuffer().cursorPosition(), (11 << 8) | 6);
  EXPECT_EQ(dos.closed, std::vector<int16_t>{documentFileNumber});
  EXPECT_EQ(dos.handlerRestores, 1);
  EXPECT_EQ(dos.output, "TSR Installed.  Press <Ctrl+Alt-V> to view document.\r\n");
  EXPECT_EQ(residentFlag, -1);
  EXPECT_TRUE(pc.resident(copy.program().psp()));

  // The return value alone does not show a working install, so the hot key is pressed and must
  // bring up exactly one pop-up.
  pc.pressHotKey(hotKeyCtrlAltV);
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 1u);
}

TEST_F(Flows, FromTheHotKeyMenu) {
  beginActivation();
  // Queued as a scan code: 0x3D is 61, which the menu sees as -61 and turns into 61 - 58 = 3. The
  // request below therefore takes the third name, at index 2.
  pc.queueKeystroke(0x3D);  // F3
  const int16_t choice = hotKeyMenu(console, hotKeyNames);
  ASSERT_EQ(choice, 3);
  const InstallRequest request{hotKeyCtrlAltTab, hotKeyNames[2], simulatedBanner};
  EXPECT_EQ(installFlow(copy.host(), console, dos, ActivationScreen{snapshot, cursor}, request, residentFlag),
            InstallOutcome::wentResident);
  EXPECT_EQ(screenText(), before);
  EXPECT_EQ(dos.output, "TSR Installed.  Press <Ctrl+Alt-Tab> to view document.\r\n");
}

// A host that refuses for a reason of its own has its line written instead
// of the already-installed one; the program ends as for a second copy.
TEST_F(Flows, AHostsOwnRefusalIsTheLineWritten) {
  class Refusing final : public ResidentHost {
   public:
    // Outside the shared codes 0, 111 and 112, so installFlow must treat any code but installDone
    // as a refusal and hand it unchanged to refusalText.
    int16_t installResident(HotKey, std::string_view) override { return 113; }
    uint16_t findResidentCopy(std::string_view) override { return 0; }
    void stayResident(std::string_view) override { ADD_FAILURE() << "a refused install stayed resident"; }
    int16_t removeResident() override { return residentNotRemoved; }
    void popDown() override {}
    std::string_view refusalText(int16_t code) const override {
      return code == 113 ? "Resident mode needs a tmux session." : ResidentHost::refusalText(code);
    }
  } host;
  beginActivation();
  const InstallRequest request{hotKeyCtrlAltV, hotKeyNames[1], simulatedBanner};
  EXPECT_EQ(installFlow(host, console, dos, ActivationScreen{snapshot, cursor}, request, residentFlag),
            InstallOutcome::alreadyResident);
  EXPECT_EQ(screenText(), before);
  EXPECT_EQ(dos.output, "Resident mode needs a tmux session.\r\n");
  EXPECT_EQ(residentFlag, 0);
}

TEST_F(Flows, ASecondCopyTellsTheUserAndDoesNotStayResident) {
  // The first copy holds a different hot key from the one requested below, so the refusal does not
  // depend on the two keys being equal.
  ASSERT_EQ(copy.install(hotKeyCtrlAltD), installDone);
  // Read after the first install, so the later comparison shows that the refused copy left the
  // keyboard vector with the first one.
  const auto vector09 = pc.vector(0x09);
  SimulatedCopy second(pc);
  beginActivation();
  const InstallRequest request{hotKeyCtrlAltV, hotKeyNames[1], simulatedBanner};
  EXPECT_EQ(installFlow(second.host(), console, dos, ActivationScreen{snapshot, cursor}, request, residentFlag),
            InstallOutcome::alreadyResident);
  EXPECT_EQ(screenText(), before);
  EXPECT_EQ(dos.output, "TSR already installed.\r\n");
  EXPECT_EQ(residentFlag, 0);
  EXPECT_FALSE(pc.resident(second.program().psp()));
  EXPECT_EQ(pc.vector(0x09), vector09);
  second.program().exit(0);  // the viewer ends the program with code 0
  EXPECT_EQ(pc.exitCode(second.program().psp()), 0);
  EXPECT_TRUE(pc.blocksOwnedBy(second.program().psp()).empty());
}

TEST_F(Flows, RemovalFromAPopUpSaysSoAndWaitsForAKey) {
  ASSERT_EQ(copy.install(hotKeyCtrlAltD), installDone);
  pc.load();
  // Starts as the opposite of the expected result, so the test fails if the pop-up never runs the
  // callback.
  RemovalOutcome outcome = RemovalOutcome::refused;
  copy.setActivation([&](SimulatedCopy& self) {
    // Queued before the flow starts, because removalFlow blocks in waitKey and nothing else would
    // supply a key while the callback runs.
    pc.queueKeystroke(scanEnter);
    outcome = removalFlow(self.host(), console);
    EXPECT_EQ(at(pc.textBuffer(), 25, 2, 34), "TSR Removed.  Press Return to Exit");
    EXPECT_EQ(pc.textBuffer().cursorPosition(), (24 << 8) | 44);
  });
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  EXPECT_EQ(outcome, RemovalOutcome::removed);
  EXPECT_TRUE(pc.queueEmpty()) << "the key was read";
  EXPECT_FALSE(isAttached(copy.kernel()));
}

TEST_F(Flows, RemovalRefusedSaysRebootAndTheCopyStays) {
  ASSERT_EQ(copy.install(hotKeyCtrlAltD), installDone);
  // Loaded after the copy, this program takes over vector 09h, so the vector no longer holds the
  // copy's own handler and the removal is refused.
  pc.loadHookingResident({0x09});
  pc.load();
  RemovalOutcome outcome = RemovalOutcome::removed;
  copy.setActivation([&](SimulatedCopy& self) {
    // The hot key is pressed twice in this test. The pop-up is already counted when the callback
    // runs, so the first one sees 1 and tries the removal, while the second sees 2 and leaves at
    // once.
    if (self.popUps().size() != 1) return;
    pc.queueKeystroke(scanEnter);
    outcome = removalFlow(self.host(), console);
    EXPECT_EQ(at(pc.textBuffer(), 25, 2, 33), "Unable to remove TSR.  Reboot Now");
    EXPECT_EQ(pc.textBuffer().cursorPosition(), (24 << 8) | 39);
  });
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  EXPECT_EQ(outcome, RemovalOutcome::refused);
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 2u) << "the hot key still pops the copy up";
}

}  // namespace
}  // namespace selfdoc
