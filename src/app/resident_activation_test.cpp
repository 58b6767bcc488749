// The viewer as a resident copy on the simulated PC: the program's console
// is the machine's text buffer and its BIOS keyboard, its document a real
// file in a temporary folder, its resident host the DOS one over the
// machine. Each test is a short script of what the user types and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/pager.h"
#include "app/resident_mode.h"
#include "app/start_up.h"
#include "app/viewer_test_rig.h"
#include "resident/kernel.h"
#include "support/scripted_keys.h"
#include "support/simulated_pc.h"

namespace selfdoc {
namespace {

// Scan codes for this file's scripts; the others used below, such as scanEscape and scanA, come
// from the headers. The fixed uint8_t type lets them stand in the braces of a std::vector<uint8_t>
// without narrowing.
enum : uint8_t {
  scanTwo = 0x03,
  scanThree = 0x04,
  scanFive = 0x06,
  scanF = 0x21,
  scanB = 0x30,
  scanF3 = 0x3D,
  scanF5 = 0x3F,
  scanF10 = 0x44,
  scanDown = 0x50,
  scanPageDown = 0x51,
};

// In the form INT 16h returns it: scan code 0x1E in the high byte, ASCII 0x61 in the low byte.
constexpr uint16_t foregroundKey = 0x1E61;  // the 'a' the interrupted program reads

// Copies the display by value, so a later change of the text buffer leaves the photo as it was.
// The beep count comes along for tests that count beeps. Equality of two photos must not depend on
// it: the test with the vanished document expects two more beeps and still an equal photo.
ScreenShot photo(const TextBufferDisplay& display) {
  ScreenShot shot;
  for (int i = 0; i < screenCellCount; ++i) shot.cells[static_cast<std::size_t>(i)] = display.cell(i);
  shot.cursorPosition = display.cursorPosition();
  shot.cursorShape = display.cursorShape();
  shot.beeps = display.beeps();
  return shot;
}

// The BIOS keyboard, photographing the text buffer whenever the viewer
// waits for a key.
class PhotoKeys : public KeySource {
 public:
  // Keeps references only, so the keyboard and the display must outlive this object.
  PhotoKeys(KeySource& keys, const TextBufferDisplay& display) : keys_(keys), display_(display) {}
  // Reads through this call take no photo and so do not count in shots.
  KeyCode readKey() override { return keys_.readKey(); }
  KeyCode nextKey() override {
    // The photo comes before the key is fetched, so shots[k] is the screen that the key of index k
    // answers, and the size of shots is the number of keys awaited. Taken afterwards, it could
    // miss what a hot key does during the wait.
    shots.push_back(photo(display_));
    return keys_.nextKey();
  }
  std::vector<ScreenShot> shots;

 private:
  KeySource& keys_;
  const TextBufferDisplay& display_;
};

// The real file services; standard output is the machine's.
class PcDos : public HostDosServices {
 public:
  PcDos(SimulatedProgram& program, std::string path, std::string tail)
      : HostDosServices(std::move(path), std::move(tail)), program_(program) {}
  // Sends the text to the simulated machine, where the tests read it back through
  // pc.standardOutput().
  void writeStandardOutput(std::string_view text) override { program_.writeStandardOutput(text); }

 private:
  SimulatedProgram& program_;
};

// One copy of the viewer loaded on the machine, its resident side started
// as at program start. Its pop-ups enter the viewer through
// popUpResumePoint, counted on the way.
class PcViewer {
 public:
  // No session is passed to program, so it falls back on its own consoleSession. The machine's
  // keyboard is wrapped in keys before the console gets it, which is how the viewer's waits come
  // to be photographed.
  PcViewer(SimulatedPc& pc, const std::string& documentPath, std::string tail)
      : pc_(pc),
        copy_(pc),
        dos_(copy_.program(), documentPath, std::move(tail)),
        keys(pc.keys(), pc.textBuffer()),
        console_(pc.textBuffer(), keys),
        program(console_, dos_) {
    program.residentHost = &copy_.host();
    // The host keeps a pointer to this object, so it must stay at its address while pop-ups can
    // come; load() therefore builds it on the heap.
    copy_.host().setResumePoint(ResumePoint{&PcViewer::enter, this});
  }

