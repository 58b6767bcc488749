#include "console/key_decoder.h"

#include "services/code_page_437.h"

namespace selfdoc {

namespace {

constexpr uint8_t esc = 0x1B;
constexpr KeyCode enterKey = 13;
constexpr KeyCode backspaceKey = 8;
constexpr KeyCode escKey = 27;
constexpr KeyCode shiftTab = -15;
constexpr uint16_t parameterCap = 9999;

// The keys that terminals report with modifiers, and what the PC keyboard
// gives for them plain, with Shift, with Ctrl and with Alt (enhanced
// keyboard scan codes). Shift on the cursor keys changes nothing on a PC.
enum Named : uint8_t {
  up, down, left, right, home, end, pageUp, pageDown, insert, del,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, namedCount
};

struct Variants {
  KeyCode plain, shift, ctrl, alt;
};

constexpr Variants variants[namedCount] = {
    {-72, -72, -141, -152},  // Up
    {-80, -80, -145, -160},  // Down
    {-75, -75, -115, -155},  // Left
    {-77, -77, -116, -157},  // Right
    {-71, -71, -119, -151},  // Home
    {-79, -79, -117, -159},  // End
    {-73, -73, -132, -153},  // PgUp
    {-81, -81, -118, -161},  // PgDn
    {-82, -82, -146, -162},  // Ins
    {-83, -83, -147, -163},  // Del
    {-59, -84, -94, -104},   // F1
    {-60, -85, -95, -105},
    {-61, -86, -96, -106},
    {-62, -87, -97, -107},
    {-63, -88, -98, -108},
    {-64, -89, -99, -109},
    {-65, -90, -100, -110},
    {-66, -91, -101, -111},
    {-67, -92, -102, -112},
    {-68, -93, -103, -113},  // F10
    {-133, -135, -137, -139},  // F11
    {-134, -136, -138, -140},  // F12
};

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta (taken as Alt). When several are held the PC has no code for the
// combination; Ctrl wins over Alt, Alt over Shift.
constexpr unsigned shiftBit = 1, altBit = 2, ctrlBit = 4, metaBit = 8;

KeyCode withModifiers(Named key, unsigned modifiers) {
  const Variants& v = variants[key];
  if (modifiers & ctrlBit) return v.ctrl;
  if (modifiers & (altBit | metaBit)) return v.alt;
  if (modifiers & shiftBit) return v.shift;
  return v.plain;
}

unsigned modifierBits(uint16_t parameter) {
  return parameter > 1 ? static_cast<unsigned>(parameter - 1) : 0u;
}

// The final byte of ESC [ A style and ESC O A style sequences.
std::optional<Named> letterKey(uint8_t final) {
  switch (final) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'P': return f1;
    case 'Q': return f2;
    case 'R': return f3;
    case 'S': return f4;
    default: return std::nullopt;
  }
}

// The number of ESC [ n ~ (VT220, xterm, the Linux console, rxvt).
std::optional<Named> tildeKey(uint16_t number) {
  switch (number) {
    case 1: case 7: return home;
    case 2: return insert;
    case 3: return del;
    case 4: case 8: return end;
    case 5: return pageUp;
    case 6: return pageDown;
    case 11: return f1;
    case 12: return f2;
    case 13: return f3;
    case 14: return f4;
    case 15: return f5;
    case 17: return f6;
    case 18: return f7;
    case 19: return f8;
    case 20: return f9;
    case 21: return f10;
    case 23: return f11;
    case 24: return f12;
    default: return std::nullopt;
  }
}

// Alt with a letter: the PC gives no character, only the scan code of the
// letter's key.
KeyCode altLetter(uint8_t letter) {
  static constexpr char rowQ[] = "qwertyuiop";  // scan codes 16-25
  static constexpr char rowA[] = "asdfghjkl";   // 30-38
  static constexpr char rowZ[] = "zxcvbnm";     // 44-50
  for (int i = 0; rowQ[i]; ++i)
    if (letter == rowQ[i]) return static_cast<KeyCode>(-(16 + i));
  for (int i = 0; rowA[i]; ++i)
    if (letter == rowA[i]) return static_cast<KeyCode>(-(30 + i));
  for (int i = 0; rowZ[i]; ++i)
    if (letter == rowZ[i]) return static_cast<KeyCode>(-(44 + i));
  return 0;
}

// A control byte on its own (not part of a sequence).
KeyCode controlKey(uint8_t byte) {
  switch (byte) {
    case 0x00: return -3;  // Ctrl+@: the PC's Ctrl+2, scan code 3 and no character
    case '\n': return enterKey;
    case 0x7F: return backspaceKey;
    default: return static_cast<KeyCode>(byte);
  }
}

}  // namespace

