// Text at the edge of the Windows API: the API takes and gives UTF-16, the
// program keeps UTF-8 (paths, messages) and code page 437 (what the viewer
// shows and what the user types into its fields).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace selfdoc {

// UTF-8 to UTF-16; a byte that starts no UTF-8 sequence becomes U+FFFD.
std::wstring wideFromUtf8(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8FromWide(std::wstring_view text);
// A file name the viewer got as bytes: the program's own path and the name
// of a document are UTF-8, a name typed into the print dialog is code page
// 437. A name that is valid UTF-8 is read as UTF-8 (ASCII is both), any
// other through code page 437, so that "é" typed as the PC's 0x82 opens
// the file "é".
std::wstring wideFileName(std::string_view name);
// The system's text for an error code (GetLastError), one line, without the
// final full stop and line end; "error N" when it has none.
std::string windowsErrorText(uint32_t code);

}  // namespace selfdoc