  // startUp, and the end of the process as DOS makes it when the program
  // does not stay resident.
  int start() {
    const int code = startUp(program);
    // A process that stayed resident has already ended for DOS and must not exit a second time.
    // Otherwise the exit code is cut to a byte, while the caller still gets the whole int.
    if (!pc_.ended(psp())) copy_.program().exit(static_cast<uint8_t>(code));
    return code;
  }
  bool startedWell() const { return copy_.startedWell(); }
  uint16_t psp() { return copy_.program().psp(); }
  Kernel& kernel() { return copy_.kernel(); }

 private:
  // A static function because a ResumePoint carries a plain function and an untyped pointer, which
  // is turned back into the viewer here. depth_ is raised for the duration of the call and deepest
  // keeps its peak, so a pop-up within a pop-up would leave 2 there, whereas two in a row leave 1.
  static void enter(void* self) {
    auto& viewer = *static_cast<PcViewer*>(self);
    ++viewer.popUps;
    ++viewer.depth_;
    viewer.deepest = std::max(viewer.deepest, viewer.depth_);
    const ResumePoint entry = popUpResumePoint(viewer.program);
    entry.entry(entry.program);
    --viewer.depth_;
  }

  // Members are constructed in the order of declaration, and each needs earlier ones: dos_ the
  // loaded copy, console_ the keys, program both console_ and dos_. The sections alternate between
  // private and public to keep that order.
  SimulatedPc& pc_;
  SimulatedCopy copy_;
  PcDos dos_;

 public:
  PhotoKeys keys;

 private:
  Console console_;

 public:
  Program program;
  int popUps = 0;
  int deepest = 0;

 private:
  int depth_ = 0;
};

std::array<FarAddress, 256> allVectors(const SimulatedPc& pc) {
  std::array<FarAddress, 256> vectors{};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int v = 0; v < 256; ++v) vectors[static_cast<std::size_t>(v)] = pc.vector(static_cast<uint8_t>(v));
  return vectors;
}

// Built with the program's own makeBannerText, so the tests check where the banner appears in the
// output, not its wording.
std::string bannerLine() { return makeBannerText() + "\r\n"; }

class ResidentViewer : public ::testing::Test {
 protected:
  // path is built from dir, so dir must stay declared before it. The document is written anew for
  // each test, which may therefore delete it.
  ResidentViewer() : path(dir.file("guide.exe")) {
    writeFile(path, buildDocumentImage("MZ stub of the viewer", rigTrailer(60), numberedPages(5, 60)).bytes);
  }
  // Runs after the test body's local viewers are destroyed but while pc still exists, so faults
  // recorded by then are reported too.
  void TearDown() override { EXPECT_TRUE(pc.faults().empty()) << pc.faultReport(); }

