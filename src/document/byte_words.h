// Machine words taken as rows of bytes, for the loops that go through text
// and line codes a word at a time (the line decoder, the search): loads and
// stores at any address, a byte repeated across a word, and the number of
// the first byte a mask marks.
//
// The build says whether the loops go a word at a time: SELFDOC_WORD_STEPS
// is 1 in CMake's builds and 0 in the DOS build, whose loops go a byte at a
// time: its one 64 KB segment has little room to spare, and a 386 finds a
// set bit slowly (bsf takes up to some 40 cycles), which would eat what a
// word step saves.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace selfdoc::bytewords {

constexpr bool wordSteps = SELFDOC_WORD_STEPS != 0;
using Word = std::conditional_t<wordSteps, uint64_t, uint32_t>;
constexpr std::size_t wordBytes = sizeof(Word);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a word must be its lowest");

constexpr Word everyByte(uint8_t b) { return static_cast<Word>(~Word{0} / 0xFFu * b); }
// Bit 7 of every byte: the marks of the mask operations below.
constexpr Word highBits = everyByte(0x80);

inline Word loadWord(const void* p) {
  Word w;
  std::memcpy(&w, p, wordBytes);
  return w;
}

inline void storeWord(void* p, Word w) { std::memcpy(p, &w, wordBytes); }

// The number of the first (lowest) byte marked in `marks`, which is not 0.
inline std::size_t firstMarked(Word marks) { return static_cast<std::size_t>(std::countr_zero(marks)) / 8; }

// Marks the zero bytes of w. Only the first mark is sure (a borrow may mark
// a byte above it), which is all firstMarked reads.
constexpr Word zeroMarks(Word w) { return static_cast<Word>((w - everyByte(1)) & ~w & highBits); }

}  // namespace selfdoc::bytewords
