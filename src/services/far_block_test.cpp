/*
 * Checks the far block's promises at their edges: the size limit, copies that just fit or just
 * miss, overlapping moves, and resizing. The later tests use blocks through their callers, with a
 * real temporary file read by the host services and a page index filled to its largest size.
 */
#include "services/far_block.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "document/page_index.h"
#include "support/host_services.h"
#include "support/temp_dir.h"

namespace selfdoc {
namespace {

TEST(FarBlockTest, AllocatesZerosUpTo64KilobytesAndNoMore) {
  FarBlock block;
  EXPECT_TRUE(block.allocate(farBlockLimit));
  EXPECT_EQ(block.size(), farBlockLimit);
  EXPECT_EQ(block.at(0), 0);
  EXPECT_EQ(block.at(farBlockLimit - 1), 0);
  // One byte too many is refused, and the old block is gone as well, since allocate releases it
  // before checking the size.
  EXPECT_FALSE(block.allocate(farBlockLimit + 1));
  EXPECT_EQ(block.size(), 0u);
}

TEST(FarBlockTest, CopiesOnlyWhollyInsideTheBlock) {
  FarBlock block;
  ASSERT_TRUE(block.allocate(16));
  block.fill('.');
  const std::array<uint8_t, 4> abcd{'a', 'b', 'c', 'd'};
  struct Case {
    uint32_t offset;
    bool inside;
  };
  // Four bytes at 12 end exactly at 16; at 13 they would need a 17th. With the last offset, offset
  // + count would wrap round to 3 in 32 bits, so a check by plain addition would let it pass.
  for (const Case c : {Case{0, true}, Case{12, true}, Case{13, false}, Case{16, false}, Case{0xFFFFFFFFu, false}}) {
    block.write(c.offset, abcd.data(), 4);
    // Nonzero to begin with, so that the zeros expected after a refused read must come from the
    // read itself.
    std::array<uint8_t, 4> back{9, 9, 9, 9};
    block.read(c.offset, back.data(), 4);
    EXPECT_EQ(back == abcd, c.inside) << c.offset;
    if (!c.inside) {
      EXPECT_EQ(back, (std::array<uint8_t, 4>{0, 0, 0, 0})) << c.offset;
    }
    std::array<uint8_t, 4> scratch{};
    const uint8_t* seen = block.view(c.offset, 4, scratch.data());
    EXPECT_EQ(std::equal(abcd.begin(), abcd.end(), seen), c.inside) << c.offset;
  }
  EXPECT_EQ(block.at(4), '.');
  EXPECT_EQ(block.at(16), 0);
}

TEST(FarBlockTest, MovesOverlappingRangesEitherWay) {
  FarBlock block;
  ASSERT_TRUE(block.allocate(8));
  const uint8_t bytes[] = {'1', '2', '3', '4', '5', '6', '7', '8'};
  block.write(0, bytes, 8);
  // Target above source: 12345678 becomes 12123478. A plain forward copy would overwrite '3' and
  // '4' before reading them.
  block.move(2, 0, 4);
  // Target below source: "234" from offset 3 lands at 0, giving 23423478.
  block.move(0, 3, 3);
  std::array<uint8_t, 8> back{};
  block.read(0, back.data(), 8);
  EXPECT_EQ(std::string(back.begin(), back.end()), "23423478");
  block.move(6, 0, 4);  // would leave the block: nothing moves
  block.read(0, back.data(), 8);
  EXPECT_EQ(std::string(back.begin(), back.end()), "23423478");
}

TEST(FarBlockTest, ResizeKeepsTheBytesAndSwapTradesBlocks) {
  FarBlock block;
  ASSERT_TRUE(block.allocate(4));
  const uint8_t bytes[] = {'w', 'x', 'y', 'z'};
  block.write(0, bytes, 4);
  ASSERT_TRUE(block.resize(8192));
  EXPECT_EQ(block.size(), 8192u);
  EXPECT_EQ(block.at(3), 'z');
  // Unlike a refused allocate, a refused resize leaves the old block and its size alone.
  EXPECT_FALSE(block.resize(farBlockLimit + 1));
  EXPECT_EQ(block.size(), 8192u);
  FarBlock other;
  block.swap(other);
  EXPECT_EQ(block.size(), 0u);
  EXPECT_EQ(other.size(), 8192u);
  EXPECT_EQ(other.at(0), 'w');
}

// The host's read into a block: all of it where the file holds it, no more
// than the block holds, and a short read kept and failed as a read is.
TEST(FarBlockTest, AReadIntoABlockIsARead) {
  TempDir dir;
  HostDosServices dos("", "");
  std::string text;
  for (int i = 0; i < 1500; ++i) text += static_cast<char>('A' + i % 26);
  ASSERT_TRUE(writeFile(dir.file("f"), text));
  dos.openBinary(dir.file("f"), 2);
  FarBlock block;
  ASSERT_TRUE(block.allocate(1200));
  block.fill('.');
  // Positions are 1-based, so 101 is text[100]; the 1400 bytes from there are more than the block
  // holds.
  dos.seek(2, 101);
  EXPECT_EQ(dos.readInto(2, block, 2000), 1200) << "no more than the block holds";
  EXPECT_EQ(dos.errorState(), errorNone);
  std::string got(1200, 0);
  for (uint32_t i = 0; i < 1200; ++i) got[i] = static_cast<char>(block.at(i));
  EXPECT_EQ(got, text.substr(100, 1200));

  block.fill('.');
  dos.seek(2, 1001);
  // Position 1001 leaves 500 of the 1500 bytes, which fill block bytes 0 to 499.
  EXPECT_EQ(dos.readInto(2, block, 1200), 500);
  EXPECT_EQ(dos.errorState(), errorShortRead);
  EXPECT_EQ(block.at(499), static_cast<uint8_t>(text[1499]));
  EXPECT_EQ(block.at(500), '.') << "what did not arrive keeps its bytes";
  // Number 3 was never opened.
  EXPECT_EQ(dos.readInto(3, block, 10), 0);
  EXPECT_EQ(dos.errorState(), errorBadNumber);
}

TEST(PageIndexTest, TheLargestIndexKeepsEveryEntryIncludingTheLast) {
  PageIndex index;
  ASSERT_TRUE(index.allocate(maxPageCount));
  // Each entry gets its own values, and all are written before any is read, so one that overlapped
  // another would show. Positions beyond 65,535 also need more than 16 bits.
  for (int32_t k = 1; k <= maxPageCount; ++k) {
    index.setEntry(k, PageIndexEntry{static_cast<uint32_t>(k) * 1000u, static_cast<uint16_t>(k), 2});
  }
  for (int32_t k : {1, 2, 4095, 8189, 8190}) {
    const PageIndexEntry e = index.entry(k);
    EXPECT_EQ(e.position, static_cast<uint32_t>(k) * 1000u) << k;
    EXPECT_EQ(e.byteLength, k) << k;
    EXPECT_EQ(e.lineCount, 2) << k;
  }
  for (int32_t k : {0, -1, 8191}) EXPECT_EQ(index.entry(k).position, 0u) << k;
  // Entries count from 1, so a write to entry 0 must be dropped.
  index.setEntry(0, PageIndexEntry{7, 7, 7});
  EXPECT_EQ(index.entry(0).position, 0u);
  EXPECT_FALSE(index.allocate(maxPageCount + 1));
  EXPECT_EQ(index.count(), 0);
  EXPECT_EQ(index.entry(1).position, 0u);
}

}  // namespace
}  // namespace selfdoc
