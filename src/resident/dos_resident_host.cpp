/*
 * Carries a copy through its life on the memory block chain: start-up, search for an earlier copy,
 * hooking, going resident, removal. The calls depend on that order, since startProgram fills in
 * the process and marker segment that the search, the final termination and the removal rely on.
 * Kernel state is shared by them all, and chain walks serve both the search and the freeing.
 */
#include "resident/dos_resident_host.h"

#include "resident/identity_marker.h"

namespace selfdoc {

DosResidentHost::DosResidentHost(ResidentPlatform& platform, ResidentImage image,
                                 ResumePoint resumePoint)
    : platform_(platform), image_(image), resumePoint_(resumePoint) {}

START_UP_CODE bool DosResidentHost::startProgram() {
  locateDosFlags(kernel_, platform_);
  kernel_.ownProcess = getProcess(kernel_, platform_);
  writeWord(platform_, image_.marker.segment,
            static_cast<uint16_t>(image_.marker.offset + markerSegmentField), image_.marker.segment);
  return platform_.resizeBlock(kernel_.ownProcess, image_.paragraphs);
}

START_UP_CODE int16_t DosResidentHost::installResident(HotKey hotKey, std::string_view identity) {
  if (isAttached(kernel_)) return installKernelAttached;
  if (findResidentCopy(identity) != 0) return installCopyResident;
  // Hot key and resume point are stored before the kernel attaches, so a hooked kernel has them
  // from the start.
  kernel_.state.hotScanCode = hotKeyScanCode(hotKey);
  kernel_.state.hotShiftMask = hotKeyShiftMask(hotKey);
  kernel_.context.resumePoint = resumePoint_;
  attachKernel(kernel_, platform_);
  return installDone;
}

START_UP_CODE uint16_t DosResidentHost::findResidentCopy(std::string_view identity) {
  const IdentityProbe probe = makeIdentityProbe(identity);
  // An empty identity would match any memory at all.
  if (probe.length == 0) return 0;
  const uint16_t ownBlock = static_cast<uint16_t>(kernel_.ownProcess - 1u);
  const uint32_t distance = markerDistance(kernel_.ownProcess, image_.marker);
  uint16_t found = 0;
  walkMemoryBlocks(platform_, [&](const MemoryBlock& block) {
    // A resident copy owns its block, and the block holds the whole record:
    // a free block, or one too small, can only match by accident.
    if (block.segment == ownBlock || block.owner == 0) return true;
    // The size leaves out the control block's own paragraph: size 0x10 spans 17 * 16 = 272 bytes
    // from block.segment.
    if ((uint32_t{block.size} + 1u) * 16u < distance + markerSize) return true;
    const FarAddress at = markerAt(block.segment, distance);
    if (!markerMatches(platform_, at, probe)) return true;
    found = readWord(platform_, at.segment, static_cast<uint16_t>(at.offset + markerSegmentField));
    // A match whose segment word is zero does not end the walk. A broken chain leaves found at 0.
    return found == 0;
  });
  return found;
}

START_UP_CODE void DosResidentHost::stayResident(std::string_view identity) {
  writeIdentityMarker(platform_, image_.marker, identity);
  kernel_.context.wentResident = residentMark;
  platform_.terminateAndStayResident(0, image_.paragraphs);
}

int16_t DosResidentHost::removeResident() {
  // Detaching comes first, so that no memory is freed while vectors still lead into it. If freeing
  // then fails, the kernel stays detached.
  if (!detachKernel(kernel_, platform_)) return residentNotRemoved;
  if (!freeCopyMemory(kernel_.ownProcess)) return residentNotRemoved;
  complementMarkerWord(platform_, image_.marker);
  return residentRemoved;
}

void DosResidentHost::popDown() { selfdoc::popDown(kernel_, platform_); }

bool DosResidentHost::freeCopyMemory(uint16_t psp) {
  const uint16_t remembered = getProcess(kernel_, platform_);
  setProcess(kernel_, platform_, psp);
  bool freed = true;
  const bool whole = walkMemoryBlocks(platform_, [&](const MemoryBlock& block) {
    if (block.owner != psp) return true;
    // DOS frees by the memory's segment, one past the control block.
    freed = platform_.freeBlock(static_cast<uint16_t>(block.segment + 1u));
    return freed;
  });
  setProcess(kernel_, platform_, remembered);
  return freed && whole;
}

}  // namespace selfdoc
