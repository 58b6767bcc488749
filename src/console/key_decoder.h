// KeyDecoder turns the bytes a terminal sends for keys into PC key codes.
//
// A terminal reports a key as a character (UTF-8), a control byte, or an
// escape sequence (ESC [ A for Up, ESC O P for F1, ESC [ 1 ; 5 D for
// Ctrl+Left ...). The viewer wants what the PC keyboard BIOS gives: the
// character's code page 437 byte, or minus the key's scan code. The decoder is
// a pure parser: bytes and the time they arrived go in, KeyCodes come out, so
// tests feed it byte by byte without a terminal. The full table of sequences
// is in doc/keys.md.
//
// Esc is also the first byte of every sequence, so a lone ESC becomes the Esc
// key (27) only when nothing follows it for escapeDelayMs; the binding asks
// waitMs() how long to wait for the rest before calling next() again. ESC
// followed by anything that starts no sequence is Esc and then that key:
// terminals deliver Esc and the key typed next in one read, and the viewer
// has no use for Alt with a character.
//
// Memory is bounded whatever arrives: a sequence is parsed as it comes (at
// most a few numbers kept), unknown or overlong sequences are swallowed
// whole, and at most queueCapacity decoded keys wait to be taken.
#pragma once

#include <cstdint>
#include <optional>

#include "console/display.h"

namespace selfdoc {

class KeyDecoder {
 public:
  // Long enough for the bytes of one sequence to arrive together, short enough
  // that Esc does not feel slow.
  static constexpr int64_t escapeDelayMs = 40;
  static constexpr int queueCapacity = 32;

  // One byte from the terminal, received at nowMs (any monotonic clock in
  // milliseconds; it must not run backwards).
  void feed(uint8_t byte, int64_t nowMs);
  // The next decoded key, if one is complete at nowMs.
  std::optional<KeyCode> next(int64_t nowMs);
  // Milliseconds from nowMs until a sequence waiting for more bytes is given
  // up and decoded as far as it goes (a lone ESC as Esc); 0 when that is due
  // now, -1 when nothing waits on the clock.
  int64_t waitMs(int64_t nowMs) const;
  // Decoded keys waiting to be taken.
  int queued() const { return queueSize_; }
  // How many bytes can be fed without losing a key: the queue's free places
  // less the keys that bytes already fed may still give (a held ESC becomes
  // Esc and the key after it).
  int room() const { return queueCapacity - queueSize_ - held(); }

 private:
  enum class State : uint8_t { ground, escape, csi, linuxFunction, ss3, utf8 };
  static constexpr int maxParameters = 4;

  void ground(uint8_t byte);
  void afterEscape(uint8_t byte);
  void inCsi(uint8_t byte);
  void inSs3(uint8_t byte);
  void inUtf8(uint8_t byte);
  bool collectParameter(uint8_t byte);
  void finishCsi(uint8_t final);
  void finishSs3(uint8_t final);
  void expire(int64_t nowMs);
  void endUnread(uint8_t byte);
  void pushEscapeAnd(uint8_t introducer);
  int held() const;
  void startSequence(State state);
  void push(KeyCode key);

  State state_ = State::ground;
  int64_t lastByteMs_ = 0;
  // Parameters of the sequence being read; values are capped so that a long
  // run of digits cannot overflow.
  uint16_t parameters_[maxParameters] = {};
  uint8_t parameterCount_ = 0;
  bool sawDigit_ = false;
  bool unusual_ = false;     // private marker, intermediate or sub-parameter: not a key we know
  uint8_t sequenceBytes_ = 0;  // bytes after the introducer, to tell "ESC [" alone
  // UTF-8 being assembled.
  char32_t codePoint_ = 0;
  uint8_t continuationLeft_ = 0;
  char32_t minimumCodePoint_ = 0;

  KeyCode queue_[queueCapacity] = {};
  uint8_t queueHead_ = 0;
  uint8_t queueSize_ = 0;
};

}  // namespace selfdoc
