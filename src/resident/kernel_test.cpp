/*
 * Tests the resident kernel in two layers. The decision functions get plain state and tables of
 * cases without any simulated PC, and are checked by the Effect they return and by what they
 * change in the state. The scan, attach, wrapper and process-call tests run on a SimulatedPc, many
 * of them through KernelRig, and look afterwards at vectors, flags, stack words and the
 * simulator's fault list. A fresh rig is still unhooked, so a test that wants the handlers calls
 * attachKernel first, and some tests use the unhooked rig as the baseline to compare with.
 */
#include "resident/kernel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "support/simulated_pc.h"

namespace selfdoc {
namespace {

// Only the countdown is set; the other fields keep their defaults, so a test adds just the
// condition it is about.
KernelState pending(uint16_t ticks) {
  KernelState state;
  state.requestTicks = ticks;
  return state;
}

TEST(HotKeyDecision, ComparesTheScanCodeAndOnlyTheFourShiftBits) {
  KernelState state;
  state.hotScanCode = 0x20;
  // Ctrl and Alt together, as the first row shows. The low four bits of the flags must equal this
  // mask exactly: an added left or right Shift makes them differ, and so does a missing Alt. The
  // upper four bits, which hold the lock states, are left out of the comparison.
  state.hotShiftMask = 0x0C;
  struct Case {
    uint8_t scanCode;
    uint8_t shiftFlags;
    Effect expected;
  };
  const Case cases[] = {
      {0x20, ctrlDown | altDown, Effect::swallow},
      {0x20, ctrlDown | altDown | capsLockOn, Effect::swallow},
      {0x20, ctrlDown | altDown | numLockOn | 0x10 | 0x80, Effect::swallow},
      {0x20, ctrlDown | altDown | leftShiftDown, Effect::passOn},
      {0x20, ctrlDown | altDown | rightShiftDown, Effect::passOn},
      {0x20, ctrlDown, Effect::passOn},
      {0x20, 0, Effect::passOn},
      {0xA0, ctrlDown | altDown, Effect::passOn},  // the release code
      {0x2F, ctrlDown | altDown, Effect::passOn},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decideHotKey(state, c.scanCode, c.shiftFlags), c.expected)
        << int{c.scanCode} << " " << int{c.shiftFlags};
  }
}

// The order shows where two conditions hold at once. A popped-up state drops the request before
// anything else is asked, and a busy BIOS leaves the count at 5 although both DOS bytes are set,
// so that test has to come before the two that count down.
TEST(TimerDecision, RunsItsFiveTestsInOrder) {
  struct Case {
    const char* what;
    KernelState state;
    DosBytes bytes;
    Effect expected;
    uint16_t ticksAfter;
  };
  // Takes the fields in the order ticks, popped up, BIOS busy, console call; the pair after it in
  // each row holds InDOS first and the critical error byte second.
  auto with = [](uint16_t ticks, uint8_t poppedUp, uint8_t busy, uint8_t console) {
    KernelState state = pending(ticks);
    state.poppedUp = poppedUp;
    state.biosBusy = busy;
    state.dosConsoleCall = console;
    return state;
  };
  // The console flag lifts only the InDOS block: with InDOS set it turns a countdown into a
  // pop-up, but with the critical error byte set the count still falls from 5 to 4. A pop-up
  // decision leaves the count alone, so using the request up is the caller's part.
  const Case cases[] = {
      {"no request", with(0, 0, 0, 0), {1, 1}, Effect::passOn, 0},
      {"popped up drops the request", with(5, flagSet, 0, 0), {0, 0}, Effect::passOn, 0},
      {"bios busy waits without counting", with(5, 0, 1, 0), {1, 1}, Effect::passOn, 5},
      {"critical error counts down", with(5, 0, 0, flagSet), {0, 1}, Effect::passOn, 4},
      {"InDOS counts down", with(5, 0, 0, 0), {1, 0}, Effect::passOn, 4},
      {"InDOS in a console call pops up", with(5, 0, 0, flagSet), {1, 0}, Effect::popUp, 5},
      {"all clear pops up", with(1, 0, 0, 0), {0, 0}, Effect::popUp, 1},
  };
  for (const Case& c : cases) {
    // The decision changes the state it is given, so it works on a copy and the table stays as
    // written.
    KernelState state = c.state;
    EXPECT_EQ(decideTimer(state, c.bytes), c.expected) << c.what;
    EXPECT_EQ(state.requestTicks, c.ticksAfter) << c.what;
  }
}

TEST(IdleDecision, LooksOnlyAtTheRequestThePopUpAndTheCriticalError) {
  KernelState state = pending(3);
  state.biosBusy = 2;  // not looked at
  EXPECT_EQ(decideIdle(state, 0), Effect::popUp);
  EXPECT_EQ(decideIdle(state, 1), Effect::passOn);
  // The timer decision would set the request to 0 here; the idle decision must pass the call on
  // and leave it.
  state.poppedUp = flagSet;
  EXPECT_EQ(decideIdle(state, 0), Effect::passOn);
  EXPECT_EQ(decideIdle(pending(0), 0), Effect::passOn);
  EXPECT_EQ(state.requestTicks, 3) << "the idle path never counts down";
}

// Functions 01h to 0Ch raise the console flag and give serviceResult, with both ends of that range
// and its neighbour 0Dh in the table. Function 00h is rewritten in AX to 4Ch with AL kept, so
// 0x0007 becomes 0x4C07.
TEST(DosCallFilter, DecidesByTheFunctionNumber) {
  struct Case {
    uint16_t ax;
    Effect expected;
    uint16_t axAfter;
    uint8_t consoleAfter;
  };
  const Case cases[] = {
      {0x0007, Effect::passOn, 0x4C07, 0},
      {0x0100, Effect::serviceResult, 0x0100, flagSet},
      {0x0C0A, Effect::serviceResult, 0x0C0A, flagSet},
      {0x0D00, Effect::passOn, 0x0D00, 0},
      {0x3F00, Effect::passOn, 0x3F00, 0},
      {0x4C01, Effect::passOn, 0x4C01, 0},
  };
  for (const Case& c : cases) {
    KernelState state;
    // Starting from the opposite value makes a filter that forgets to write the flag fail: 0x3F00
    // starts with it set and must clear it, 0x0100 starts with it clear and must set it.
    state.dosConsoleCall = c.consoleAfter == 0 ? flagSet : 0;  // whatever it was, it is overwritten
    Registers r;
    r.ax = c.ax;
    EXPECT_EQ(decideDosCall(state, r), c.expected) << std::hex << c.ax;
    EXPECT_EQ(r.ax, c.axAfter) << std::hex << c.ax;
    EXPECT_EQ(state.dosConsoleCall, c.consoleAfter) << std::hex << c.ax;
  }
}

// The version word has the major number in its low byte and the minor in its high byte, so 0x1E03
// is 3.30 and 0x0B02 is 2.11. When no pattern is found the offset is 0 while the segment is still
// that of DOS, so it is the offset that tells a failed search.
TEST(LocateDosFlags, FindsTheCriticalErrorByteOnEachDos) {
  struct Case {
    DosFlavour flavour;
    uint16_t version;
    uint16_t criticalOffset;
  };
  const Case cases[] = {
      {DosFlavour::dos330, 0x1E03, 0x0320},           // one below InDOS
      {DosFlavour::dos300, 0x0003, 0x0150},           // found by the scan
      {DosFlavour::dos300NoPattern, 0x0003, 0x0000},  // nothing found
      {DosFlavour::dos211, 0x0B02, 0x0150},
  };
  for (const Case& c : cases) {
    SimulatedPc pc(c.flavour);
    SimulatedProgram& program = pc.load();
    Kernel kernel;
    locateDosFlags(kernel, program);
    EXPECT_EQ(kernel.dosVersion, c.version);
    EXPECT_EQ(kernel.criticalErrorAddress, (FarAddress{c.criticalOffset, pc.dosSegment()}));
    EXPECT_TRUE(pc.faults().empty()) << pc.faultReport();
  }
}

TEST(CriticalErrorScan, WantsTheCompareSevenBytesBeforeTheInt28) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> bytes;
    uint16_t expected;
  };
  // Nine bytes with the CD at index 7, hence the seven bytes between the start of the compare and
  // the INT 28h. The scan's result is the compare's operand, low byte first: 34 12 gives 0x1234,
  // and 78 56 in the other run gives 0x5678.
  const std::vector<uint8_t> guarded = {0x80, 0x3E, 0x34, 0x12, 0x00, 0x75, 0x02, 0xCD, 0x28};
  const std::vector<uint8_t> other = {0x80, 0x3E, 0x78, 0x56, 0x00, 0x75, 0x02, 0xCD, 0x28};
  // The rows at the edges guard the offset arithmetic. In the run at 0x0000 the CD is at offset 6,
  // so seven bytes back would lie before the segment and nothing may be found. The run at 0xFFF7
  // ends exactly on 0xFFFF, so a loop that stops one byte early misses it.
  const Case cases[] = {
      {"none at all", {}, 0},
      {"an unguarded INT 28h", {{0x0100, {0x90, 0x90, 0xCD, 0x28}}}, 0},
      {"guarded", {{0x0200, guarded}}, 0x1234},
      {"the first of two wins", {{0x0300, other}, {0x0900, guarded}}, 0x5678},
      {"CD without 28", {{0x0200, {0x80, 0x3E, 0x34, 0x12, 0x00, 0x75, 0x02, 0xCD, 0x29}}}, 0},
      {"compare too near the start", {{0x0000, {0x3E, 0x34, 0x12, 0x00, 0x75, 0x02, 0xCD, 0x28}}}, 0},
      {"at the very end of the segment", {{0xFFF7, guarded}}, 0x1234},
  };
  for (const Case& c : cases) {
    // A new machine for every case, so bytes planted for an earlier one cannot be found by a later
    // scan.
    SimulatedPc pc;
    SimulatedProgram& program = pc.load();
    constexpr uint16_t segment = 0x6000;  // free memory, zero
    for (const auto& [offset, run] : c.bytes) {
      for (std::size_t i = 0; i < run.size(); ++i) {
        pc.setByte(segment, static_cast<uint16_t>(offset + i), run[i]);
      }
    }
    EXPECT_EQ(scanForCriticalErrorByte(program, segment), c.expected) << c.what;
  }
}