  std::unique_ptr<PcViewer> load(std::string tail) {
    auto viewer = std::make_unique<PcViewer>(pc, path, std::move(tail));
    EXPECT_TRUE(viewer->startedWell());
    return viewer;
  }
  // A copy installed through TSR:1 (Ctrl+Alt-D), then a foreground program
  // with a screen of its own.
  std::unique_ptr<PcViewer> installed() {
    // The option chooses the hot key without a menu, so no keystrokes need to be queued before
    // start().
    auto viewer = load("TSR:1");
    EXPECT_EQ(viewer->start(), 0);
    EXPECT_TRUE(pc.resident(viewer->psp()));
    // Loaded after the install, so that it is the running program a pop-up interrupts. Tests that
    // end it must load another before they use foreground again.
    foreground = &pc.load();
    paintForeground();
    return viewer;
  }
  // Every cell different from its neighbours, the cursor somewhere odd.
  void paintForeground() {
    for (int i = 0; i < screenCellCount; ++i) {
      // Characters run from 33 to 122 and attributes from 1 to 250. Cell 90 has character 33 again
      // but attribute 91; the pair repeats only after 2250 cells, so a screen restored with its
      // cells shifted would not compare equal.
      const auto character = static_cast<uint8_t>(33 + i % 90);
      const auto attribute = static_cast<uint8_t>(1 + i % 250);
      pc.textBuffer().setCell(i, ScreenCell{character, attribute});
    }
    pc.textBuffer().setCursorPosition((11 << 8) | 6);
    pc.textBuffer().setCursorShape(0x0B0C);
  }
  // The hot key while the foreground waits in INT 16h; `keys` are typed in
  // the pop-up, then the 'a' for the foreground, which its wait returns.
  void popUpWhileWaiting(HotKey hotKey, const std::vector<uint8_t>& keys) {
    // Everything is queued first, since the events play out inside readKeyThroughBios. The tick
    // follows the hot key to give the resident side a timer interrupt in which to start the
    // pop-up.
    pc.queueHotKey(hotKey);
    pc.queueTicks(1);
    for (const uint8_t scanCode : keys) pc.queueKeystroke(scanCode);
    pc.queueKeystroke(scanA);
    // Also proves that the pop-up read exactly its own keys: if it read one too few, the
    // foreground would get the leftover instead of 'a'; if one too many, the pop-up would swallow
    // the 'a'.
    EXPECT_EQ(pc.readKeyThroughBios(), foregroundKey);
    EXPECT_TRUE(pc.queueEmpty());
  }

