/*
 * Runs resident copies inside a simulated PC and checks what they leave behind in interrupt
 * vectors, memory blocks, marker bytes and the current PSP. Tests load one or more copies, drive
 * them through the host calls or by hot key and timer tick, and compare the machine before and
 * after. The first group covers start, install and search; the Removal group starts from an
 * installed copy that removes itself from within a pop-up.
 */
#include "resident/dos_resident_host.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "resident/identity_marker.h"
#include "support/simulated_pc.h"

namespace selfdoc {
namespace {

// A snapshot of the whole vector table, so that comparing two of them shows a change to any
// interrupt. The counter is an int because a uint8_t would wrap at 255 and never reach 256.
std::array<FarAddress, 256> allVectors(const SimulatedPc& pc) {
  std::array<FarAddress, 256> held{};
  for (int v = 0; v < 256; ++v) held[static_cast<std::size_t>(v)] = pc.vector(static_cast<uint8_t>(v));
  return held;
}

// The text keeps its zero bytes, so a marker not yet written reads as sixteen NULs and not as an
// empty string.
std::string markerText(const SimulatedPc& pc, FarAddress marker) {
  std::string text;
  for (uint16_t i = 0; i < identityLength; ++i) {
    text += static_cast<char>(pc.byte(marker.segment, static_cast<uint16_t>(marker.offset + i)));
  }
  return text;
}

class ResidentCopies : public ::testing::Test {
 protected:
  // Every test here and in Removal also fails if the simulated PC recorded a fault, even when its
  // own expectations held.
  void TearDown() override { EXPECT_TRUE(pc.faults().empty()) << pc.faultReport(); }
  SimulatedPc pc;
};

// The marker's segment word equals the PSP because the simulated image has its data segment there;
// startProgram writes the marker's segment, not the PSP as such.
TEST_F(ResidentCopies, AtStartTheBlockShrinksToTheImage) {
  SimulatedCopy copy(pc);
  ASSERT_TRUE(copy.startedWell());
  const uint16_t psp = copy.program().psp();
  EXPECT_EQ(copy.kernel().ownProcess, psp);
  const auto blocks = pc.blocksOwnedBy(psp);
  ASSERT_EQ(blocks.size(), 2u) << "environment and program";
  // A control block lies one paragraph below the memory it describes, hence psp - 1.
  EXPECT_EQ(blocks[1].segment, psp - 1);
  EXPECT_EQ(blocks[1].size, SimulatedProgram::imageParagraphs);
  EXPECT_EQ(copy.kernel().criticalErrorAddress, pc.criticalErrorAddress());
  const FarAddress marker = copy.program().image().marker;
  EXPECT_EQ(pc.word(marker.segment, static_cast<uint16_t>(marker.offset + markerSegmentField)), psp);
}

TEST_F(ResidentCopies, InstallAttachesAndStayResidentKeepsTheImage) {
  SimulatedCopy copy(pc);
  const uint16_t psp = copy.program().psp();
  EXPECT_EQ(copy.host().findResidentCopy(simulatedBanner), 0);
  ASSERT_EQ(copy.host().installResident(hotKeyCtrlAltV, simulatedBanner), installDone);
  EXPECT_TRUE(isAttached(copy.kernel()));
  EXPECT_EQ(copy.state().hotScanCode, 0x2F);
  // Ctrl is 0x04 and Alt is 0x08 in the BIOS shift flags, together 0x0C; 0x2F above is the scan
  // code of V.
  EXPECT_EQ(copy.state().hotShiftMask, 0x0C);
  EXPECT_EQ(copy.kernel().context.wentResident, 0);
  // Installing hooks the kernel but leaves the identity unwritten. Only stayResident fills it in,
  // so a copy that is merely attached cannot be found.
  EXPECT_EQ(markerText(pc, copy.program().image().marker), std::string(16, '\0'));

  copy.host().stayResident(simulatedBanner);
  EXPECT_TRUE(pc.resident(psp));
  EXPECT_EQ(pc.exitCode(psp), 0);
  EXPECT_EQ(pc.currentPsp(), 0x1301) << "back in the command processor";
  EXPECT_EQ(copy.kernel().context.wentResident, residentMark);
  const auto blocks = pc.blocksOwnedBy(psp);
  ASSERT_EQ(blocks.size(), 2u) << "the environment stays allocated too";
  EXPECT_EQ(blocks[1].size, SimulatedProgram::imageParagraphs);
  EXPECT_TRUE(markerMatches(copy.program(), copy.program().image().marker,
                            makeIdentityProbe(simulatedBanner)));
}

// The refusal must come before any hooking: the second copy's install leaves all vectors as the
// first set them, and its exit gives back all its blocks. The hot key at the end then reaches the
// first copy alone.
TEST_F(ResidentCopies, ASecondCopyFindsTheFirstAndLeavesNothingResident) {
  SimulatedCopy first(pc);
  ASSERT_EQ(first.install(hotKeyCtrlAltD), installDone);
  const auto vectors = allVectors(pc);

  SimulatedCopy second(pc);
  ASSERT_TRUE(second.startedWell());
  EXPECT_EQ(second.host().findResidentCopy(simulatedBanner), first.program().psp())
      << "the data segment of the first copy";
  EXPECT_EQ(second.host().installResident(hotKeyCtrlAltV, simulatedBanner), installCopyResident);
  EXPECT_FALSE(isAttached(second.kernel()));
  EXPECT_EQ(allVectors(pc), vectors);
  second.program().exit(0);
  EXPECT_FALSE(pc.resident(second.program().psp()));
  EXPECT_TRUE(pc.blocksOwnedBy(second.program().psp()).empty());

  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  EXPECT_EQ(first.popUps().size(), 1u);
  EXPECT_TRUE(second.popUps().empty());
}

// Changes at the first, second and sixteenth character must each prevent a match, while text after
// the sixteenth may differ or be absent. The empty identity is turned away before the walk starts.
TEST_F(ResidentCopies, TheFirstSixteenCharactersAreTheIdentity) {
  SimulatedCopy first(pc);
  ASSERT_EQ(first.install(hotKeyCtrlAltD), installDone);
  SimulatedCopy second(pc);
  const std::string banner(simulatedBanner);
  struct Case {
    std::string identity;
    bool found;
  };
  const Case cases[] = {
      {banner, true},
      {banner.substr(0, 16), true},
      {banner.substr(0, 16) + " another build", true},
      {banner.substr(0, 15) + "X" + banner.substr(16), false},
      {"X" + banner.substr(1), false},
      {banner.substr(0, 1) + "X" + banner.substr(2), false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(second.host().findResidentCopy(c.identity) != 0, c.found) << '"' << c.identity << '"';
  }
}

// The first copy is attached but has not called stayResident, so its marker text is still blank.
// Its own search gives 0 as well, since the walk skips the block just below its PSP.
TEST_F(ResidentCopies, ACopyThatHasNotGoneResidentIsNotFound) {
  SimulatedCopy first(pc);
  ASSERT_EQ(first.host().installResident(hotKeyCtrlAltD, simulatedBanner), installDone);
  SimulatedCopy second(pc);
  EXPECT_EQ(second.host().findResidentCopy(simulatedBanner), 0);
  EXPECT_EQ(first.host().findResidentCopy(simulatedBanner), 0) << "its own block never counts";
}

TEST_F(ResidentCopies, InstallingTwiceInOneCopyIsRefused) {
  SimulatedCopy copy(pc);
  ASSERT_EQ(copy.host().installResident(hotKeyCtrlAltD, simulatedBanner), installDone);
  const auto vectors = allVectors(pc);
  EXPECT_EQ(copy.host().installResident(hotKeyCtrlAltV, simulatedBanner), installKernelAttached);
  EXPECT_EQ(allVectors(pc), vectors);
  // 0x20 is the scan code of D. The attached check returns before the hot key fields are touched,
  // so V's 0x2F is not stored.
  EXPECT_EQ(copy.state().hotScanCode, 0x20) << "the first hot key stays";
}

TEST_F(ResidentCopies, ABrokenChainEndsTheSearchQuietly) {
  SimulatedCopy first(pc);
  ASSERT_EQ(first.install(hotKeyCtrlAltD), installDone);
  SimulatedCopy second(pc);
  // The block before the first copy's environment no longer reads as one.
  const auto blocks = pc.memoryBlocks();
  ASSERT_GE(blocks.size(), 3u);
  // A kind byte of 'X' is neither 'M' nor 'Z', so the walk gives up here, before it gets to the
  // first copy.
  pc.setByte(blocks[2].segment, 0, 'X');
  EXPECT_EQ(second.host().findResidentCopy(simulatedBanner), 0);
  // False although no block refused to be freed: the walk did not reach the end of the chain, so
  // blocks beyond the break may remain.
  EXPECT_FALSE(second.host().freeCopyMemory(second.program().psp()));
  EXPECT_EQ(pc.currentPsp(), second.program().psp()) << "the current PSP is put back";
  pc.setByte(blocks[2].segment, 0, blockInChain);
}

// The resident copy removes itself from a pop-up over a foreground program.
class Removal : public ResidentCopies {
 protected:
  // The vectors are saved before the install, so `before` is the state that a complete removal
  // must bring back.
  void SetUp() override {
    before = allVectors(pc);
    ASSERT_EQ(copy.install(hotKeyCtrlAltD), installDone);
  }
  void popUpAndRemove() {
    copy.setActivation([&](SimulatedCopy& self) {
      // Only the first pop-up tries the removal. A later one is just counted, which lets a test
      // press the hot key again to see whether the copy still answers.
      if (self.popUps().size() == 1) result = self.host().removeResident();
    });
    pc.pressHotKey(hotKeyCtrlAltD);
    pc.tick();
    ASSERT_EQ(copy.popUps().size(), 1u);
  }

  std::array<FarAddress, 256> before{};
  SimulatedCopy copy{pc};
  int16_t result = 1;
};

TEST_F(Removal, PutsTheVectorsBackFreesTheMemoryAndLetsANewCopyInstall) {
  SimulatedProgram& foreground = pc.load();
  popUpAndRemove();
  EXPECT_EQ(result, residentRemoved);
  EXPECT_EQ(allVectors(pc), before);
  EXPECT_TRUE(pc.blocksOwnedBy(copy.program().psp()).empty());
  // freeCopyMemory makes the copy's PSP current while it frees and then restores the one it found,
  // so the pop-up can return to the foreground program.
  EXPECT_EQ(pc.currentPsp(), foreground.psp()) << "the pop-up still ends in the foreground";
  const FarAddress marker = copy.program().image().marker;
  // Removal leaves the identity text in memory, yet the search by the next copy below must still
  // give 0.
  EXPECT_EQ(markerText(pc, marker), std::string(simulatedBanner.substr(0, 16)));

  // The hot key is an ordinary key now.
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 1u);
  // With the vectors restored, the keystroke lands in the keyboard buffer, where a kernel still
  // hooked would have taken it for a pop-up.
  EXPECT_EQ(pc.keyboardBuffer().size(), 1u);

  foreground.exit(0);
  SimulatedCopy next(pc);
  EXPECT_EQ(next.host().findResidentCopy(simulatedBanner), 0);
  ASSERT_EQ(next.install(hotKeyCtrlAltV), installDone);
  pc.pressHotKey(hotKeyCtrlAltV);
  pc.tick();
  EXPECT_EQ(next.popUps().size(), 1u);
}

// The queued hot key, tick and keystroke are played while the BIOS read is waiting, so the removal
// happens in the middle of that call. The read must still return the A key: scan code 0x1E in the
// high byte, 'a' (0x61) in the low one.
TEST_F(Removal, WhileTheForegroundWaitsForAKeyItsWaitGoesOn) {
  pc.load();
  copy.setActivation([&](SimulatedCopy& self) { result = self.host().removeResident(); });
  pc.queueHotKey(hotKeyCtrlAltD);
  pc.queueTicks(1);
  pc.queueKeystroke(scanA);
  // The pop-up came inside the kernel's INT 16h wrapper, which polls on
  // after the removal emptied its slot.
  EXPECT_EQ(pc.readKeyThroughBios(), 0x1E61);
  EXPECT_EQ(result, residentRemoved);
  EXPECT_EQ(copy.popUps().size(), 1u);
  EXPECT_EQ(allVectors(pc), before);
}

// The other program hooks INT 21h after the copy did, so the copy cannot unhook without cutting
// that program off. The detach fails as a whole: vectors and memory stay as they were, and the
// second hot key press pops up again.
TEST_F(Removal, IsRefusedAfterAnotherProgramHookedDosAndTheHotKeyStillWorks) {
  SimulatedProgram& other = pc.loadHookingResident({0x21});
  const auto held = allVectors(pc);
  SimulatedProgram& foreground = pc.load();
  popUpAndRemove();
  EXPECT_EQ(result, residentNotRemoved);
  EXPECT_EQ(allVectors(pc), held);
  EXPECT_TRUE(isAttached(copy.kernel()));
  EXPECT_FALSE(pc.blocksOwnedBy(copy.program().psp()).empty());
  EXPECT_EQ(pc.currentPsp(), foreground.psp());
  EXPECT_GT(pc.hookCalls(other.psp()), 0) << "DOS calls went through the later program";

  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 2u);
}

// Detaching succeeds and freeing does not, so the result is residentNotRemoved although the hot
// key is dead. The block check asks only that something is still owned, because the environment
// lies earlier in the chain and may already have been freed.
TEST_F(Removal, AProgramBlockThatWillNotFreeLeavesTheCopyUnhookedInMemory) {
  pc.refuseFree(copy.program().psp());
  pc.load();
  popUpAndRemove();
  EXPECT_EQ(result, residentNotRemoved);
  EXPECT_EQ(allVectors(pc), before) << "the kernel was detached before the free failed";
  EXPECT_FALSE(pc.blocksOwnedBy(copy.program().psp()).empty());
  pc.pressHotKey(hotKeyCtrlAltD);
  pc.tick();
  EXPECT_EQ(copy.popUps().size(), 1u);
}

}  // namespace
}  // namespace selfdoc