void KeyDecoder::feed(uint8_t byte, int64_t nowMs) {
  expire(nowMs);
  lastByteMs_ = nowMs;
  switch (state_) {
    case State::ground: ground(byte); break;
    case State::escape: afterEscape(byte); break;
    case State::csi:
    case State::linuxFunction: inCsi(byte); break;
    case State::ss3: inSs3(byte); break;
    case State::utf8: inUtf8(byte); break;
  }
}

std::optional<KeyCode> KeyDecoder::next(int64_t nowMs) {
  expire(nowMs);
  if (queueSize_ == 0) return std::nullopt;
  KeyCode key = queue_[queueHead_];
  queueHead_ = static_cast<uint8_t>((queueHead_ + 1) % queueCapacity);
  --queueSize_;
  return key;
}

int64_t KeyDecoder::waitMs(int64_t nowMs) const {
  if (state_ == State::ground || state_ == State::utf8) return -1;
  int64_t left = lastByteMs_ + escapeDelayMs - nowMs;
  return left > 0 ? left : 0;
}

void KeyDecoder::push(KeyCode key) {
  // A reader that never takes its keys loses the newest, never memory.
  if (queueSize_ == queueCapacity) return;
  queue_[(queueHead_ + queueSize_) % queueCapacity] = key;
  ++queueSize_;
}

void KeyDecoder::expire(int64_t nowMs) {
  if (state_ == State::ground || state_ == State::utf8) return;
  if (nowMs - lastByteMs_ < escapeDelayMs) return;
  // Nothing more came: what arrived so far was typed, not sent as one
  // sequence. ESC alone is Esc; ESC [ and ESC O alone are Esc and the
  // bracket or the letter; a sequence broken off later means nothing and is
  // dropped.
  if (state_ == State::escape) {
    push(escKey);
  } else if (sequenceBytes_ == 0) {
    pushEscapeAnd(state_ == State::csi ? '[' : 'O');
  }
  state_ = State::ground;
}

int KeyDecoder::held() const {
  if (state_ == State::escape) return 1;
  if ((state_ == State::csi || state_ == State::ss3) && sequenceBytes_ == 0) return 2;
  return 0;
}

void KeyDecoder::pushEscapeAnd(uint8_t introducer) {
  push(escKey);
  push(static_cast<KeyCode>(introducer));
}

void KeyDecoder::startSequence(State state) {
  state_ = state;
  parameterCount_ = 0;
  parameters_[0] = 0;
  sawDigit_ = false;
  unusual_ = false;
  sequenceBytes_ = 0;
}

void KeyDecoder::ground(uint8_t byte) {
  if (byte == esc) {
    state_ = State::escape;
    return;
  }
  if (byte < 0x20 || byte == 0x7F) {
    push(controlKey(byte));
    return;
  }
  if (byte < 0x80) {
    push(static_cast<KeyCode>(byte));
    return;
  }
  // The lead byte of a UTF-8 sequence; stray continuation bytes and bytes
  // that never start one are dropped.
  if (byte >= 0xC2 && byte <= 0xDF) {
    codePoint_ = byte & 0x1Fu;
    continuationLeft_ = 1;
    minimumCodePoint_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    codePoint_ = byte & 0x0Fu;
    continuationLeft_ = 2;
    minimumCodePoint_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    codePoint_ = byte & 0x07u;
    continuationLeft_ = 3;
    minimumCodePoint_ = 0x10000;
  } else {
    return;
  }
  state_ = State::utf8;
}

