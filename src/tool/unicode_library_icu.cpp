// The Unicode library of the Linux build: ICU. Composition is ICU's NFC
// normaliser, the plain Latin forms its CLDR transliterator "Latin-ASCII".
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utrans.h>

#include <iterator>
#include <mutex>

#include "tool/unicode_library.h"

namespace selfdoc {

namespace {

const UNormalizer2* composer() {
  static const UNormalizer2* const instance = []() -> const UNormalizer2* {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    return U_SUCCESS(status) ? nfc : nullptr;
  }();
  return instance;
}

// A transliterator is not safe to use from two threads at once, and opening
// one reads its rules: there is one, used under a lock. The import asks it
// once per character and thread (it keeps the answers), so the lock is
// seldom taken.
class LatinAscii {
 public:
  LatinAscii() {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    static const UChar id[] = u"Latin-ASCII";
    transliterator_ = utrans_openU(id, -1, UTRANS_FORWARD, nullptr, 0, &parseError, &status);
    if (U_FAILURE(status)) transliterator_ = nullptr;
  }
  ~LatinAscii() {
    if (transliterator_ != nullptr) utrans_close(transliterator_);
  }
  LatinAscii(const LatinAscii&) = delete;
  LatinAscii& operator=(const LatinAscii&) = delete;

  std::optional<std::u32string> formOf(char32_t c) {
    if (transliterator_ == nullptr) return std::nullopt;
    UChar text[32];
    int32_t length = 0;
    UBool failed = false;
    U16_APPEND(text, length, 2, static_cast<UChar32>(c), failed);
    if (failed) return std::nullopt;
    int32_t limit = length;
    UErrorCode status = U_ZERO_ERROR;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      utrans_transUChars(transliterator_, text, &length, static_cast<int32_t>(std::size(text)), 0, &limit,
                         &status);
    }
    if (U_FAILURE(status) || length > static_cast<int32_t>(std::size(text))) return std::nullopt;
    std::u32string form;
    for (int32_t i = 0; i < length;) {
      UChar32 out = 0;
      U16_NEXT(text, i, length, out);
      form += static_cast<char32_t>(out);
    }
    // What the transliterator leaves as it was, it has no form for.
    if (form.size() == 1 && form[0] == c) return std::nullopt;
    return form;
  }

 private:
  std::mutex mutex_;
  UTransliterator* transliterator_ = nullptr;
};

}  // namespace

char32_t composeCanonically(char32_t base, char32_t mark) {
  const UNormalizer2* nfc = composer();
  if (nfc == nullptr) return 0;
  const UChar32 composed = unorm2_composePair(nfc, static_cast<UChar32>(base), static_cast<UChar32>(mark));
  return composed < 0 ? 0 : static_cast<char32_t>(composed);
}

bool isCombiningMark(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0;
}

std::optional<std::u32string> plainLatinForm(char32_t c) {
  static LatinAscii instance;
  return instance.formOf(c);
}

}  // namespace selfdoc
