// The Unicode library of the Windows build: the system's own. Composition
// is NormalizeString with NormalizationC, the combining marks are the
// characters GetStringTypeW calls non-spacing (C3_NONSPACING; C3_DIACRITIC
// alone also marks spacing accents such as '´', which are characters of
// their own), and the plain Latin form is the compatibility decomposition
// (NormalizationKD: "ﬁ" is "fi", "Ａ" is "A", "ā" is "a" and a mark) with its
// marks dropped, else the system's best fit in US-ASCII (code page 20127:
// "ł" is "l", "Ø" is "O"). Linked with normaliz.
#include <windows.h>

#include "tool/unicode_library.h"

namespace selfdoc {

namespace {

constexpr UINT usAscii = 20127;

std::wstring utf16(char32_t c) {
  std::wstring text;
  if (c < 0x10000) {
    text += static_cast<wchar_t>(c);
  } else if (c <= 0x10FFFF) {
    text += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    text += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
  return text;
}

std::u32string utf32(const std::wstring& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(text[i]);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size()) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        out += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        ++i;
        continue;
      }
    }
    out += unit;
  }
  return out;
}

// The text in the normalisation form, or empty when the system refuses it.
std::wstring normalised(NORM_FORM form, const std::wstring& text) {
  if (text.empty()) return text;
  const int size = static_cast<int>(text.size());
  int length = NormalizeString(form, text.data(), size, nullptr, 0);
  for (int attempt = 0; attempt < 4 && length > 0; ++attempt) {
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    const int got = NormalizeString(form, text.data(), size, out.data(), length);
    if (got > 0) {
      out.resize(static_cast<std::size_t>(got));
      return out;
    }
    // The first answer is an estimate: ask again with the size it says now.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    length = -got;
  }
  return std::wstring();
}

bool isNonSpacing(wchar_t unit) {
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE3, &unit, 1, &type) != 0 && (type & C3_NONSPACING) != 0;
}

}  // namespace

char32_t composeCanonically(char32_t base, char32_t mark) {
  const std::u32string composed = utf32(normalised(NormalizationC, utf16(base) + utf16(mark)));
  return composed.size() == 1 && composed[0] != base ? composed[0] : 0;
}

bool isCombiningMark(char32_t c) { return c >= 0x300 && c < 0x10000 && isNonSpacing(static_cast<wchar_t>(c)); }

std::optional<std::u32string> plainLatinForm(char32_t c) {
  const std::wstring text = utf16(c);
  if (text.empty()) return std::nullopt;
  std::wstring decomposed;
  for (wchar_t unit : normalised(NormalizationKD, text)) {
    if (!isNonSpacing(unit)) decomposed += unit;
  }
  if (decomposed != text && !normalised(NormalizationKD, text).empty()) return utf32(decomposed);
  char ascii[8];
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(usAscii, 0, text.data(), static_cast<int>(text.size()), ascii, sizeof ascii,
                                         nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::u32string form;
  for (int i = 0; i < length; ++i) form += static_cast<char32_t>(static_cast<unsigned char>(ascii[i]));
  if (form.size() == 1 && form[0] == c) return std::nullopt;
  return form;
}

}  // namespace selfdoc