// A loaded program with a kernel whose handlers answer at its handler
// addresses, as the tests below need it.
struct KernelRig {
  // The order of these members matters: the copy is built on the PC, and the two references point
  // into the copy, so each needs the ones before it.
  SimulatedPc pc;
  SimulatedCopy copy{pc};
  Kernel& kernel = copy.kernel();
  SimulatedProgram& program = copy.program();

  // Reads the vectors in attachOrder, which makes index i here the same vector as slots[i] in the
  // kernel.
  std::array<FarAddress, kernelVectorCount> vectors() {
    std::array<FarAddress, kernelVectorCount> held{};
    for (std::size_t i = 0; i < kernelVectorCount; ++i) held[i] = pc.vector(attachOrder[i]);
    return held;
  }
};

TEST(AttachKernel, HooksElevenVectorsKeepingWhatTheyHeld) {
  KernelRig rig;
  const auto before = rig.vectors();
  EXPECT_FALSE(isAttached(rig.kernel));
  attachKernel(rig.kernel, rig.program);
  EXPECT_TRUE(isAttached(rig.kernel));
  for (std::size_t i = 0; i < kernelVectorCount; ++i) {
    // The slot has to hold the previous handler, since that is where the kernel chains to and what
    // detaching puts back.
    EXPECT_EQ(rig.kernel.slots[i], before[i]) << std::hex << int{attachOrder[i]};
    EXPECT_EQ(rig.pc.vector(attachOrder[i]), rig.program.handlerAddress(attachOrder[i]));
  }
  // The state keeps bare offsets for the two flags and the DOS segment once, so both flags are
  // reached through that one segment.
  EXPECT_EQ(rig.kernel.state.inDosFlag, rig.pc.inDosAddress().offset);
  EXPECT_EQ(rig.kernel.state.dosSegment, rig.pc.dosSegment());
  EXPECT_EQ(rig.kernel.state.criticalErrorFlag, rig.pc.criticalErrorAddress().offset);

  // Hooking again must not chain the kernel to itself.
  attachKernel(rig.kernel, rig.program);
  // A second attach that read the vectors afresh would store the kernel's own handler addresses
  // here, and the first chained call would then never end.
  for (std::size_t i = 0; i < kernelVectorCount; ++i) EXPECT_EQ(rig.kernel.slots[i], before[i]);
  EXPECT_TRUE(rig.pc.faults().empty()) << rig.pc.faultReport();
}

