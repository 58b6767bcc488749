// The pop-up on the simulated PC: a resident copy with the hot key
// Ctrl+Alt-D, a foreground program, and the user and the clock.
#include <gtest/gtest.h>

#include "resident/kernel.h"
#include "support/simulated_pc.h"

namespace selfdoc {
namespace {

// Gives each test an installed resident copy and a foreground program loaded after it, so the
// foreground is the current process when a pop-up interrupts. The copy is built on the PC, hence
// the order of the two members.
class PopUp : public ::testing::Test {
 protected:
  explicit PopUp(DosFlavour flavour = DosFlavour::dos330) : pc(flavour), copy(pc) {}

  void SetUp() override {
    // These stop at the first failure, and the test body is then skipped, since without a resident
    // copy its results would mean nothing.
    ASSERT_TRUE(copy.startedWell());
    ASSERT_EQ(copy.install(hotKeyCtrlAltD), installDone);
    ASSERT_TRUE(pc.resident(copy.program().psp()));
    foreground = &pc.load();
  }
  // Looks for simulator faults after every test on this fixture, so the tests themselves need not.
  void TearDown() override { EXPECT_TRUE(pc.faults().empty()) << pc.faultReport(); }

  // Everything a pop-up switched is back as the interrupted program had it.
  void expectDormant() {
    const KernelState& state = copy.state();
    EXPECT_EQ(state.poppedUp, 0);
    EXPECT_EQ(state.biosBusy, 0);
    EXPECT_EQ(copy.kernel().context.onOwnStack, 0);
    EXPECT_EQ(copy.kernel().context.interruptedProcess, 0);
    // Compares with the foreground pointer, so a test that ends that program has to point it at
    // the new one.
    EXPECT_EQ(pc.currentPsp(), foreground->psp());
  }

