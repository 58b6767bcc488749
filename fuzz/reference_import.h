// A plain second import of a text, to hold `selfdoc build`'s fast one
// against: one character at a time, in one piece, the rules as doc/tool.md
// gives them to users (line ends, tabs to multiples of 8, trailing blanks
// dropped, form feeds, wrapping, the 255-byte and 8190-page limits, UTF-8 or
// code page 437). Only the code page 437 table itself (cp437ByteOf) and the
// encoder's length are borrowed from the tool; the checks hold that length
// against shortestEncodedLength wherever that is cheap enough.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/format.h"
#include "reference_document.h"
#include "tool/cp437_encoding.h"
#include "tool/text_import.h"

namespace selfdoc::fuzz {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Returns the code points, or false.
inline bool readUtf8(std::string_view text, std::vector<char32_t>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC0 && b < 0xE0) {
      more = 1, cp = b & 0x1Fu, least = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
      more = 2, cp = b & 0x0Fu, least = 0x800;
    } else if (b >= 0xF0 && b < 0xF8) {
      more = 3, cp = b & 0x07u, least = 0x10000;
    } else {
      return false;
    }
    if (more > 0 && i + more >= text.size()) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(cp);
    i += more + 1;
  }
  return true;
}

struct ReferenceImport {
  bool ok = false;
  bool readAsUtf8 = false;
  std::vector<std::vector<std::string>> pages;
};

inline ReferenceImport referenceImport(std::string_view input, const ImportOptions& options) {
  ReferenceImport result;
  // What the text is made of: characters (code page 437 bytes) and the four
  // formatting characters, kept apart so that a UTF-8 glyph that maps to the
  // byte of a control character stays a character.
  constexpr int lineFeed = -1, carriageReturn = -2, tab = -3, formFeed = -4;
  std::vector<int> items;

  std::vector<char32_t> codePoints;
  const bool validUtf8 = readUtf8(input, codePoints);
  bool utf8 =
      options.encoding == InputEncoding::utf8 || (options.encoding == InputEncoding::automatic && validUtf8);
  if (utf8) {
    if (!validUtf8) return result;
    std::size_t start = 0;
    if (input.size() >= 3 && input.substr(0, 3) == "\xEF\xBB\xBF") start = 1;
    for (std::size_t i = start; i < codePoints.size(); ++i) {
      const char32_t cp = codePoints[i];
      if (cp == '\n') {
        items.push_back(lineFeed);
      } else if (cp == '\r') {
        items.push_back(carriageReturn);
      } else if (cp == '\t') {
        items.push_back(tab);
      } else if (cp == '\f') {
        items.push_back(formFeed);
      } else {
        int byte = cp437ByteOf(cp);
        if (byte < 0) {
          if (!options.replaceUnmappable) return result;
          byte = '?';
        }
        items.push_back(byte);
      }
    }
  } else {
    if (options.encoding == InputEncoding::automatic && input.size() >= 2 &&
        ((input[0] == '\xFF' && input[1] == '\xFE') || (input[0] == '\xFE' && input[1] == '\xFF'))) {
      return result;
    }
    for (char ch : input) {
      const auto c = static_cast<unsigned char>(ch);
      int item = c;
      if (c == '\n') item = lineFeed;
      if (c == '\r') item = carriageReturn;
      if (c == '\t') item = tab;
      if (c == '\f') item = formFeed;
      items.push_back(item);
    }
  }
  result.readAsUtf8 = utf8;

  const auto perPage = static_cast<std::size_t>(options.linesPerPage);
  const auto width = static_cast<std::size_t>(options.wrapColumns);
  std::vector<std::string> lines;
  std::vector<std::size_t> pageStarts{0};
  std::size_t onPage = 0;
  bool fits = true;

  auto add = [&](std::string_view line) {
    if (encodedLength(line) > 255) fits = false;
    if (onPage >= perPage) {
      pageStarts.push_back(lines.size());
      onPage = 0;
    }
    lines.emplace_back(line);
    ++onPage;
  };
  auto endLine = [&](std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (width == 0 || line.size() <= width) {
      add(line);
      return;
    }
    std::string_view rest(line);
    while (rest.size() > width) {
      // The last blank at or before column width + 1.
      std::size_t blank = 0;
      for (std::size_t k = width; k >= 1; --k) {
        if (rest[k] == ' ') {
          blank = k;
          break;
        }
      }
      std::string_view head = rest.substr(0, blank);
      while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
      if (head.empty()) {
        add(rest.substr(0, width));
        rest.remove_prefix(width);
      } else {
        add(head);
        rest.remove_prefix(blank);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      }
    }
    if (!rest.empty()) add(rest);
  };

  std::string current;
  bool pending = false;  // something, blanks included, since the last line end
  for (std::size_t i = 0; i < items.size(); ++i) {
    const int item = items[i];
    if (item == lineFeed || item == carriageReturn) {
      if (item == carriageReturn && i + 1 < items.size() && items[i + 1] == lineFeed) ++i;
      endLine(current);
      current.clear();
      pending = false;
    } else if (item == tab) {
      current.append(8 - current.size() % 8, ' ');
      pending = true;
    } else if (item == formFeed) {
      if (pending) endLine(current);
      current.clear();
      pending = false;
      pageStarts.push_back(lines.size());
      onPage = 0;
      if (i + 1 < items.size() && (items[i + 1] == lineFeed || items[i + 1] == carriageReturn)) {
        ++i;
        if (items[i] == carriageReturn && i + 1 < items.size() && items[i + 1] == lineFeed) ++i;
      }
    } else {
      current += static_cast<char>(item);
      pending = true;
    }
  }
  if (pending) endLine(current);
  if (pageStarts.size() > 1 && pageStarts.back() == lines.size()) pageStarts.pop_back();
  if (!fits || pageStarts.size() > static_cast<std::size_t>(maxPageCount)) return result;

  for (std::size_t p = 0; p < pageStarts.size(); ++p) {
    const std::size_t end = p + 1 < pageStarts.size() ? pageStarts[p + 1] : lines.size();
    result.pages.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(pageStarts[p]),
                              lines.begin() + static_cast<std::ptrdiff_t>(end));
  }
  result.ok = true;
  return result;
}

}  // namespace selfdoc::fuzz