  TempDir dir;
  std::string path;
  SimulatedPc pc;
  SimulatedProgram* foreground = nullptr;
};

TEST_F(ResidentViewer, TsrOptionInstallsAtOnceAndLeavesTheScreenAsItWas) {
  auto viewer = load("TSR:2");
  paintForeground();
  const ScreenShot before = photo(pc.textBuffer());
  // Taken after loading but before start(), so the difference expected below is the work of the
  // install itself.
  const auto vectors = allVectors(pc);
  EXPECT_EQ(viewer->start(), 0);
  EXPECT_EQ(pc.standardOutput(), bannerLine() + "TSR Installed.  Press <Ctrl+Alt-V> to view document.\r\n");
  EXPECT_TRUE(viewer->keys.shots.empty()) << "no menu, no key awaited";
  EXPECT_EQ(photo(pc.textBuffer()), before);
  EXPECT_EQ(viewer->program.viewer.residentFlag, -1);
  EXPECT_TRUE(pc.resident(viewer->psp()));
  EXPECT_EQ(pc.exitCode(viewer->psp()), 0);
  EXPECT_NE(allVectors(pc), vectors);

  foreground = &pc.load();
  popUpWhileWaiting(hotKeyCtrlAltV, {scanEscape});
  EXPECT_EQ(viewer->popUps, 1);
  ASSERT_EQ(viewer->keys.shots.size(), 1u);
  // Rows and columns count from 1 and both end columns are included: 28 to 45 are the 18
  // characters of the item.
  EXPECT_EQ(viewer->keys.shots[0].text(10, 28, 45), "1) - View Document") << "the menu: it was no pager";
}

TEST_F(ResidentViewer, TheHotKeyMenuIgnoresOtherKeysEscLeadsBackAndF3ChoosesCtrlAltTab) {
  auto viewer = load("");
  paintForeground();
  const ScreenShot before = photo(pc.textBuffer());
  // Key by key: 3 opens the hot key menu, 5, Enter and F5 leave it standing, Esc returns to the
  // main menu, 3 opens the hot key menu again and F3 picks the third entry. That makes seven
  // waits: shots 0 and 5 show the main menu, 1 to 4 and 6 the hot key menu.
  const std::vector<uint8_t> typed = {scanThree, scanFive, scanEnter, scanF5, scanEscape, scanThree, scanF3};
  for (const uint8_t scanCode : typed) pc.queueKeystroke(scanCode);
  EXPECT_EQ(viewer->start(), 0);
  EXPECT_TRUE(pc.queueEmpty());

  const std::vector<ScreenShot>& shots = viewer->keys.shots;
  ASSERT_EQ(shots.size(), 7u);
  EXPECT_EQ(shots[0].text(14, 28, 46), "3) - Install as TSR");
  const ScreenShot& menu = shots[1];
  EXPECT_EQ(menu.text(7, 33, 44), "TSR Hot Keys");
  EXPECT_EQ(menu.text(10, 28, 42), "1) - Ctrl+Alt-D");
  EXPECT_EQ(menu.text(12, 28, 42), "2) - Ctrl+Alt-V");
  EXPECT_EQ(menu.text(14, 28, 44), "3) - Ctrl+Alt-Tab");
  EXPECT_EQ(menu.text(16, 28, 50), "4) - Ctrl+Alt-BackSpace");
  EXPECT_EQ(menu.text(19, 29, 44), "Enter Selection:");
  EXPECT_EQ(menu.at(7, 33).attribute, panelAttribute);
  EXPECT_EQ(menu.cursorRow(), 19);
  // The prompt ends in column 44; one blank follows, then the cursor.
  EXPECT_EQ(menu.cursorColumn(), 46);
  EXPECT_FALSE(menu.cursorHidden());
  EXPECT_EQ(menu.at(1, 1), shots[0].at(1, 1)) << "the background around the panel stays";
  for (std::size_t k = 2; k <= 4; ++k) EXPECT_EQ(shots[k], menu) << "'5', Enter and F5 change nothing";
  EXPECT_EQ(shots[5], shots[0]) << "Esc: the main menu again";
  EXPECT_EQ(shots[6], menu);

  EXPECT_EQ(pc.standardOutput(), bannerLine() + "TSR Installed.  Press <Ctrl+Alt-Tab> to view document.\r\n");
  EXPECT_EQ(photo(pc.textBuffer()), before);
  EXPECT_TRUE(pc.resident(viewer->psp()));
  EXPECT_EQ(viewer->program.viewer.hotKeyChoice, 3);
  EXPECT_EQ(viewer->kernel().state.hotScanCode, scanTab);

  // The first pop-up opens the main menu, as the install left it.
  foreground = &pc.load();
  paintForeground();
  popUpWhileWaiting(hotKeyCtrlAltTab, {scanEscape});
  // shots refers to the viewer's own vector, so the pop-up's photo appears here as the eighth.
  ASSERT_EQ(shots.size(), 8u);
  EXPECT_EQ(shots[7].text(14, 28, 42), "3) - Remove TSR");
  EXPECT_EQ(shots[7].text(10, 28, 45), "1) - View Document");
}

TEST_F(ResidentViewer, APopUpCoversTheForegroundAndGivesItBackCellForCell) {
  auto viewer = installed();
  const ScreenShot before = photo(pc.textBuffer());
  const std::string output = pc.standardOutput();
  popUpWhileWaiting(hotKeyCtrlAltD, {scanEscape});
  EXPECT_EQ(viewer->popUps, 1);
  ASSERT_EQ(viewer->keys.shots.size(), 1u);
  const ScreenShot& menu = viewer->keys.shots[0];
  EXPECT_EQ(menu.text(14, 28, 42), "3) - Remove TSR");
  EXPECT_NE(menu.at(1, 1), before.at(1, 1)) << "the viewer drew over the foreground";
  EXPECT_EQ(photo(pc.textBuffer()), before);
  EXPECT_EQ(pc.currentPsp(), foreground->psp());
  EXPECT_EQ(pc.standardOutput(), output) << "a pop-up writes nothing to standard output";
  // With both fields back at zero the kernel no longer counts itself as popped up and remembers no
  // process to return to.
  EXPECT_EQ(viewer->kernel().context.interruptedProcess, 0);
  EXPECT_EQ(viewer->kernel().state.poppedUp, 0);
}

TEST_F(ResidentViewer, TheNextPopUpReopensThePagerAtTheSameLineInTheSameColours) {
  auto viewer = installed();
  const ScreenShot before = photo(pc.textBuffer());
  popUpWhileWaiting(hotKeyCtrlAltD, {scanOne, scanPageDown, scanDown, scanF, scanB, scanF10});
  const std::vector<ScreenShot>& shots = viewer->keys.shots;
  ASSERT_EQ(shots.size(), 6u);
  const ScreenShot& left = shots[5];
  EXPECT_EQ(left.text(25, 55, 66), "F10-Exit TSR");
  EXPECT_EQ(left.text(2, 1, 7), "P1 L24 ") << "PgDn and Down: line 24 on the first text row";
  // 0x1E is a text attribute here, yellow on blue, and the expected value applies F and then B to
  // it, in the order typed.
  EXPECT_EQ(left.at(2, 1).attribute, nextBackground(nextForeground(0x1E)));
  EXPECT_EQ(photo(pc.textBuffer()), before) << "F10 put the foreground back";

  paintForeground();
  const ScreenShot other = photo(pc.textBuffer());
  popUpWhileWaiting(hotKeyCtrlAltD, {scanF10});
  ASSERT_EQ(shots.size(), 7u);
  EXPECT_EQ(shots[6].cells, left.cells) << "the pager as the user left it";
  EXPECT_TRUE(shots[6].cursorHidden());
  EXPECT_EQ(photo(pc.textBuffer()), other);
  EXPECT_EQ(viewer->popUps, 2);
}

TEST_F(ResidentViewer, RemovalPutsEverythingBackAndANewCopyCanInstall) {
  // Taken before the copy is even loaded, so the comparison after the removal covers all it did to
  // the table.
  const auto vectors = allVectors(pc);
  auto viewer = installed();
  const ScreenShot before = photo(pc.textBuffer());
  // The 3 chooses the removal; Enter answers its message.
  popUpWhileWaiting(hotKeyCtrlAltD, {scanThree, scanEnter});
  const std::vector<ScreenShot>& shots = viewer->keys.shots;
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[1].text(25, 2, 35), "TSR Removed.  Press Return to Exit");
  EXPECT_EQ(shots[1].cursorRow(), 25);
  EXPECT_EQ(shots[1].cursorColumn(), 45);
  EXPECT_EQ(photo(pc.textBuffer()), before);
  EXPECT_EQ(pc.currentPsp(), foreground->psp());
  EXPECT_EQ(allVectors(pc), vectors);
  EXPECT_TRUE(pc.blocksOwnedBy(viewer->psp()).empty());