  SimulatedPc pc;
  SimulatedCopy copy;
  SimulatedProgram* foreground = nullptr;
};

TEST_F(PopUp, TheHotKeyPopsUpAtTheNextTick) {
  pc.pressHotKey(hotKeyCtrlAltD);
  // The keyboard handler only leaves a request; the pop-up itself waits for the timer or the idle
  // call.
  EXPECT_EQ(copy.state().requestTicks, requestLifetime);
  EXPECT_TRUE(copy.popUps().empty());
  pc.tick();
  ASSERT_EQ(copy.popUps().size(), 1u);
  EXPECT_EQ(copy.popUps()[0].currentPsp, copy.program().psp());
  EXPECT_EQ(copy.popUps()[0].interruptedPsp, foreground->psp());
  // Used up by the pop-up, so the next tick does not bring another.
  EXPECT_EQ(copy.state().requestTicks, 0);
  EXPECT_EQ(pc.ticks(), 1u) << "the previous timer handler counted the tick";
  expectDormant();
}

// Each round presses the hot key with one more flag set. The count of pop-ups expected so far runs
// along, because the copy keeps all of them.
TEST_F(PopUp, LockStatesDoNotMatterButAnotherShiftKeyDoes) {
  struct Case {
    const char* what;
    uint8_t extra;
    bool popsUp;
  };
  const Case cases[] = {
      {"Caps Lock", capsLockOn, true},
      {"Num Lock", numLockOn, true},
      {"Insert", 0x80, true},
      {"left Shift", leftShiftDown, false},
      {"right Shift", rightShiftDown, false},
  };
  std::size_t popUps = 0;
  for (const Case& c : cases) {
    const std::size_t buffered = pc.keyboardBuffer().size();
    pc.pressHotKey(hotKeyCtrlAltD, c.extra);
    pc.tick();
    if (c.popsUp) ++popUps;
    // A key that was passed on stays in the buffer, so its size is compared with the one at the
    // start of the round and not with 0.
    EXPECT_EQ(copy.popUps().size(), popUps) << c.what;
    // A key that is no hot key reaches the foreground's keyboard buffer.
    EXPECT_EQ(pc.keyboardBuffer().size(), buffered + (c.popsUp ? 0u : 1u)) << c.what;
  }
  expectDormant();
}

TEST_F(PopUp, TheReleaseCodeIsPassedOnAndTheMakeCodeIsNot) {
  pc.pressHotKey(hotKeyCtrlAltD);
  // The BIOS sees only the release; a make code passed on as well would put a character into the
  // foreground's buffer.
  EXPECT_EQ(pc.biosScanCodes(), std::vector<uint8_t>{scanD | releaseBit});
  EXPECT_TRUE(pc.keyboardBuffer().empty());
  EXPECT_EQ(pc.keyboardAcknowledgements(), 2) << "the kernel acknowledged the key it kept";
}

TEST_F(PopUp, WhileTheForegroundWaitsInTheBiosKeyboardService) {
  // Queued events happen while a later call waits, so the hot key and the tick arrive inside the
  // blocking read below.
  pc.queueHotKey(hotKeyCtrlAltD);
  pc.queueTicks(1);
  // The user types a key after the pop-up, for the waiting program.
  copy.setActivation([&](SimulatedCopy&) { pc.queueKeystroke(scanA); });
  EXPECT_EQ(pc.readKeyThroughBios(), 0x1E61);
  ASSERT_EQ(copy.popUps().size(), 1u);
  EXPECT_EQ(copy.popUps()[0].interruptedPsp, foreground->psp());
  expectDormant();
}

TEST_F(PopUp, WhileTheForegroundWaitsInADosConsoleCallTheIdleCallPopsUp) {
  pc.queueHotKey(hotKeyCtrlAltD);
  // A start value that no pop-up would record, so an activation that never ran is not mistaken for
  // one at tick 0.
  uint32_t ticksAtPopUp = 99;
  copy.setActivation([&](SimulatedCopy&) {
    ticksAtPopUp = pc.ticks();
    // The key is typed only during the pop-up, so the read can return only after the pop-up has
    // taken place.
    pc.queueKeystroke(scanA);
  });
  EXPECT_EQ(pc.readCharacterThroughDos(), 'a');
  ASSERT_EQ(copy.popUps().size(), 1u);
  EXPECT_EQ(ticksAtPopUp, 0u) << "no tick came: the idle call popped up";
  EXPECT_EQ(copy.popUps()[0].inDos, 1) << "inside DOS's console wait";
  expectDormant();
}

TEST_F(PopUp, WhileTheForegroundWaitsInADosConsoleCallTheTickPopsUp) {
  // With the idle calls off, the timer is the only way left. DOS is marked as busy here, and the
  // tick may pop up only because the console flag says that DOS is merely waiting for a key.
  pc.setIdleCallsWhileWaiting(false);
  pc.queueHotKey(hotKeyCtrlAltD);
  pc.queueTicks(1);
  copy.setActivation([&](SimulatedCopy&) { pc.queueKeystroke(scanA); });
  EXPECT_EQ(pc.readCharacterThroughDos(), 'a');
  ASSERT_EQ(copy.popUps().size(), 1u);
  EXPECT_EQ(copy.popUps()[0].inDos, 1);
  EXPECT_EQ(pc.idleCalls(), 0);
  expectDormant();
}

TEST_F(PopUp, NotWhileDosIsBusyAndTheRequestExpiresAfter18Ticks) {
  struct Case {
    int busyTicks;
    uint16_t ticksLeft;
  };
  // A request lives for 18 ticks: 1 busy tick leaves 17, 17 leave 1, and from 18 on nothing is
  // left; 30 shows that the count stops at 0 instead of wrapping round.
  const Case cases[] = {{1, 17}, {17, 1}, {18, 0}, {30, 0}};
  std::size_t popUps = 0;
  for (const Case& c : cases) {
    pc.queueHotKey(hotKeyCtrlAltD);
    pc.queueTicks(c.busyTicks);
    pc.dosFileRead();
    EXPECT_EQ(copy.popUps().size(), popUps) << c.busyTicks;
    EXPECT_EQ(copy.state().requestTicks, c.ticksLeft) << c.busyTicks;
    // The first free tick pops up if even one tick was left, so the pop-ups add up to 1, 2, 2 and
    // 2 over the four rows.
    pc.tick();
    if (c.ticksLeft != 0) ++popUps;
    EXPECT_EQ(copy.popUps().size(), popUps) << c.busyTicks << " busy ticks, then a free one";
  }
  expectDormant();
}

TEST_F(PopUp, ASecondHotKeyWhileARequestWaitsRefreshesItsTicks) {
  // 10 busy ticks, the hot key again, 17 more: the first request alone
  // would have expired after 18.
  pc.queueHotKey(hotKeyCtrlAltD);
  // Leaves 8 of the 18; the second press sets the count back to 18, and the 17 ticks after it
  // leave 1.
  pc.queueTicks(10);
  pc.queueHotKey(hotKeyCtrlAltD);
  pc.queueTicks(17);
  pc.dosFileRead();
  EXPECT_TRUE(copy.popUps().empty());
  EXPECT_EQ(copy.state().requestTicks, requestLifetime - 17);
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 1u);
  expectDormant();
}

TEST_F(PopUp, TheIdlePopUpCallsThePreviousIdleHandlerFirst) {
  // Starts at -1, so that a pop-up that never ran differs from one that ran before the previous
  // handler, which would give 0.
  int idleCallsAtPopUp = -1;
  copy.setActivation([&](SimulatedCopy&) { idleCallsAtPopUp = pc.idleCalls(); });
  pc.pressHotKey(hotKeyCtrlAltD);
  Registers idle;
  pc.interrupt(0x28, idle);
  ASSERT_EQ(copy.popUps().size(), 1u);
  EXPECT_EQ(idleCallsAtPopUp, 1) << "DOS's own idle handler ran before the pop-up";
  expectDormant();
}

TEST_F(PopUp, IdleCallsDuringAPopUpDoNotNest) {
  // A pop-up that waits for a key in DOS gets INT 28h calls; with a hot key
  // pressed meanwhile, the idle handler must pass them on and leave the
  // request to the next tick, which drops it.
  int idleCallsInside = 0;
  copy.setActivation([&](SimulatedCopy& self) {
    // The activation runs for each pop-up; without this check a wrongly nested one would press the
    // hot key again and go on nesting.
    if (self.popUps().size() != 1) return;
    pc.pressHotKey(hotKeyCtrlAltD);
    const int before = pc.idleCalls();
    for (int i = 0; i < 3; ++i) {
      Registers idle;
      pc.interrupt(0x28, idle);
    }
    idleCallsInside = pc.idleCalls() - before;
    EXPECT_EQ(self.state().requestTicks, requestLifetime) << "the idle path leaves the request";
    // Unlike the idle calls before it, a tick during a pop-up drops the request, so nothing is
    // left to pop up once this one is over.
    pc.tick();
    EXPECT_EQ(self.state().requestTicks, 0);
  });
  pc.pressHotKey(hotKeyCtrlAltD);
  Registers idle;
  pc.interrupt(0x28, idle);
  EXPECT_EQ(copy.popUps().size(), 1u);
  EXPECT_EQ(idleCallsInside, 3) << "each reached DOS's idle handler";
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 1u);
  expectDormant();
}