void KeyDecoder::inUtf8(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    // Broken off: drop what came and read this byte afresh.
    state_ = State::ground;
    ground(byte);
    return;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
  if (--continuationLeft_ > 0) return;
  state_ = State::ground;
  bool valid = codePoint_ >= minimumCodePoint_ && codePoint_ <= 0x10FFFF &&
               !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
  if (!valid) return;
  // A character the PC cannot show cannot be typed on it either.
  int pc = unicodeToCp437(codePoint_);
  if (pc > 0) push(static_cast<KeyCode>(pc));
}

void KeyDecoder::afterEscape(uint8_t byte) {
  if (byte == '[') {
    startSequence(State::csi);
    return;
  }
  if (byte == 'O') {
    startSequence(State::ss3);
    return;
  }
  state_ = State::ground;
  // ESC and a control key is Alt with that key, as terminals send it: the
  // resident copy's hot keys (Ctrl+Alt+D, Ctrl+Alt+V, Ctrl+Alt+Tab,
  // Ctrl+Alt+Backspace) come so into an open pop-up, where they must mean
  // nothing, as on the PC.
  switch (byte) {
    case 0x7F: case 0x08: push(-14); return;   // Alt+Backspace
    case '\r': case '\n': push(-28); return;   // Alt+Enter
    case '\t': push(-165); return;             // Alt+Tab
    default: break;
  }
  if (byte >= 1 && byte <= 26) {
    // Ctrl+Alt+letter: the PC reports the letter's Alt code.
    push(altLetter(static_cast<uint8_t>('a' + byte - 1)));
    return;
  }
  // ESC and any other byte is Esc and then a key typed right after it,
  // which tmux, screen and ssh deliver in one read. Alt with a character
  // means nothing to the viewer, so nothing is lost by never reading it so.
  // A second ESC may start a sequence of its own.
  push(escKey);
  ground(byte);
}

bool KeyDecoder::collectParameter(uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    if (parameterCount_ < maxParameters) {
      unsigned value = parameters_[parameterCount_] * 10u + (byte - '0');
      parameters_[parameterCount_] = static_cast<uint16_t>(value > parameterCap ? parameterCap : value);
    }
    sawDigit_ = true;
    return true;
  }
  if (byte == ';') {
    if (parameterCount_ < maxParameters) ++parameterCount_;
    if (parameterCount_ < maxParameters) parameters_[parameterCount_] = 0;
    sawDigit_ = false;
    return true;
  }
  return false;
}

void KeyDecoder::inCsi(uint8_t byte) {
  if (sequenceBytes_ < 255) ++sequenceBytes_;
  if (state_ == State::csi && sequenceBytes_ == 1 && byte == '[') {
    // The Linux console's ESC [ [ A ... ESC [ [ E for F1-F5.
    state_ = State::linuxFunction;
    return;
  }
  if (state_ == State::linuxFunction) {
    state_ = State::ground;
    if (byte >= 'A' && byte <= 'E') {
      push(variants[f1 + (byte - 'A')].plain);
    } else if (byte < 0x40 || byte > 0x7E) {
      ground(byte);
    }
    return;
  }
  if (collectParameter(byte)) return;
  if (byte >= 0x3C && byte <= 0x3F) {  // private markers < = > ?
    unusual_ = true;
    return;
  }
  if (byte == '$' && !unusual_) {
    // rxvt ends Shift+Ins and the like with '$', which is an intermediate
    // byte everywhere else; no other terminal sends one in a key.
    state_ = State::ground;
    finishCsi(byte);
    return;
  }
  if (byte == ':' || (byte >= 0x20 && byte <= 0x2F)) {  // sub-parameters, intermediates
    unusual_ = true;
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::ground;
    if (!unusual_) finishCsi(byte);
    return;
  }
  // A byte that cannot be inside a sequence ends it unread; the byte itself
  // (another ESC, a control key) counts on its own.
  endUnread(byte);
}