  // The hot key is an ordinary key now.
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  EXPECT_EQ(viewer->popUps, 1);
  // The key stays in the BIOS buffer because no resident handler takes it out any more.
  EXPECT_EQ(pc.keyboardBuffer().size(), 1u);

  foreground->exit(0);
  // The machine's output accumulates over the whole test; the length so far marks where the next
  // copy's text begins.
  const std::size_t written = pc.standardOutput().size();
  auto next = load("TSR:4");
  EXPECT_EQ(next->start(), 0);
  EXPECT_EQ(pc.standardOutput().substr(written),
            bannerLine() + "TSR Installed.  Press <Ctrl+Alt-BackSpace> to view document.\r\n");
  EXPECT_TRUE(pc.resident(next->psp()));
}

TEST_F(ResidentViewer, RemovalRefusedAfterAnotherProgramHookedDos) {
  auto viewer = installed();
  foreground->exit(0);
  // This program hooks INT 21h after the viewer did. Putting the viewer's saved vector back would
  // cut the newcomer out of the chain, hence the refusal.
  SimulatedProgram& other = pc.loadHookingResident({0x21});
  const auto held = allVectors(pc);
  foreground = &pc.load();
  const ScreenShot before = photo(pc.textBuffer());
  // Enter answers the refusal and leads back to the main menu, which then needs the Esc.
  popUpWhileWaiting(hotKeyCtrlAltD, {scanThree, scanEnter, scanEscape});
  const std::vector<ScreenShot>& shots = viewer->keys.shots;
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[1].text(25, 2, 34), "Unable to remove TSR.  Reboot Now");
  EXPECT_EQ(shots[1].cursorRow(), 25);
  EXPECT_EQ(shots[1].cursorColumn(), 40);
  EXPECT_EQ(shots[2], shots[0]) << "the main menu again";
  EXPECT_EQ(photo(pc.textBuffer()), before);
  EXPECT_EQ(allVectors(pc), held);
  // Shows that the other program's hook was really in the path of DOS calls, not merely present in
  // the table.
  EXPECT_GT(pc.hookCalls(other.psp()), 0);

  popUpWhileWaiting(hotKeyCtrlAltD, {scanEscape});
  EXPECT_EQ(viewer->popUps, 2) << "the hot key still pops the copy up";
  EXPECT_EQ(shots.size(), 4u);
}

