// The identity marker: the record by which a copy of the program recognises
// another copy that is resident.
//
//   offset 0, 16 bytes: the first n = min(length, 16) characters of the
//     identity, the other bytes zero, then the first word complemented
//   offset 16, u16: the data segment of the copy
//
// The record lies at the same distance from the copy's memory control block
// in every copy, so a searching copy looks at that one distance from each
// block. It is zero until the copy goes resident, and removal complements
// the first word back: the plain text left in freed memory matches no probe,
// and neither does the marker of a copy that never went resident. The
// complemented word is what keeps the probe that a searching copy builds
// from matching the plain identity text that every copy carries.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "resident/resident_platform.h"

namespace selfdoc {

constexpr uint16_t identityLength = 16;
constexpr uint16_t markerSegmentField = 16;  // where the data segment word lies
constexpr uint16_t markerSize = 18;

// The marker's 16 identity bytes as a copy writes them and a search compares
// them; only the first `length` take part in a comparison.
struct IdentityProbe {
  std::array<uint8_t, identityLength> bytes{};
  uint16_t length = 0;
};

IdentityProbe makeIdentityProbe(std::string_view identity);

// The marker's distance in bytes from the start of the copy's memory
// control block, which lies one paragraph before the PSP.
uint32_t markerDistance(uint16_t psp, FarAddress marker);
// The marker's place in the copy whose control block is at `block`.
FarAddress markerAt(uint16_t block, uint32_t distance);

// Writes the 16 identity bytes (not the segment word).
void writeIdentityMarker(ResidentPlatform& platform, FarAddress marker, std::string_view identity);
// Complements the first word in place.
void complementMarkerWord(ResidentPlatform& platform, FarAddress marker);
// True when the probe's bytes lie at the address.
bool markerMatches(ResidentPlatform& platform, FarAddress at, const IdentityProbe& probe);

}  // namespace selfdoc
