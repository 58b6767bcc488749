/*
 * Converts text between the UTF-16 of the Windows API and the program's UTF-8 and code page 437.
 * Both UTF converters call the API twice, once to measure and once to fill a string of exactly
 * that size. File names are first tested as UTF-8, and error messages pass through the same
 * conversion on their way back.
 */
#include "services/wide_text_windows.h"

#include <windows.h>

#include "services/code_page_437.h"

namespace selfdoc {

namespace {

// MB_ERR_INVALID_CHARS makes a bad sequence return 0 instead of a replacement character. The call
// also returns 0 for empty text, so that case is answered first.
bool validUtf8(std::string_view text) {
  return text.empty() ||
         MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) > 0;
}

}  // namespace

std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  // The length is passed explicitly, so no terminating zero is needed or counted.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring wideFileName(std::string_view name) {
  if (validUtf8(name)) return wideFromUtf8(name);
  std::wstring wide;
  // Code page 437's glyphs all lie in the first plane: one unit each.
  for (char c : name) wide += static_cast<wchar_t>(cp437ToUnicode(static_cast<uint8_t>(c)));
  return wide;
}

std::string windowsErrorText(uint32_t code) {
  wchar_t* text = nullptr;
  // The system allocates the buffer, which is why LocalFree releases it below. Inserts are ignored
  // because no arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? utf8FromWide(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace selfdoc
