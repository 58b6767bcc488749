/*
 * Checks the probe and the distance arithmetic on plain values, and the marker's life on a
 * simulated PC: zero after loading, matching once written, plain text again once complemented.
 */
#include "resident/identity_marker.h"

#include <gtest/gtest.h>

#include <string>

#include "support/simulated_pc.h"

namespace selfdoc {
namespace {

TEST(IdentityProbe, TakesSixteenCharactersAndComplementsTheFirstWord) {
  // The cut at 16 characters falls just before ".6"; 14 characters remain after the complemented
  // word.
  const IdentityProbe probe = makeIdentityProbe("selfdoc viewer 1.6 and more");
  EXPECT_EQ(probe.length, 16);
  EXPECT_EQ(probe.bytes[0], static_cast<uint8_t>(~'s'));
  EXPECT_EQ(probe.bytes[1], static_cast<uint8_t>(~'e'));
  EXPECT_EQ(std::string(probe.bytes.begin() + 2, probe.bytes.end()), "lfdoc viewer 1");
}

TEST(IdentityProbe, AShortIdentityLeavesZeros) {
  const IdentityProbe one = makeIdentityProbe("x");
  EXPECT_EQ(one.length, 1);
  EXPECT_EQ(one.bytes[0], static_cast<uint8_t>(~'x'));
  // Byte 1 was zero, so its complement is FFh, though a length of 1 keeps it out of comparisons.
  EXPECT_EQ(one.bytes[1], 0xFF) << "the first word is complemented whole";
  for (std::size_t i = 2; i < one.bytes.size(); ++i) EXPECT_EQ(one.bytes[i], 0);
  EXPECT_EQ(makeIdentityProbe("").length, 0);
}

TEST(IdentityMarker, WrittenMatchesAndComplementedBackMatchesNoMore) {
  SimulatedPc pc;
  SimulatedProgram& program = pc.load();
  const FarAddress marker = program.image().marker;
  const IdentityProbe probe = makeIdentityProbe(simulatedBanner);
  EXPECT_FALSE(markerMatches(program, marker, probe)) << "zero until the copy goes resident";
  writeIdentityMarker(program, marker, simulatedBanner);
  EXPECT_TRUE(markerMatches(program, marker, probe));
  complementMarkerWord(program, marker);
  EXPECT_FALSE(markerMatches(program, marker, probe));
  // The bytes are read back from the machine's memory, so this sees what complementing really left
  // there.
  std::string left;
  for (uint16_t i = 0; i < identityLength; ++i) {
    left += static_cast<char>(pc.byte(marker.segment, static_cast<uint16_t>(marker.offset + i)));
  }
  EXPECT_EQ(left, std::string(simulatedBanner.substr(0, 16))) << "the plain text stays";
  // Neither call writes past byte 15, so the word at offset 16 must still hold what it held before
  // them.
  EXPECT_EQ(pc.word(marker.segment, static_cast<uint16_t>(marker.offset + markerSegmentField)),
            program.psp())
      << "the data segment word is not touched";
}

TEST(IdentityMarker, LiesAtOneDistanceFromTheControlBlock) {
  EXPECT_EQ(markerDistance(0x2001, FarAddress{0x0400, 0x2001}), 16u + 0x0400u);
  // The segment is 40h paragraphs above the PSP, which adds 400h to the offset of 4.
  EXPECT_EQ(markerDistance(0x2001, FarAddress{0x0004, 0x2041}), 16u + 0x0404u);
  const FarAddress at = markerAt(0x3000, 16u + 0x0400u);
  // Linear addresses are compared because many segment and offset pairs name the same byte.
  EXPECT_EQ(uint32_t{at.segment} * 16u + at.offset, 0x30000u + 16u + 0x0400u);
  EXPECT_LT(at.offset, 16) << "the record never crosses its segment's end";
}

}  // namespace
}  // namespace selfdoc