TEST_F(ResidentViewer, ASecondCopySaysSoEndsWithZeroAndLeavesNothingResident) {
  auto first = installed();
  const auto vectors = allVectors(pc);
  foreground->exit(0);
  paintForeground();
  const ScreenShot before = photo(pc.textBuffer());
  const std::size_t written = pc.standardOutput().size();

  // The option is accepted in lower case too. It asks for another hot key than the first copy's,
  // yet the pop-up below still answers to Ctrl+Alt-D.
  auto second = load("tsr:3");
  EXPECT_EQ(second->start(), 0);
  EXPECT_EQ(pc.standardOutput().substr(written), bannerLine() + "TSR already installed.\r\n");
  EXPECT_TRUE(pc.ended(second->psp()));
  EXPECT_FALSE(pc.resident(second->psp()));
  EXPECT_EQ(pc.exitCode(second->psp()), 0);
  EXPECT_TRUE(pc.blocksOwnedBy(second->psp()).empty());
  EXPECT_EQ(second->program.viewer.residentFlag, 0);
  EXPECT_EQ(allVectors(pc), vectors);
  EXPECT_EQ(photo(pc.textBuffer()), before);

  foreground = &pc.load();
  popUpWhileWaiting(hotKeyCtrlAltD, {scanEscape});
  EXPECT_EQ(first->popUps, 1) << "the first copy keeps serving its hot key";
  EXPECT_EQ(second->popUps, 0);
}

TEST_F(ResidentViewer, ADocumentGoneBetweenPopUpsBeepsTwiceAndShowsNothing) {
  auto viewer = installed();
  // A first pop-up with the file in place shows that the later silence comes from the missing
  // file.
  popUpWhileWaiting(hotKeyCtrlAltD, {scanEscape});
  ASSERT_EQ(viewer->keys.shots.size(), 1u);
  ASSERT_EQ(std::remove(path.c_str()), 0);

  paintForeground();
  const ScreenShot before = photo(pc.textBuffer());
  const std::string output = pc.standardOutput();
  // With no keys for the pop-up, a single wait inside it would take the 'a' meant for the
  // foreground and fail the helper's check.
  popUpWhileWaiting(hotKeyCtrlAltD, {});
  EXPECT_EQ(viewer->popUps, 2);
  EXPECT_EQ(viewer->keys.shots.size(), 1u) << "no screen, no key awaited";
  EXPECT_EQ(pc.textBuffer().beeps(), before.beeps + 2);
  EXPECT_EQ(photo(pc.textBuffer()), before);
  EXPECT_EQ(pc.standardOutput(), output);
  EXPECT_EQ(pc.currentPsp(), foreground->psp());
}

TEST_F(ResidentViewer, TheHotKeyDuringAPopUpIsSwallowed) {
  auto viewer = installed();
  // Queued by hand because the second hot key must arrive while the pop-up's menu waits for its
  // key, which the helper cannot script.
  pc.queueHotKey(hotKeyCtrlAltD);
  pc.queueTicks(1);
  // In the pop-up's menu: the hot key again, a tick, then Esc.
  pc.queueHotKey(hotKeyCtrlAltD);
  pc.queueTicks(1);
  pc.queueKeystroke(scanEscape);
  pc.queueKeystroke(scanA);
  EXPECT_EQ(pc.readKeyThroughBios(), foregroundKey);
  EXPECT_EQ(viewer->popUps, 1);
  EXPECT_EQ(viewer->deepest, 1) << "no pop-up inside the pop-up";
  EXPECT_EQ(viewer->keys.shots.size(), 1u) << "the viewer never saw the hot key";
  // No request is left pending; otherwise a later tick could open a second pop-up once this one
  // had closed.
  EXPECT_EQ(viewer->kernel().state.requestTicks, 0);
  EXPECT_TRUE(pc.keyboardBuffer().empty());
}