TEST(AttachKernel, HooksTheKeyboardLastAndDetachUnhooksItFirst) {
  KernelRig rig;
  attachKernel(rig.kernel, rig.program);
  EXPECT_EQ(rig.pc.vectorWrites(), std::vector<uint8_t>(attachOrder.begin(), attachOrder.end()));
  // Has to stop the test on failure: the steps below take what was written after the attach and
  // read its first element, which does not exist if nothing was unhooked.
  ASSERT_TRUE(detachKernel(rig.kernel, rig.program));
  // The log runs on across both calls, so the first kernelVectorCount entries belong to the attach
  // and the rest to the detach.
  const std::vector<uint8_t> unhooked(rig.pc.vectorWrites().begin() + kernelVectorCount,
                                      rig.pc.vectorWrites().end());
  EXPECT_EQ(unhooked, std::vector<uint8_t>(detachOrder.begin(), detachOrder.end()));
  EXPECT_EQ(unhooked.front(), 0x09);
}

TEST(DetachKernel, PutsEveryVectorBackAndTwiceChangesNothing) {
  KernelRig rig;
  const auto before = rig.vectors();
  attachKernel(rig.kernel, rig.program);
  ASSERT_TRUE(detachKernel(rig.kernel, rig.program));
  EXPECT_EQ(rig.vectors(), before);
  // Emptied slots are what makes the kernel count as unattached again, so a later attach stores
  // fresh vectors instead of keeping old ones.
  for (const ChainSlot& slot : rig.kernel.slots) EXPECT_EQ(slot, unhookedSlot);
  EXPECT_FALSE(isAttached(rig.kernel));

  const std::size_t writes = rig.pc.vectorWrites().size();
  // Detaching an unattached kernel reports success, but must not write anything: the slots no
  // longer hold addresses worth putting back.
  EXPECT_TRUE(detachKernel(rig.kernel, rig.program));
  EXPECT_EQ(rig.vectors(), before);
  EXPECT_EQ(rig.pc.vectorWrites().size(), writes) << "the second detach set a vector";
  EXPECT_TRUE(rig.pc.faults().empty()) << rig.pc.faultReport();
}

