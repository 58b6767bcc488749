// Transliteration: the characters that code page 437 lacks, written in the
// nearest form it has, so that real texts (manual pages, typographic quotes,
// names with accents) import without --replace. The rules, for users in
// doc/tool.md:
//
// - A character the code page has is always its own byte; nothing here
//   changes it.
// - A combining accent composes with the character before it, as Unicode's
//   canonical composition (NFC) does: "e" and U+0301 are "é". When the
//   composed letter is not in the code page either, it is transliterated
//   like any other; an accent that composes with nothing is dropped.
// - Our own table comes next: the hyphens and dashes U+2010-U+2015 and the
//   minus sign U+2212 become "-" (the em dash too, which keeps the columns
//   of formatted text), curly and low quotes and primes straight quotes,
//   "…" three full stops, invisible format characters (zero-width space,
//   joiners, soft hyphen, byte-order mark) nothing, and a few symbols that
//   manual pages use.
// - Then the Unicode library's plain Latin form (unicode_library.h): letters
//   with accents the code page lacks become the base letter (ā is "a", Ø is
//   "O"), ligatures are spelt out (œ is "oe", ﬁ is "fi").
// - Anything else (other scripts, emoji, most symbols) has no form: the
//   import reports it, or writes '?' with --replace.
#pragma once

#include <cstddef>
#include <string>

namespace selfdoc {

// The code page 437 bytes that stand for `c`, a character the code page
// lacks: false when it has no plain form. The form may be empty (an
// invisible character is dropped).
bool plainCp437Form(char32_t c, std::string& form);

// Writes characters that code page 437 lacks onto the end of a line of code
// page 437 text, composing combining marks with the character before them.
// It remembers the last character it transliterated, so that an accent
// after it composes with what the text held, not with its plain form.
class Transliterator {
 public:
  enum class Outcome {
    composed,        // a mark joined the character before it: nothing is lost
    transliterated,  // written in a plain form, or a mark dropped
    none,            // no form: the caller reports it or replaces it
  };

  // Appends the form of `c` to `line`, whose current line starts at
  // `lineBegin` (a mark never composes with the line before).
  Outcome append(std::string& line, std::size_t lineBegin, char32_t c);

  // Forgets the last transliteration (the line was cut back or restarted).
  void reset() { lastEnd_ = npos; }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  Outcome composeMark(std::string& line, std::size_t lineBegin, char32_t mark);
  void remember(std::size_t begin, std::size_t end, char32_t source) {
    lastBegin_ = begin;
    lastEnd_ = end;
    lastSource_ = source;
  }

  std::size_t lastBegin_ = 0;  // the last transliterated character's bytes in the line
  std::size_t lastEnd_ = npos;
  char32_t lastSource_ = 0;  // ... and the character they stand for
};

}  // namespace selfdoc
