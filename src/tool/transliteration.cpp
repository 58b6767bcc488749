#include "tool/transliteration.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "services/code_page_437.h"
#include "tool/cp437_encoding.h"
#include "tool/unicode_library.h"

namespace selfdoc {

namespace {

struct OwnForm {
  char32_t codePoint;
  const char* form;
};

// Our own forms, asked before the library: the characters texts use most,
// so that they come out the same whatever library a platform has, and the
// ones the library leaves that groff writes into manual pages (U+23AA is the
// bar of "[|⎪|&]" in bash(1), U+27E8/9 the angle brackets). Sorted.
constexpr OwnForm ownForms[] = {
    {0x00AD, ""},      // soft hyphen: shown only where a line breaks
    {0x00B4, "'"},     // acute accent, used as a quote
    {0x200B, ""},      // zero-width space
    {0x200C, ""},      // zero-width non-joiner
    {0x200D, ""},      // zero-width joiner
    {0x2010, "-"},     // hyphen
    {0x2011, "-"},     // non-breaking hyphen
    {0x2012, "-"},     // figure dash
    {0x2013, "-"},     // en dash
    {0x2014, "-"},     // em dash: one column, as the text was laid out
    {0x2015, "-"},     // horizontal bar
    {0x2018, "'"},     // curly quotes and primes
    {0x2019, "'"},
    {0x201A, "'"},
    {0x201B, "'"},
    {0x201C, "\""},
    {0x201D, "\""},
    {0x201E, "\""},
    {0x201F, "\""},
    {0x2026, "..."},   // horizontal ellipsis
    {0x2032, "'"},
    {0x2033, "\""},
    {0x2060, ""},      // word joiner
    {0x20AC, "EUR"},   // euro sign
    {0x2122, "(TM)"},  // trade mark sign
    {0x2212, "-"},     // minus sign
    {0x23AA, "|"},     // curly bracket extension
    {0x27E8, "<"},     // mathematical angle brackets
    {0x27E9, ">"},
    {0xFEFF, ""},      // byte-order mark inside the text
};

const char* ownFormOf(char32_t c) {
  const auto at = std::lower_bound(std::begin(ownForms), std::end(ownForms), c,
                                   [](const OwnForm& f, char32_t value) { return f.codePoint < value; });
  return at != std::end(ownForms) && at->codePoint == c ? at->form : nullptr;
}

std::optional<std::string> findForm(char32_t c) {
  if (const char* own = ownFormOf(c)) return std::string(own);
  const std::optional<std::u32string> latin = plainLatinForm(c);
  if (!latin) return std::nullopt;
  std::string form;
  for (char32_t part : *latin) {
    const int byte = cp437ByteOf(part);
    if (byte >= 0) {
      form += static_cast<char>(byte);
    } else if (const char* ownPart = ownFormOf(part)) {
      form += ownPart;
    } else {
      return std::nullopt;
    }
  }
  return form;
}

}  // namespace

bool plainCp437Form(char32_t c, std::string& form) {
  // A text has few distinct characters to transliterate but may have many
  // of each; the library is asked once per character and thread.
  thread_local std::unordered_map<char32_t, std::optional<std::string>> known;
  auto at = known.find(c);
  if (at == known.end()) at = known.emplace(c, findForm(c)).first;
  if (!at->second) return false;
  form = *at->second;
  return true;
}

Transliterator::Outcome Transliterator::append(std::string& line, std::size_t lineBegin, char32_t c) {
  if (isCombiningMark(c)) return composeMark(line, lineBegin, c);
  std::string form;
  if (!plainCp437Form(c, form)) return Outcome::none;
  const std::size_t begin = line.size();
  line += form;
  remember(begin, line.size(), c);
  return Outcome::transliterated;
}

Transliterator::Outcome Transliterator::composeMark(std::string& line, std::size_t lineBegin, char32_t mark) {
  if (line.size() <= lineBegin) return Outcome::transliterated;  // nothing to put it on: dropped
  // What the mark sits on: the last transliterated character when the line
  // ends with its form, else the character of the line's last byte.
  const bool onTransliterated = lastEnd_ == line.size() && lastBegin_ >= lineBegin;
  const std::size_t baseBegin = onTransliterated ? lastBegin_ : line.size() - 1;
  const char32_t base =
      onTransliterated ? lastSource_ : cp437ToUnicode(static_cast<uint8_t>(line.back()));
  const char32_t composed = composeCanonically(base, mark);
  if (composed == 0) return Outcome::transliterated;  // an accent on nothing it composes with
  const int byte = cp437ByteOf(composed);
  std::string form;
  if (byte >= 0) {
    line.resize(baseBegin);
    line += static_cast<char>(byte);
    reset();
    return Outcome::composed;
  }
  if (!plainCp437Form(composed, form)) return Outcome::transliterated;
  line.resize(baseBegin);
  line += form;
  remember(baseBegin, line.size(), composed);
  return Outcome::transliterated;
}

}  // namespace selfdoc