// Refusing is all or nothing. The later program has the kernel's address as its previous handler,
// so taking that vector back would cut the program off, and restoring only the other vectors would
// leave the kernel half hooked.
TEST(DetachKernel, RefusesWhenAnyVectorWasHookedAfterIt) {
  for (const uint8_t hooked : attachOrder) {
    KernelRig rig;
    attachKernel(rig.kernel, rig.program);
    // Hooks a single vector per round, so each round fails if the kernel's check leaves out just
    // that one.
    SimulatedProgram& other = rig.pc.loadHookingResident({hooked});
    // Taken after the other program has hooked, because this is the state a refused detach has to
    // leave.
    const auto held = rig.vectors();
    const auto slots = rig.kernel.slots;
    EXPECT_FALSE(detachKernel(rig.kernel, rig.program)) << std::hex << int{hooked};
    EXPECT_EQ(rig.vectors(), held) << "all eleven vectors unchanged";
    EXPECT_EQ(rig.kernel.slots, slots);
    EXPECT_EQ(rig.pc.vector(hooked), other.handlerAddress(hooked));
  }
}

// The wrapper asks function 01h until a key is there and only then lets the read through. That
// keeps the wait out of the BIOS, so that a tick arriving meanwhile can still lead to a pop-up.
TEST(KeyboardServiceWrapper, TurnsTheBlockingReadIntoAPoll) {
  KernelRig rig;
  attachKernel(rig.kernel, rig.program);
  rig.pc.queueTicks(3);
  rig.pc.queueKeystroke(scanA);
  Registers r;
  r.setAh(0x00);
  // The carry is set on purpose: it comes back clear only if the wrapper returns the flags of the
  // service.
  r.flags = interruptFlag | carryFlag;
  r = rig.pc.keyboardService(r);
  // Scan code 1Eh in the high byte and the character 'a', 61h, in the low byte.
  EXPECT_EQ(r.ax, 0x1E61);
  EXPECT_FALSE(r.flag(carryFlag)) << "the flags the BIOS gave, not the caller's";
  EXPECT_EQ(rig.kernel.state.biosBusy, 0);

  int polls = 0;
  for (const auto& request : rig.pc.keyboardRequests()) {
    if (request.function == 0x00) {
      EXPECT_FALSE(request.bufferEmpty) << "the BIOS was left to wait";
    }
    // The final poll finds the key and is not counted, so the three queued ticks give three empty
    // polls.
    if (request.function == 0x01 && request.bufferEmpty) ++polls;
  }
  EXPECT_EQ(polls, 3) << "one empty poll after each tick";
  EXPECT_EQ(rig.pc.ticks(), 3u);
  EXPECT_TRUE(rig.pc.faults().empty()) << rig.pc.faultReport();
}

