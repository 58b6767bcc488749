/*
 * Checks polling and waiting for a key against scripted keys and an in-memory display. A poll
 * takes one entry and leaves lastKey alone, while a wait runs past zeros and stores what it
 * returns. The flush counter and the checking key source share one display, which lets the last
 * test see whether drawing was made visible before the keyboard was asked.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include "support/scripted_keys.h"

namespace selfdoc {
namespace {

// Records how often the screen was made visible, and whether it was before
// the keyboard was asked.
class FlushCountingDisplay : public CellDisplay {
 public:
  void flush() override { ++flushes; }
  int flushes = 0;
};

class FlushCheckingKeys : public ScriptedKeys {
 public:
  FlushCheckingKeys(const FlushCountingDisplay& display, std::initializer_list<KeyCode> keys)
      : ScriptedKeys(keys), display_(display) {}
  KeyCode readKey() override {
    // Once false the flag stays false, so a later flush cannot hide an early read.
    flushedBeforeEveryRead = flushedBeforeEveryRead && display_.flushes > 0;
    return ScriptedKeys::readKey();
  }
  KeyCode nextKey() override {
    flushedBeforeEveryRead = flushedBeforeEveryRead && display_.flushes > 0;
    return ScriptedKeys::nextKey();
  }
  bool flushedBeforeEveryRead = true;

 private:
  // Held by reference, so the display has to be declared before the keys and outlive them.
  const FlushCountingDisplay& display_;
};

TEST(ReadKeyTest, ReturnsZeroAtOnceWhenNoKeyWaits) {
  CellDisplay display;
  ScriptedKeys keys;
  Console console{display, keys};
  EXPECT_EQ(readKey(console), 0);
  EXPECT_EQ(readKey(console), 0);
  // Two polls of an empty script still do not count as running past its end.
  EXPECT_FALSE(keys.exhausted());  // polling is not waiting
}

TEST(ReadKeyTest, PassesKeyCodesThroughUnchanged) {
  CellDisplay display;
  ScriptedKeys keys{keyF1, keyShiftTab, -45 /* Alt+X */, keyEnter, 255, -255};
  Console console{display, keys};
  EXPECT_EQ(readKey(console), -59);
  EXPECT_EQ(readKey(console), -15);
  EXPECT_EQ(readKey(console), -45);
  EXPECT_EQ(readKey(console), 13);
  EXPECT_EQ(readKey(console), 255);
  EXPECT_EQ(readKey(console), -255);
  EXPECT_EQ(readKey(console), 0);
  EXPECT_EQ(console.lastKey, 0);  // only waitKey and fields set it
}

// A poll returns 0 both for this entry and for an empty queue; only the second read shows that the
// entry was removed.
TEST(ReadKeyTest, TakesOutAnEntryThatIsNoKey) {
  CellDisplay display;
  ScriptedKeys keys{0, 'a'};
  Console console{display, keys};
  EXPECT_EQ(readKey(console), 0);
  EXPECT_EQ(readKey(console), 'a');
}

TEST(WaitKeyTest, WaitsPastCtrlBreakEntriesAndStoresLastKey) {
  CellDisplay display;
  ScriptedKeys keys{0, 0, keyPageDown, 'x'};
  Console console{display, keys};
  EXPECT_EQ(waitKey(console), keyPageDown);
  EXPECT_EQ(console.lastKey, -81);
  // Two zeros and Page Down make three; the 'x' is left for the next wait.
  EXPECT_EQ(keys.consumed(), 3u);
  EXPECT_EQ(waitKey(console), 'x');
  EXPECT_EQ(console.lastKey, 'x');
}

TEST(WaitKeyTest, AnUsedUpScriptEndsTheWaitWithEsc) {
  CellDisplay display;
  ScriptedKeys keys{0};
  Console console{display, keys};
  EXPECT_EQ(waitKey(console), keyEscape);
  EXPECT_TRUE(keys.exhausted());
}

TEST(ScriptedKeysDeathTest, ALoopThatIgnoresEscAbortsInsteadOfHanging) {
  EXPECT_DEATH(
      {
        ScriptedKeys keys{'a'};
        for (;;) keys.nextKey();
      },
      "past the end");
}

TEST(KeyReadingTest, FlushesTheDisplayBeforeAskingTheKeyboard) {
  FlushCountingDisplay display;
  FlushCheckingKeys keys(display, {'a', 'b'});
  Console console{display, keys};
  EXPECT_EQ(readKey(console), 'a');
  EXPECT_EQ(waitKey(console), 'b');
  EXPECT_TRUE(keys.flushedBeforeEveryRead);
  // One flush for each of the two calls; the flag alone would be satisfied by a single early one.
  EXPECT_EQ(display.flushes, 2);
}

}  // namespace
}  // namespace selfdoc