TEST_F(PopUp, ALongBiosCallDelaysTheRequestWithoutCountingDown) {
  pc.queueHotKey(hotKeyCtrlAltD);
  // More than twice the life of a request, so it would be long gone if ticks during a BIOS call
  // were counted.
  pc.queueTicks(40);
  pc.biosDiskRead();
  EXPECT_TRUE(copy.popUps().empty());
  EXPECT_EQ(copy.state().requestTicks, requestLifetime);
  EXPECT_EQ(pc.ticks(), 40u);
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 1u);
  expectDormant();
}

TEST_F(PopUp, TheCriticalErrorByteBlocksBothPaths) {
  pc.setCriticalError(1);
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  pc.tick();
  // Blocked ticks still count down, as they do while DOS is busy; a BIOS call is what stops the
  // count.
  EXPECT_EQ(copy.state().requestTicks, requestLifetime - 2);
  // Now both paths are tried during one console wait. The console flag would let the tick pop up
  // if only InDOS were set, but the critical error byte still holds it back.
  pc.queueTicks(1);
  pc.queueKeystroke(scanA);
  EXPECT_EQ(pc.readCharacterThroughDos(), 'a');
  EXPECT_GT(pc.idleCalls(), 0);
  EXPECT_TRUE(copy.popUps().empty());
  EXPECT_EQ(copy.state().requestTicks, requestLifetime - 3) << "the idle path does not count";
  pc.setCriticalError(0);
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 1u);
  expectDormant();
}