TEST(KeyboardServiceWrapper, PassesOtherFunctionsWithTheBiosFlags) {
  KernelRig rig;
  attachKernel(rig.kernel, rig.program);
  Registers r;
  r.setAh(0x01);
  r = rig.pc.keyboardService(r);
  EXPECT_TRUE(r.flag(zeroFlag)) << "no key waiting";
  rig.pc.pressKey(scanA, 0);
  r = Registers{};
  r.setAh(0x11);
  // The zero flag goes in set, which is the answer for "no key"; it must come back clear because a
  // key is waiting by now.
  r.flags = interruptFlag | zeroFlag;
  r = rig.pc.keyboardService(r);
  EXPECT_FALSE(r.flag(zeroFlag));
  EXPECT_EQ(r.ax, 0x1E61);
  r = Registers{};
  // The check before only looked at the key; this read takes it out, which the empty buffer below
  // confirms.
  r.setAh(0x10);
  EXPECT_EQ(rig.pc.keyboardService(r).ax, 0x1E61);
  EXPECT_TRUE(rig.pc.keyboardBuffer().empty());
  EXPECT_TRUE(rig.pc.faults().empty()) << rig.pc.faultReport();
}

// What raises the busy count has to lower it again by the same amount. A count left above 0 would
// make the timer decision hold every later request back, without even letting it expire.
TEST(BusyWrapper, ReturnsTheServiceFlagsAndLeavesTheCountAsItWas) {
  KernelRig rig;
  attachKernel(rig.kernel, rig.program);
  Registers r = rig.pc.biosDiskRead();
  EXPECT_FALSE(r.flag(carryFlag));
  EXPECT_EQ(rig.kernel.state.biosBusy, 0);
  for (const uint8_t vector : {uint8_t{0x10}, uint8_t{0x14}, uint8_t{0x17}}) {
    Registers call;
    call.flags = interruptFlag;
    rig.pc.interrupt(vector, call);
    EXPECT_EQ(rig.kernel.state.biosBusy, 0);
  }
  EXPECT_TRUE(rig.pc.faults().empty()) << rig.pc.faultReport();
}

// INT 25h and 26h return with the caller's flags word still on the stack, which the caller has to
// remove itself. The wrapper must keep that word as it was and yet pass the service's own carry on
// in the flags.
TEST(AbsoluteDiskWrapper, LeavesTheCallersFlagsWordAndTheServicesCarry) {
  struct Case {
    uint8_t vector;
    bool carry;
  };
  for (const Case c : {Case{0x25, true}, Case{0x25, false}, Case{0x26, true}, Case{0x26, false}}) {
    // The unattached run proves the expectations against the bare service before the wrapper is
    // held to them.
    for (const bool attached : {false, true}) {
      KernelRig rig;
      if (attached) attachKernel(rig.kernel, rig.program);
      rig.pc.setAbsoluteDiskCarry(c.carry);
      // The caller's carry is the opposite of the one the service gives, so a mix-up of the two
      // flags words shows in either direction.
      const uint16_t callerFlags = interruptFlag | zeroFlag | (c.carry ? 0 : carryFlag);
      const auto call = rig.pc.absoluteDiskCall(c.vector, callerFlags);
      ASSERT_EQ(call.leftOnStack.size(), 1u) << std::hex << int{c.vector};
      EXPECT_EQ(call.leftOnStack[0], callerFlags);
      EXPECT_EQ(call.registers.flag(carryFlag), c.carry);
      EXPECT_EQ(rig.kernel.state.biosBusy, 0);
      if (attached) {
        // Reads and writes have a scratch word each, and each must hold the carry of its own
        // service.
        const uint16_t scratch =
            c.vector == 0x25 ? rig.kernel.state.diskReadFlags : rig.kernel.state.diskWriteFlags;
        EXPECT_EQ((scratch & carryFlag) != 0, c.carry);
      }
      EXPECT_TRUE(rig.pc.faults().empty()) << rig.pc.faultReport();
    }
  }
}

