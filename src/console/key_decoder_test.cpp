#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selfdoc {
namespace {

constexpr int64_t later = KeyDecoder::escapeDelayMs;

// Feeds the bytes one at a time, 1 ms apart unless `gapMs` says otherwise,
// taking keys as they come, and then lets the escape delay run out.
std::vector<KeyCode> decode(const std::string& bytes, int64_t gapMs = 1) {
  KeyDecoder decoder;
  std::vector<KeyCode> keys;
  int64_t now = 1000;
  for (char c : bytes) {
    decoder.feed(static_cast<uint8_t>(c), now);
    while (auto key = decoder.next(now)) keys.push_back(*key);
    now += gapMs;
  }
  now += later;
  while (auto key = decoder.next(now)) keys.push_back(*key);
  return keys;
}

struct Case {
  const char* bytes;
  std::vector<KeyCode> keys;
};

// What terminals send for the keys the viewer tests, in the encodings of
// xterm and tmux, VT220, the Linux console and rxvt.
const Case sequences[] = {
    {"\x1bOP", {-59}}, {"\x1bOQ", {-60}}, {"\x1bOR", {-61}}, {"\x1bOS", {-62}},
    {"\x1b[11~", {-59}}, {"\x1b[12~", {-60}}, {"\x1b[13~", {-61}}, {"\x1b[14~", {-62}},
    {"\x1b[15~", {-63}}, {"\x1b[17~", {-64}}, {"\x1b[18~", {-65}}, {"\x1b[19~", {-66}},
    {"\x1b[20~", {-67}}, {"\x1b[21~", {-68}}, {"\x1b[23~", {-133}}, {"\x1b[24~", {-134}},
    {"\x1b[[A", {-59}}, {"\x1b[[B", {-60}}, {"\x1b[[C", {-61}}, {"\x1b[[D", {-62}}, {"\x1b[[E", {-63}},
    // Modified function keys: Shift, Ctrl, Alt.
    {"\x1b[1;2P", {-84}}, {"\x1b[1;5P", {-94}}, {"\x1b[1;3P", {-104}}, {"\x1bO2P", {-84}},
    {"\x1b[15;2~", {-88}}, {"\x1b[21;5~", {-103}}, {"\x1b[21;3~", {-113}}, {"\x1b[24;2~", {-136}},
    {"\x1b[A", {-72}}, {"\x1b[B", {-80}}, {"\x1b[C", {-77}}, {"\x1b[D", {-75}},
    {"\x1bOA", {-72}}, {"\x1bOB", {-80}}, {"\x1bOC", {-77}}, {"\x1bOD", {-75}},
    {"\x1b[1;2A", {-72}}, {"\x1b[1;3A", {-152}}, {"\x1b[1;5A", {-141}}, {"\x1b[1;5B", {-145}},
    {"\x1b[5~", {-73}}, {"\x1b[6~", {-81}}, {"\x1b[5;5~", {-132}}, {"\x1b[6;5~", {-118}},
    {"\x1b[H", {-71}}, {"\x1b[F", {-79}}, {"\x1bOH", {-71}}, {"\x1bOF", {-79}},
    {"\x1b[1~", {-71}}, {"\x1b[4~", {-79}}, {"\x1b[7~", {-71}}, {"\x1b[8~", {-79}},
    {"\x1b[1;5H", {-119}}, {"\x1b[1;5F", {-117}},
    {"\x1b[2~", {-82}}, {"\x1b[3~", {-83}}, {"\x1b[3;5~", {-147}},
    {"\x1b[Z", {-15}},
    {"\x1b[1;5D", {-115}}, {"\x1b[1;5C", {-116}}, {"\x1bO5D", {-115}}, {"\x1bO5C", {-116}},
    {"\x1b[5D", {-115}}, {"\x1bOd", {-115}}, {"\x1bOc", {-116}},  // old xterm, rxvt
    {"\x1b[1;6D", {-115}},                                        // Ctrl+Shift: Ctrl wins
    {"\x1b[5^", {-132}}, {"\x1b[2$", {-82}}, {"\x1b[d", {-75}},   // rxvt
    {"\r", {13}}, {"\n", {13}}, {"\x1bOM", {13}},
    {"\x7f", {8}}, {"\x08", {8}}, {"\t", {9}}, {"\x01", {1}}, {"\x1a", {26}},
    {"\x1bOp", {'0'}}, {"\x1bOy", {'9'}}, {"\x1bOk", {'+'}}, {"\x1bOj", {'*'}},
    // Text.
    {"aZ~ ", {'a', 'Z', '~', ' '}},
    {"\xc3\xa9", {130}},          // e acute
    {"\xe2\x98\xba", {1}},        // the smiling face of character 1
    {"\xe2\x95\x90", {0xCD}},     // double horizontal line
    {"\xc2\xa0", {255}},
    {"\xe2\x82\xac", {}},         // the euro sign has no code page 437 byte
    {"\xf0\x9f\x98\x80x", {'x'}},  // nor has an emoji
};

TEST(KeyDecoder, DecodesEachSequenceFedByteByByte) {
  for (const Case& c : sequences) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
}

TEST(KeyDecoder, DecodesEachSequenceArrivingAtOnce) {
  for (const Case& c : sequences) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(decode(c.bytes, 0), c.keys);
  }
}

