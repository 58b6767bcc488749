// DosResidentHost: the resident operations on DOS, real or simulated.
//
// installResident, findResidentCopy, stayResident, removeResident and
// popDown as the memory control block chain, the identity marker and the
// resident kernel (kernel.h) make them, over a ResidentPlatform. It also
// does the resident side of the program start (startProgram), which must
// run before the viewer's start-up: the DOS bytes located, the program
// block shrunk to the image so that what stays resident is only the image.
#pragma once

#include <cstdint>
#include <string_view>

#include "resident/kernel.h"
#include "resident/kernel_state.h"
#include "resident/resident_host.h"
#include "resident/resident_platform.h"

namespace selfdoc {

// What the program knows about its own image: where its identity marker
// lies (its data segment and the marker's offset there) and how many
// paragraphs its block needs from the PSP to the top of its stack.
struct ResidentImage {
  FarAddress marker;
  uint16_t paragraphs = 0;
};

class DosResidentHost : public ResidentHost {
 public:
  // `resumePoint` is where every pop-up enters the viewer.
  DosResidentHost(ResidentPlatform& platform, ResidentImage image, ResumePoint resumePoint = {});
  DosResidentHost(const DosResidentHost&) = delete;
  DosResidentHost& operator=(const DosResidentHost&) = delete;

  void setResumePoint(ResumePoint resumePoint) { resumePoint_ = resumePoint; }

  // At program start: locateDosFlags, the own PSP kept, the program block
  // resized to the image (false when DOS refuses; the program can still
  // run, and going resident keeps the image size anyway), the data segment
  // word written into the marker.
  bool startProgram();

  int16_t installResident(HotKey hotKey, std::string_view identity) override;
  uint16_t findResidentCopy(std::string_view identity) override;
  void stayResident(std::string_view identity) override;
  int16_t removeResident() override;
  void popDown() override;

  // Frees every block the PSP owns, with that PSP current meanwhile. False
  // at the first block DOS will not free, or when the chain is broken.
  bool freeCopyMemory(uint16_t psp);

  Kernel& kernel() { return kernel_; }
  const Kernel& kernel() const { return kernel_; }
  ResidentPlatform& platform() { return platform_; }
  const ResidentImage& image() const { return image_; }

 private:
  ResidentPlatform& platform_;
  ResidentImage image_;
  ResumePoint resumePoint_;
  Kernel kernel_;
};

// One memory control block.
struct MemoryBlock {
  uint16_t segment = 0;  // of the control block; the memory follows one paragraph on
  uint8_t kind = 0;      // blockInChain or lastBlock
  uint16_t owner = 0;    // PSP, 0 = free
  uint16_t size = 0;     // paragraphs
};

// Walks the chain from the first block to the 'Z' block, that one included,
// calling visit(block) for each; visit returns false to stop. Returns false
// when the chain is broken (a block that is neither 'M' nor 'Z', or one
// that would lie past the top of memory): DOS's own "memory allocation
// error", which must not send a walk through arbitrary memory.
template <typename Visit>
bool walkMemoryBlocks(ResidentPlatform& platform, Visit visit) {
  uint32_t segment = platform.firstMemoryBlock();
  for (;;) {
    const auto at = static_cast<uint16_t>(segment);
    MemoryBlock block{at, platform.readByte(at, 0), readWord(platform, at, 1), readWord(platform, at, 3)};
    if (block.kind != blockInChain && block.kind != lastBlock) return false;
    if (!visit(block)) return true;
    if (block.kind == lastBlock) return true;
    segment += uint32_t{block.size} + 1u;
    if (segment > 0xFFFFu) return false;
  }
}

}  // namespace selfdoc
