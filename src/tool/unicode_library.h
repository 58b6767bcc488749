// What the tool's import borrows from a Unicode library: canonical
// composition (a letter and a combining accent into one character, as NFC
// does it), which characters are combining marks, and the plain Latin form
// of a character (letters without their accents, ligatures spelt out, wide
// forms made narrow).
//
// One narrow interface, because the library is the platform's: ICU on Linux
// (unicode_library_icu.cpp); a Windows build implements the same three
// functions over NormalizeString and a best-fit conversion in
// unicode_library_windows.cpp. The characters that matter most (dashes,
// quotes, the ellipsis) are mapped by the tool's own table before the
// library is asked, so that they come out the same on every platform.
//
// Every function may be called from several threads at once.
#pragma once

#include <optional>
#include <string>

namespace selfdoc {

// The character that `base` followed by `mark` composes to, or 0 when the
// pair has no composed form.
char32_t composeCanonically(char32_t base, char32_t mark);

// A mark that belongs to the character before it (an accent, an enclosing
// circle), not a character of its own.
bool isCombiningMark(char32_t c);

// The library's plain Latin form of `c` (ā gives "a", ﬁ "fi", Ａ "A"), or
// nothing when the library knows none. The form may be empty (the character
// is dropped) and may hold characters that still need mapping.
std::optional<std::u32string> plainLatinForm(char32_t c);

}  // namespace selfdoc