TEST(AbsoluteDiskWrapper, CountsAsBusyWhileTheDiskRuns) {
  KernelRig rig;
  ASSERT_EQ(rig.copy.host().installResident(hotKeyCtrlAltD, simulatedBanner), installDone);
  // Set by hand, because installing alone does not make the copy resident, and a request made
  // before that is used up with nothing run.
  rig.kernel.context.wentResident = residentMark;
  rig.kernel.state.requestTicks = requestLifetime;
  rig.pc.queueTicks(5);
  rig.pc.absoluteDiskCall(0x25, interruptFlag);
  // Five ticks passed during the read. Had they met only a busy DOS, the count would be down by 5;
  // an unchanged count means the BIOS busy test answered first.
  EXPECT_EQ(rig.kernel.state.requestTicks, requestLifetime);
  EXPECT_TRUE(rig.copy.popUps().empty());
  // With the disk call over, the request that was kept pops up at the first free tick.
  rig.pc.tick();
  EXPECT_EQ(rig.copy.popUps().size(), 1u);
}

// What a call hands back, as one line to compare.
std::string describe(const SimulatedPc::StackedCall& call) {
  const Registers& r = call.registers;
  // The fixed part comes to 63 characters and a terminator. Stack words are added one at a time
  // through the same buffer, so their number does not matter to its size.
  char text[96];
  std::snprintf(text, sizeof text, "ax %04X bx %04X cx %04X dx %04X ds %04X es %04X flags %04X left",
                r.ax, r.bx, r.cx, r.dx, r.ds, r.es, r.flags);
  std::string line = text;
  for (const uint16_t word : call.leftOnStack) {
    std::snprintf(text, sizeof text, " %04X", word);
    line += text;
  }
  return line;
}

// Every wrapper variant hands back what the service itself hands back: the
// registers, the flags (the caller's word where the service returns with
// IRET, the flags it ran with where it returns with RETF 2 or RETF) and the
// words left on the stack; for a caller with no result flag set, with all
// of them set, and with all set and interrupts off.
TEST(WrapperResults, AreTheServicesOwnForEveryVariant) {
  struct Case {
    const char* what;
    uint8_t vector;
    uint16_t ax;
    uint8_t key;  // typed while the call waits
  };
  const Case cases[] = {
      {"busy wrapper: a service that returns with IRET", 0x10, 0x0F00, 0},
      {"busy wrapper: a disk read that clears the carry", 0x13, 0x0201, 0},
      {"busy wrapper: RETF 2 with the flags left alone", 0x14, 0x0300, 0},
      {"busy wrapper: the printer", 0x17, 0x0200, 0},
      {"keyboard service: is a key waiting", 0x16, 0x0100, 0},
      {"keyboard service: the read turned into a poll", 0x16, 0x0000, scanA},
      {"keyboard service: the enhanced read", 0x16, 0x1000, scanA},
      {"keyboard service: shift flags", 0x16, 0x0200, 0},
      {"DOS console call: output", 0x21, 0x0241, 0},
      {"DOS console call: read a character", 0x21, 0x0100, scanA},
      {"DOS call passed on: the version", 0x21, 0x3000, 0},
      {"DOS call passed on: one that fails with the carry", 0x21, 0x5900, 0},
      {"absolute disk read", 0x25, 0x0002, 0},
      {"absolute disk write", 0x26, 0x0002, 0},
      {"DOS idle", 0x28, 0x0000, 0},
  };
  const uint16_t allResults = carryFlag | zeroFlag | signFlag | overflowFlag;
  const uint16_t patterns[] = {interruptFlag, static_cast<uint16_t>(interruptFlag | allResults), allResults};
  for (const Case& c : cases) {
    for (const uint16_t flags : patterns) {
      // Index 0 is the bare service and index 1 the same call through the kernel, each on a PC of
      // its own so that keys or flags from one run cannot leak into the other.
      std::string results[2];
      for (const bool attached : {false, true}) {
        KernelRig rig;
        if (attached) attachKernel(rig.kernel, rig.program);
        // Without a queued key the blocking reads would have nothing to wait for.
        if (c.key != 0) rig.pc.queueKeystroke(c.key);
        Registers r;
        r.ax = c.ax;
        r.cx = 1;
        r.flags = flags;
        results[attached ? 1 : 0] = describe(rig.pc.stackedCall(c.vector, r));
        EXPECT_EQ(rig.kernel.state.biosBusy, 0) << c.what;
        EXPECT_EQ(rig.kernel.state.dosConsoleCall, 0) << c.what;
        EXPECT_TRUE(rig.pc.faults().empty()) << c.what << "\n" << rig.pc.faultReport();
      }
      EXPECT_EQ(results[1], results[0]) << c.what << ", caller's flags " << std::hex << flags;
    }
  }
}