// A host that keeps its process (a terminal host): what the viewer asks of
// the screen session and of the resident host, and what it writes, in order.
class Recording : public ResidentHost, public FullScreenSession {
 public:
  int16_t installResident(HotKey hotKey, std::string_view) override {
    events.push_back("install " + std::to_string(hotKey));
    return installDone;
  }
  // Zero means no copy was found, so the install goes ahead.
  uint16_t findResidentCopy(std::string_view) override { return 0; }
  // Returns to the caller, as the process of such a host goes on running; startUp can therefore
  // return to the test.
  void stayResident(std::string_view) override { events.push_back("stay resident"); }
  int16_t removeResident() override { return residentRemoved; }
  void popDown() override { events.push_back("pop down"); }
  // The event is recorded even when the session refuses. A refusal of 0 lets the screen open;
  // another value turns it down.
  int beginFullScreen() override {
    events.push_back("begin screen");
    return refusal;
  }
  void endFullScreen() override { events.push_back("end screen"); }

  std::vector<std::string> events;
  int refusal = 0;
};

class RecordingOutput : public HostDosServices {
 public:
  // Writes into the same list as Recording, so that output and host calls share one sequence and
  // their order can be compared. The list must outlive this object.
  RecordingOutput(std::vector<std::string>& events, std::string path, std::string tail)
      : HostDosServices(std::move(path), std::move(tail)), events_(events) {}
  void writeStandardOutput(std::string_view text) override { events_.push_back("out " + std::string(text)); }

 private:
  std::vector<std::string>& events_;
};

class TerminalHost : public ::testing::Test {
 protected:
  TerminalHost() : path(dir.file("guide.exe")) {
    writeFile(path, buildDocumentImage("MZ stub of the viewer", rigTrailer(60), numberedPages(2, 60)).bytes);
    // The one host object serves as both the resident host, set here, and the full-screen session,
    // passed to the constructor of program.
    program.residentHost = &host;
  }
  TempDir dir;
  std::string path;
  // Declared before dos and program, which refer to it.
  Recording host;
  CellDisplay display;
  // The 3 chooses the install in the main menu, the 2 Ctrl+Alt-V in the hot key menu.
  ScriptedKeys keys{'3', '2'};
  Console console{display, keys};
  RecordingOutput dos{host.events, path, ""};
  Program program{console, dos, &host};
};

TEST_F(TerminalHost, TheSessionEndsBeforeTheInstallMessageIsWritten) {
  EXPECT_EQ(startUp(program), 0);
  const std::vector<std::string> expected = {
      "out " + bannerLine(),
      "begin screen",
      "install " + std::to_string(hotKeyCtrlAltV),
      "end screen",
      "out TSR Installed.  Press <Ctrl+Alt-V> to view document.\r\n",
      "stay resident",
  };
  EXPECT_EQ(host.events, expected);
  EXPECT_EQ(program.viewer.residentFlag, -1);
}

TEST_F(TerminalHost, APopUpThatCannotShowTheScreenPopsDownAtOnce) {
  EXPECT_EQ(startUp(program), 0);
  // Drops the events of the install, so the list below holds the pop-up's alone.
  host.events.clear();
  host.refusal = 1;
  // Called directly, without a hot key or a kernel. The install has used up both scripted keys, so
  // this activation has none left to read.
  const ActivationEnd end = runPopUpActivation(program);
  EXPECT_EQ(end.kind, ActivationEnd::popDown);
  // The end of the session is called even though its beginning was refused, and the pop-down still
  // comes last.
  EXPECT_EQ(host.events, (std::vector<std::string>{"begin screen", "end screen", "pop down"}));
}

}  // namespace
}  // namespace selfdoc