void KeyDecoder::finishCsi(uint8_t final) {
  int count = parameterCount_ + (sawDigit_ || parameterCount_ > 0 ? 1 : 0);
  uint16_t first = count >= 1 ? parameters_[0] : 0;
  uint16_t second = count >= 2 ? parameters_[1] : 1;
  if (auto key = letterKey(final)) {
    // ESC [ A, ESC [ 1 ; 5 D; some terminals put the modifier first.
    uint16_t modifier = count >= 2 ? second : (count == 1 && first > 1 ? first : 1);
    push(withModifiers(*key, modifierBits(modifier)));
    return;
  }
  switch (final) {
    case 'Z': push(shiftTab); return;
    case '~': case '^': case '$': case '@': {
      auto key = tildeKey(first);
      if (!key) return;
      // rxvt marks Ctrl, Shift and both by the final byte instead.
      unsigned modifiers = modifierBits(second);
      if (final == '^') modifiers |= ctrlBit;
      if (final == '$') modifiers |= shiftBit;
      if (final == '@') modifiers |= ctrlBit | shiftBit;
      push(withModifiers(*key, modifiers));
      return;
    }
    case 'a': push(withModifiers(up, shiftBit)); return;  // rxvt Shift+arrows
    case 'b': push(withModifiers(down, shiftBit)); return;
    case 'c': push(withModifiers(right, shiftBit)); return;
    case 'd': push(withModifiers(left, shiftBit)); return;
    default: return;  // a sequence for no key we know: swallowed whole
  }
}

void KeyDecoder::inSs3(uint8_t byte) {
  if (sequenceBytes_ < 255) ++sequenceBytes_;
  if (collectParameter(byte)) return;
  if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::ground;
    finishSs3(byte);
    return;
  }
  endUnread(byte);
}

void KeyDecoder::endUnread(uint8_t byte) {
  // Right after ESC [ or ESC O nothing of a sequence has come: those two
  // were typed as keys.
  if (sequenceBytes_ == 1) pushEscapeAnd(state_ == State::ss3 ? 'O' : '[');
  state_ = State::ground;
  ground(byte);
}

void KeyDecoder::finishSs3(uint8_t final) {
  int count = parameterCount_ + (sawDigit_ || parameterCount_ > 0 ? 1 : 0);
  // ESC O 5 D carries the modifier alone; ESC O 1 ; 5 D after a 1.
  uint16_t modifier = count >= 2 ? parameters_[1] : (count == 1 ? parameters_[0] : 1);
  if (auto key = letterKey(final)) {
    push(withModifiers(*key, modifierBits(modifier)));
    return;
  }
  switch (final) {
    case 'M': push(enterKey); return;  // keypad Enter
    case 'I': push(9); return;         // keypad Tab
    case 'X': push('='); return;       // keypad =
    case 'a': push(withModifiers(up, ctrlBit)); return;  // rxvt Ctrl+arrows
    case 'b': push(withModifiers(down, ctrlBit)); return;
    case 'c': push(withModifiers(right, ctrlBit)); return;
    case 'd': push(withModifiers(left, ctrlBit)); return;
    default: break;
  }
  // The keypad in application mode: ESC O j ... ESC O y are * + , - . / 0-9.
  if (final >= 'j' && final <= 'y') {
    static constexpr char keypad[] = "*+,-./0123456789";
    push(static_cast<KeyCode>(keypad[final - 'j']));
  }
}

}  // namespace selfdoc
