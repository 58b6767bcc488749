// The line encoder: the shortest encoding of a line that the line codes
// allow, found by a dynamic program over the line's positions.
//
// best[i] is the length of the shortest encoding of line[i..n). From i the
// codes that can start are: one character (1 byte below 0x80, else FC c: 2),
// a space and a character 0x00-0x7B (one byte, two characters), and a run of
// k copies of line[i] (FF k for spaces: 2 bytes, FD k c otherwise: 3).
//
// Runs need no loop over k: best is non-increasing along the line, since
// dropping the first character never lengthens the shortest encoding (a run
// loses one copy or vanishes, a space-and-character code becomes the literal
// character, any other first code just goes). So the longest run allowed,
// k = min(255, length of the run at i), is always as good as any shorter one,
// and every position costs O(1): the whole line is O(n).
#include <array>
#include <vector>

#include "document/format.h"

namespace selfdoc {

namespace {

constexpr std::size_t maxRun = 255;
constexpr std::size_t stackPositions = 512;

enum Step : uint8_t { stepSingle, stepPair, stepRun };

struct Choice {
  uint8_t step;
  uint8_t length;  // characters the code covers (a run: 2 to 255)
};

bool pairable(uint8_t c) { return c <= 0x7B; }

// Scratch space for one line: on the stack for ordinary lines, on the heap
// for the rare long one.
template <typename T>
class Scratch {
 public:
  explicit Scratch(std::size_t n) {
    if (n > stackPositions) {
      heap_.resize(n);
      data_ = heap_.data();
    } else {
      data_ = stack_.data();
    }
  }
  T& operator[](std::size_t i) { return data_[i]; }

 private:
  std::array<T, stackPositions> stack_;
  std::vector<T> heap_;
  T* data_;
};

// Fills best[0..n] (and the choices, when asked) and returns best[0].
template <bool keepChoices>
std::size_t solve(std::string_view line, Scratch<uint32_t>& best, Scratch<Choice>* choices) {
  const std::size_t n = line.size();
  const auto* s = reinterpret_cast<const uint8_t*>(line.data());
  best[n] = 0;
  std::size_t run = 0;
  for (std::size_t i = n; i-- > 0;) {
    const uint8_t c = s[i];
    run = (i + 1 < n && s[i + 1] == c) ? run + 1 : 1;

    uint32_t cost = (c < 0x80 ? 1u : 2u) + best[i + 1];
    Choice choice{stepSingle, 1};
    if (c == ' ' && i + 1 < n && pairable(s[i + 1])) {
      const uint32_t pair = 1u + best[i + 2];
      if (pair < cost) {
        cost = pair;
        choice = {stepPair, 2};
      }
    }
    if (run >= 2) {
      const std::size_t k = run < maxRun ? run : maxRun;
      const uint32_t runCost = (c == ' ' ? 2u : 3u) + best[i + k];
      if (runCost < cost) {
        cost = runCost;
        choice = {stepRun, static_cast<uint8_t>(k)};
      }
    }
    best[i] = cost;
    if constexpr (keepChoices) (*choices)[i] = choice;
  }
  return best[0];
}

}  // namespace

std::size_t encodedLength(std::string_view line) {
  Scratch<uint32_t> best(line.size() + 1);
  return solve<false>(line, best, nullptr);
}

std::string encodeLine(std::string_view line) {
  const std::size_t n = line.size();
  Scratch<uint32_t> best(n + 1);
  Scratch<Choice> choices(n + 1);
  std::string out;
  out.resize(solve<true>(line, best, &choices));

  const auto* s = reinterpret_cast<const uint8_t*>(line.data());
  char* dst = out.data();
  auto put = [&dst](unsigned byte) { *dst++ = static_cast<char>(byte); };
  for (std::size_t i = 0; i < n;) {
    const Choice choice = choices[i];
    const uint8_t c = s[i];
    switch (choice.step) {
      case stepSingle:
        if (c < 0x80) {
          put(c);
        } else {
          put(0xFC);
          put(c);
        }
        break;
      case stepPair:
        put(0x80u | s[i + 1]);
        break;
      default:
        if (c == ' ') {
          put(0xFF);
          put(choice.length);
        } else {
          put(0xFD);
          put(choice.length);
          put(c);
        }
        break;
    }
    i += choice.length;
  }
  return out;
}

}  // namespace selfdoc
