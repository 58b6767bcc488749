// ScriptedKeys: a keyboard that plays back a list of key codes, for tests.
//
// Each readKey or nextKey takes the next entry. An entry of 0 stands for a
// keyboard buffer entry that is no key (Ctrl+Break): it is taken out and
// reads as 0. When the list is used up, readKey answers 0 (no key waiting)
// and nextKey answers Esc (27) and sets exhausted(), so that every loop
// that waits for a key ends. A loop that ignores Esc too and keeps asking
// would hang the test; after pastEndLimit answers past the end the process
// aborts with a message instead.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "console/display.h"

namespace selfdoc {

// The key codes of a typed text, one per character.
inline std::vector<KeyCode> typedKeys(std::string_view text) {
  std::vector<KeyCode> keys;
  for (char c : text) keys.push_back(static_cast<KeyCode>(static_cast<unsigned char>(c)));
  return keys;
}

class ScriptedKeys : public KeySource {
 public:
  static constexpr KeyCode exhaustedKey = 27;
  // nextKey answers past the end before aborting. readKey is polled by
  // loops that stop on their own (a search run looks for Esc between
  // pages), so it may be asked many more times.
  static constexpr std::size_t pastEndLimit = 1000;
  static constexpr std::size_t pastEndPollLimit = 10'000'000;

  ScriptedKeys() = default;
  ScriptedKeys(std::initializer_list<KeyCode> keys) : keys_(keys) {}
  explicit ScriptedKeys(std::vector<KeyCode> keys) : keys_(std::move(keys)) {}

  void add(KeyCode key) { keys_.push_back(key); }
  void add(const std::vector<KeyCode>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  void addText(std::string_view text) { add(typedKeys(text)); }

  KeyCode readKey() override {
    if (next_ < keys_.size()) return keys_[next_++];
    pastEnd(polledPastEnd_, pastEndPollLimit, "readKey");
    return 0;
  }
  KeyCode nextKey() override {
    if (next_ < keys_.size()) return keys_[next_++];
    exhausted_ = true;
    pastEnd(waitedPastEnd_, pastEndLimit, "nextKey");
    return exhaustedKey;
  }

  // True once nextKey was asked for a key after the last one.
  bool exhausted() const { return exhausted_; }
  std::size_t consumed() const { return next_; }
  std::size_t remaining() const { return keys_.size() - next_; }

 private:
  static void pastEnd(std::size_t& count, std::size_t limit, const char* what) {
    if (++count > limit) {
      std::fprintf(stderr, "ScriptedKeys: %s asked %zu times past the end of the keys; the code under test does not stop\n",
                   what, count);
      std::abort();
    }
  }

  std::vector<KeyCode> keys_;
  std::size_t next_ = 0;
  bool exhausted_ = false;
  std::size_t polledPastEnd_ = 0;
  std::size_t waitedPastEnd_ = 0;
};

}  // namespace selfdoc