// The foreground is loaded last, so it is the process that ends. Its exit code is the 7 that was
// in AL, which is why the filter may change only the high byte of AX.
TEST(DosCallFilter, TurnsTerminateIntoTheTerminateWithCode) {
  KernelRig rig;
  attachKernel(rig.kernel, rig.program);
  SimulatedProgram& foreground = rig.pc.load();
  Registers r;
  r.ax = 0x0007;
  rig.pc.dosCall(r);
  EXPECT_TRUE(rig.pc.ended(foreground.psp()));
  EXPECT_EQ(rig.pc.exitCode(foreground.psp()), 7);
  EXPECT_EQ(rig.pc.dosFunctions().back(), 0x4C);
  EXPECT_EQ(rig.kernel.state.dosConsoleCall, 0);
  EXPECT_TRUE(rig.pc.faults().empty()) << rig.pc.faultReport();
}

// A console flag left set would make the timer decision take any later DOS call for a console wait
// and pop up in the middle of it.
TEST(DosCallFilter, ClearsTheConsoleFlagAfterAConsoleCall) {
  KernelRig rig;
  attachKernel(rig.kernel, rig.program);
  rig.pc.queueKeystroke(scanA);
  EXPECT_EQ(rig.pc.readCharacterThroughDos(), 'a');
  EXPECT_EQ(rig.kernel.state.dosConsoleCall, 0);
  EXPECT_EQ(rig.pc.inDos(), 0);
  EXPECT_TRUE(rig.pc.faults().empty()) << rig.pc.faultReport();
}

// Both ways of not holding a vector: 21h before the attach, when nothing is hooked, and 33h after
// it, which is not among the vectors the kernel takes.
TEST(HandleInterrupt, DoesNothingForAVectorItDoesNotHold) {
  KernelRig rig;
  Registers r;
  EXPECT_EQ(handleInterrupt(rig.kernel, rig.program, 0x21, r), Effect::notHooked);
  attachKernel(rig.kernel, rig.program);
  EXPECT_EQ(handleInterrupt(rig.kernel, rig.program, 0x33, r), Effect::notHooked);
}

// On DOS 2.11 the critical error byte must be 1 during the calls that get and set the process, and
// 0 again after them; on 3.30 it is not touched. A byte left at 1 would block every later pop-up.
TEST(ProcessCalls, RaiseTheCriticalErrorByteOnlyOnDos2) {
  for (const DosFlavour flavour : {DosFlavour::dos211, DosFlavour::dos330}) {
    SimulatedPc pc(flavour);
    SimulatedCopy copy(pc);
    const uint8_t expected = flavour == DosFlavour::dos211 ? 1 : 0;
    const uint16_t psp = getProcess(copy.kernel(), copy.program());
    EXPECT_EQ(psp, copy.program().psp());
    setProcess(copy.kernel(), copy.program(), psp);
    // An empty record would let the loop below pass without having checked anything.
    ASSERT_FALSE(pc.criticalErrorAtPspCalls().empty());
    for (const uint8_t seen : pc.criticalErrorAtPspCalls()) EXPECT_EQ(seen, expected);
    EXPECT_EQ(pc.criticalError(), 0);
  }
}

}  // namespace
}  // namespace selfdoc
