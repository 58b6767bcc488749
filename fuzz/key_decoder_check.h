// The key decoder check: terminal bytes and their arrival times into the
// KeyDecoder, and what must hold whatever arrives: every key is a PC key
// code (1 to 255, or minus a scan code 1 to 255), never more keys wait than
// the queue holds, no byte turns into more than one key, the wait the
// decoder asks for is never longer than the Esc delay, once that delay has
// passed nothing waits on the clock, and the same bytes at the same times
// decode the same way twice.
//
// The input is read in pairs: a byte for the terminal, then a control byte
// whose low six bits are the milliseconds since the byte before, bit 6 asks
// for the keys complete at that moment, and bit 7 also waits out whatever
// the decoder asks to wait for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "findings.h"

namespace selfdoc::fuzz {

namespace detail {

inline bool validKeyCode(KeyCode key) { return (key >= 1 && key <= 255) || (key >= -255 && key <= -1); }

inline std::vector<KeyCode> decodeKeys(Findings& findings, const uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  std::vector<KeyCode> keys;
  int64_t now = 1000;
  std::size_t bytesFed = 0;

  auto take = [&](const char* when) {
    int taken = 0;
    while (auto key = decoder.next(now)) {
      ++taken;
      if (!findings.expect(validKeyCode(*key), [&] {
            return std::string(std::string("key code ") + std::to_string(*key) + " " + when);
          }))
        return;
      keys.push_back(*key);
    }
    findings.expect(taken <= KeyDecoder::queueCapacity, [&] {
      return std::string(std::to_string(taken) + " keys waited at once " + when + "; the queue holds " +
                         std::to_string(KeyDecoder::queueCapacity));
    });
    findings.expect(keys.size() <= bytesFed, [&] {
      return std::string(std::to_string(keys.size()) + " keys from " + std::to_string(bytesFed) + " bytes " +
                         when);
    });
  };
  auto checkWait = [&](const char* when) -> int64_t {
    const int64_t wait = decoder.waitMs(now);
    findings.expect(wait == -1 || (wait >= 0 && wait <= KeyDecoder::escapeDelayMs),
                    [&] { return std::string("waitMs answers " + std::to_string(wait) + " " + when); });
    return wait;
  };

  for (std::size_t i = 0; i < size && findings.clean(); i += 2) {
    const uint8_t byte = data[i];
    const uint8_t control = i + 1 < size ? data[i + 1] : 0;
    now += control & 0x3F;
    decoder.feed(byte, now);
    ++bytesFed;
    checkWait("after a byte");
    if ((control & 0x40) != 0) take("after a byte");
    if ((control & 0x80) != 0) {
      const int64_t wait = checkWait("before waiting");
      if (wait > 0) now += wait;
      take("after waiting");
    }
  }
  if (!findings.clean()) return keys;

  now += KeyDecoder::escapeDelayMs;
  take("at the end");
  findings.expect(decoder.next(now) == std::nullopt,
                  [&] { return std::string("a key appears after the queue was emptied"); });
  findings.expect(decoder.waitMs(now) == -1, [&] {
    return std::string("something still waits on the clock after the Esc delay has passed with no byte");
  });
  return keys;
}

}  // namespace detail

inline std::string checkKeyDecoderInput(const uint8_t* data, std::size_t size) {
  Findings findings;
  const std::vector<KeyCode> first = detail::decodeKeys(findings, data, size);
  if (!findings.clean()) return findings.first();
  const std::vector<KeyCode> second = detail::decodeKeys(findings, data, size);
  findings.expect(first == second, [&] {
    return std::string("the same bytes at the same times decode to other keys the second time");
  });
  return findings.first();
}

}  // namespace selfdoc::fuzz