// The hot key is taken from the keyboard even during a pop-up, and its request is dropped at the
// next tick instead of waiting for the pop-up to end.
TEST_F(PopUp, AHotKeyDuringAPopUpIsSwallowedAndBringsNoSecondOne) {
  copy.setActivation([&](SimulatedCopy& self) {
    if (self.popUps().size() != 1) return;
    pc.pressHotKey(hotKeyCtrlAltD);
    EXPECT_EQ(self.state().requestTicks, requestLifetime);
    pc.tick();
    EXPECT_EQ(self.state().requestTicks, 0) << "the tick drops a request made in a pop-up";
  });
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 1u);
  EXPECT_TRUE(pc.keyboardBuffer().empty()) << "the swallowed key reached no buffer";
  expectDormant();
}

TEST_F(PopUp, SwitchesToTheCopysPspAndPutsPspAndDtaBack) {
  Registers setDta;
  // Function 1Ah takes the new DTA from DS:DX, here 2345:0010. FarAddress is written the other way
  // round, with the offset first.
  setDta.setAh(0x1A);
  setDta.ds = 0x2345;
  setDta.dx = 0x0010;
  pc.dosCall(setDta);
  const FarAddress dta{0x0010, 0x2345};
  copy.setActivation([&](SimulatedCopy& self) {
    EXPECT_EQ(pc.currentPsp(), self.program().psp());
    EXPECT_EQ(pc.currentDta(), dta) << "the DTA is only kept, not moved";
    // The mark is seen only while the activation runs; expectDormant wants it back at 0.
    EXPECT_EQ(self.kernel().context.onOwnStack, ownStackMark);
  });
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  ASSERT_EQ(copy.popUps().size(), 1u);
  EXPECT_EQ(copy.popUps()[0].interruptedDta, dta);
  EXPECT_EQ(pc.currentDta(), dta);
  expectDormant();
}

// Giving back the process, the stack mark and the popped-up flag must not depend on the activation
// having popped down by itself.
TEST_F(PopUp, AnActivationThatReturnsWithoutPoppingDownStillGivesEverythingBack) {
  copy.setPopsDown(false);
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 1u);
  expectDormant();
}

TEST_F(PopUp, AProgramThatHookedTheKeyboardLaterSitsInFront) {
  foreground->exit(0);
  // Hooks the keyboard and the timer after the copy did, so its handlers get each interrupt first
  // and chain on to the kernel's, which still has to see the hot key and the tick.
  SimulatedProgram& other = pc.loadHookingResident({0x09, 0x08});
  foreground = &pc.load();
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 1u);
  EXPECT_EQ(pc.hookCalls(other.psp()), 3) << "make, release and the tick went through it first";
}

class PopUpOnDos2 : public PopUp {
 protected:
  // The DOS flavour has to go through the constructor, because the PC and the copy are built
  // before SetUp runs.
  PopUpOnDos2() : PopUp(DosFlavour::dos211) {}
};

TEST_F(PopUpOnDos2, ThePspCallsRunOnTheCriticalErrorStack) {
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 1u);
  ASSERT_FALSE(pc.criticalErrorAtPspCalls().empty());
  // The byte must be raised at each of the process calls a pop-up makes, both on the way in and on
  // the way back.
  for (const uint8_t seen : pc.criticalErrorAtPspCalls()) EXPECT_EQ(seen, 1);
  EXPECT_EQ(pc.criticalError(), 0);
  expectDormant();
}

// Does without the fixture, whose SetUp would make the copy resident. Here the handlers are
// installed but the program has not yet gone resident, so a tick must consume the request without
// starting the activation.
TEST(PopUpBeforeResident, TheRequestIsUsedUpAndNothingRuns) {
  SimulatedPc pc;
  SimulatedCopy copy(pc);
  ASSERT_EQ(copy.host().installResident(hotKeyCtrlAltD, simulatedBanner), installDone);
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  EXPECT_TRUE(copy.popUps().empty());
  EXPECT_EQ(copy.state().requestTicks, 0);
  EXPECT_EQ(copy.state().poppedUp, 0);
  // No foreground was loaded, so the copy is still the current process and must remain so.
  EXPECT_EQ(pc.currentPsp(), copy.program().psp());
  EXPECT_TRUE(pc.faults().empty()) << pc.faultReport();
}

}  // namespace
}  // namespace selfdoc