TEST(KeyDecoder, NulIsCtrlAtNotNoKey) {
  EXPECT_EQ(decode(std::string("\0", 1)), std::vector<KeyCode>{-3});
  EXPECT_EQ(decode(std::string("\x1b\0", 2), 0), (std::vector<KeyCode>{27, -3}));
}

TEST(KeyDecoder, KeysInARowStaySeparate) {
  EXPECT_EQ(decode("\x1b[A\x1bOPq\x1b[6~\r"), (std::vector<KeyCode>{-72, -59, 'q', -81, 13}));
}

TEST(KeyDecoder, LoneEscapeWaitsForTheDelay) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.waitMs(0), -1);
  decoder.feed(0x1B, 100);
  EXPECT_EQ(decoder.next(100), std::nullopt);
  EXPECT_EQ(decoder.waitMs(100), later);
  EXPECT_EQ(decoder.waitMs(110), later - 10);
  EXPECT_EQ(decoder.next(100 + later - 1), std::nullopt);
  EXPECT_EQ(decoder.waitMs(100 + later + 5), 0);
  EXPECT_EQ(decoder.next(100 + later), std::optional<KeyCode>(27));
  EXPECT_EQ(decoder.waitMs(100 + later), -1);
  EXPECT_EQ(decoder.next(100 + later), std::nullopt);
}

TEST(KeyDecoder, EscapeThenALateLetterIsTwoKeys) {
  // Esc pressed, and x typed well after: not Alt+X.
  EXPECT_EQ(decode("\x1bx", later + 5), (std::vector<KeyCode>{27, 'x'}));
  EXPECT_EQ(decode("\x1b[A", later), (std::vector<KeyCode>{27, '[', 'A'}));
}

TEST(KeyDecoder, EscapeTwiceGivesTheFirstAtOnce) {
  KeyDecoder decoder;
  decoder.feed(0x1B, 0);
  decoder.feed(0x1B, 0);
  EXPECT_EQ(decoder.next(0), std::optional<KeyCode>(27));
  EXPECT_EQ(decoder.next(0), std::nullopt);
  EXPECT_EQ(decoder.next(later), std::optional<KeyCode>(27));
}

// tmux (escape-time 500 ms), screen and ssh hand on Esc and the key typed
// right after it in one read. Unless the bytes form a sequence, ESC and a
// character is Esc and then that character: Alt with a character means
// nothing to the viewer.
TEST(KeyDecoder, EscapeFollowedAtOnceByAKeyIsEscThenTheKey) {
  const Case cases[] = {
      {"\x1b" "4", {27, '4'}},             // Esc, then 4: leave the pager, then the menu
      {"\x1b" "1", {27, '1'}}, {"\x1b" "0", {27, '0'}},
      {"\x1bx", {27, 'x'}}, {"\x1bX", {27, 'X'}}, {"\x1b" "f", {27, 'f'}},
      {"\x1b ", {27, ' '}}, {"\x1b=", {27, '='}}, {"\x1b~", {27, '~'}},
      // With a control key it is Alt with that key, which the viewer ignores:
      // what terminals send for the resident hot keys, pressed in a pop-up.
      {"\x1b\x04", {-32}}, {"\x1b\x16", {-47}}, {"\x1b\t", {-165}}, {"\x1b\x7f", {-14}},
      {"\x1b\x08", {-14}}, {"\x1b\r", {-28}}, {"\x1b\n", {-28}}, {"\x1b\x1a", {-44}},
      {"\x1b\x1c", {27, 28}},  // no letter's control byte: Esc and that key
      {"\x1b\x1b", {27, 27}},              // Esc twice
      {"\x1b\x1b[A", {27, -72}},           // Esc, then Up
      {"\x1b\xc3\xa9", {27, 130}},         // Esc, then a UTF-8 character
      {"\x1b\xe2\x82\xac", {27}},         // ... one without a code page 437 byte
      {"\x1b\xff", {27}}, {"\x1b\x80" "a", {27, 'a'}},  // bytes that start no character
      {"\x1b[", {27, '['}}, {"\x1bO", {27, 'O'}},       // the introducers alone
      {"\x1b[\r", {27, '[', 13}}, {"\x1bO\x1b", {27, 'O', 27}}, {"\x1b[\x04", {27, '[', 4}},
      {"\x1b[A", {-72}}, {"\x1b[1;5D", {-115}}, {"\x1bOP", {-59}},  // sequences stay keys
      {"\x1b[[A", {-59}},
      {"\x1b[x", {}}, {"\x1b[?1;2c", {}}, {"\x1bOz", {}},  // ... and unknown ones stay swallowed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(decode(c.bytes, 0), c.keys) << "arriving at once";
    EXPECT_EQ(decode(c.bytes), c.keys) << "byte by byte";
  }
}

