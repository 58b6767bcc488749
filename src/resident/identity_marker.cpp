/*
 * Builds the identity bytes of a marker, writes them to memory, flips their first word and
 * compares them. writeIdentityMarker takes its bytes from makeIdentityProbe, so a probe of the
 * same identity matches what was written. markerDistance and markerAt are opposites: one turns an
 * address into a distance from a control block, the other applies it to any block.
 */
#include "resident/identity_marker.h"

namespace selfdoc {

namespace {

uint16_t byteOffset(FarAddress at, uint16_t index) { return static_cast<uint16_t>(at.offset + index); }

}  // namespace

START_UP_CODE IdentityProbe makeIdentityProbe(std::string_view identity) {
  IdentityProbe probe;
  probe.length = static_cast<uint16_t>(identity.size() < identityLength ? identity.size() : identityLength);
  for (uint16_t i = 0; i < probe.length; ++i) probe.bytes[i] = static_cast<uint8_t>(identity[i]);
  // Both bytes are flipped whatever the length; a one-character identity gets FFh in byte 1,
  // outside the compared part.
  probe.bytes[0] = static_cast<uint8_t>(~probe.bytes[0]);
  probe.bytes[1] = static_cast<uint8_t>(~probe.bytes[1]);
  return probe;
}

uint32_t markerDistance(uint16_t psp, FarAddress marker) {
  const uint32_t block = static_cast<uint16_t>(psp - 1u);
  const uint32_t markerLinear = uint32_t{marker.segment} * 16u + marker.offset;
  // PSP 2001h with the marker at 2001:0400 gives 20410h - 20000h = 410h; markerAt turns that, for
  // block 3000h, into 3041:0000.
  return markerLinear - block * 16u;
}

FarAddress markerAt(uint16_t block, uint32_t distance) {
  // The segment takes the whole paragraphs so that the 18 bytes never
  // cross the end of the segment.
  return FarAddress{static_cast<uint16_t>(distance % 16u),
                    static_cast<uint16_t>(block + distance / 16u)};
}

START_UP_CODE void writeIdentityMarker(ResidentPlatform& platform, FarAddress marker, std::string_view identity) {
  const IdentityProbe probe = makeIdentityProbe(identity);
  for (uint16_t i = 0; i < identityLength; ++i) {
    platform.writeByte(marker.segment, byteOffset(marker, i), probe.bytes[i]);
  }
}

void complementMarkerWord(ResidentPlatform& platform, FarAddress marker) {
  // Flipping is its own inverse, so a second call would make the marker match again.
  for (uint16_t i = 0; i < 2; ++i) {
    const uint16_t at = byteOffset(marker, i);
    platform.writeByte(marker.segment, at, static_cast<uint8_t>(~platform.readByte(marker.segment, at)));
  }
}

START_UP_CODE bool markerMatches(ResidentPlatform& platform, FarAddress at, const IdentityProbe& probe) {
  // An empty probe compares nothing and matches at every address.
  for (uint16_t i = 0; i < probe.length; ++i) {
    if (platform.readByte(at.segment, byteOffset(at, i)) != probe.bytes[i]) return false;
  }
  return true;
}

}  // namespace selfdoc