TEST(KeyDecoder, RoomCountsTheKeysAHeldEscapeWillGive) {
  // A reader that feeds no more than room() bytes loses nothing, also when
  // each ESC becomes two keys with the byte after it.
  std::string bytes;
  for (int i = 0; i < 3 * KeyDecoder::queueCapacity; ++i) bytes += i % 2 ? "\x1b[A" : "\x1bx";
  KeyDecoder decoder;
  std::vector<KeyCode> keys;
  size_t fed = 0;
  while (fed < bytes.size()) {
    ASSERT_GT(decoder.room(), 0);
    while (fed < bytes.size() && decoder.room() > 0) decoder.feed(static_cast<uint8_t>(bytes[fed++]), 0);
    while (auto key = decoder.next(0)) keys.push_back(*key);
  }
  std::vector<KeyCode> expected;
  for (int i = 0; i < 3 * KeyDecoder::queueCapacity; ++i) {
    if (i % 2) {
      expected.push_back(-72);
    } else {
      expected.push_back(27);
      expected.push_back('x');
    }
  }
  EXPECT_EQ(keys, expected);
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  const Case cases[] = {
      {"\x1b[99;3qa", {'a'}},        // a CSI for no key
      {"\x1b[?1;2cb", {'b'}},        // a device attributes report
      {"\x1b[<0;12;5Mc", {'c'}},     // an SGR mouse report
      {"\x1b[200~d", {'d'}},         // bracketed paste start
      {"\x1b[1:2Ae", {'e'}},         // sub-parameters
      {"\x1b[ Af", {'f'}},           // an intermediate byte
      {"\x1b[[Zg", {'g'}},           // no Linux console key
      {"\x1bOzh", {'h'}},            // an SS3 for no key
      {"\x1b[E\x1b[G", {}},          // the keypad's middle key
      {"\x1b[9999999999999999999~i", {'i'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
}

TEST(KeyDecoder, ASequenceBrokenOffLeavesTheBreakingByte) {
  EXPECT_EQ(decode("\x1b[1\r"), std::vector<KeyCode>{13});
  EXPECT_EQ(decode("\x1b[1;\x1b[B"), std::vector<KeyCode>{-80});
  EXPECT_EQ(decode("\x1b[1;5\t"), std::vector<KeyCode>{9});
}

TEST(KeyDecoder, ASequenceGivenUpAfterTheDelayLeavesTheRestAsText) {
  KeyDecoder decoder;
  for (char c : std::string("\x1b[1")) decoder.feed(static_cast<uint8_t>(c), 0);
  EXPECT_EQ(decoder.waitMs(0), later);
  EXPECT_EQ(decoder.next(later), std::nullopt);
  EXPECT_EQ(decoder.waitMs(later), -1);
  decoder.feed('~', later + 1);
  EXPECT_EQ(decoder.next(later + 1), std::optional<KeyCode>('~'));
}

TEST(KeyDecoder, EndlessGarbageUsesNoMemory) {
  KeyDecoder decoder;
  decoder.feed(0x1B, 0);
  decoder.feed('[', 0);
  for (int i = 0; i < 1000000; ++i) decoder.feed(static_cast<uint8_t>(i % 2 ? ';' : '9'), 0);
  EXPECT_EQ(decoder.next(0), std::nullopt);
  decoder.feed('~', 0);
  decoder.feed('k', 0);
  EXPECT_EQ(decoder.next(0), std::optional<KeyCode>('k'));
}

TEST(KeyDecoder, QueueOfUntakenKeysIsBounded) {
  KeyDecoder decoder;
  for (int i = 0; i < 10 * KeyDecoder::queueCapacity; ++i) decoder.feed('a', 0);
  decoder.feed('b', 0);
  int taken = 0;
  while (auto key = decoder.next(0)) {
    EXPECT_EQ(*key, 'a');
    ++taken;
  }
  EXPECT_EQ(taken, KeyDecoder::queueCapacity);
  decoder.feed('c', 0);
  EXPECT_EQ(decoder.next(0), std::optional<KeyCode>('c'));
}

TEST(KeyDecoder, MalformedUtf8IsDropped) {
  const Case cases[] = {
      {"\xc3" "a", {'a'}},             // lead byte without its continuation
      {"\xa9" "b", {'b'}},             // a stray continuation byte
      {"\xc0\x80" "c", {'c'}},         // overlong NUL
      {"\xe0\x80\xaf" "d", {'d'}},     // overlong slash
      {"\xed\xa0\x80" "e", {'e'}},     // a surrogate
      {"\xf4\x90\x80\x80" "f", {'f'}}, // beyond U+10FFFF
      {"\xff\xfe" "g", {'g'}},
      {"\xe2\x98\x1b[A", {-72}},       // broken off by a sequence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
}

}  // namespace
}  // namespace selfdoc
