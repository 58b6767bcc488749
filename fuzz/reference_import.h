// A plain second import of a text, to hold `selfdoc build`'s fast one
// against: one character at a time, in one piece, the rules as doc/tool.md
// gives them to users (line ends, tabs to multiples of 8, trailing blanks
// dropped, form feeds, wrapping, the 255-byte and 8190-page limits, UTF-8 or
// code page 437, terminal formatting taken out, transliteration). Only the
// character data is borrowed from the tool: the code page 437 table
// (cp437ByteOf), the plain form of one character (plainCp437Form) and the
// Unicode library's composition and marks; and the encoder's length, which
// the checks hold against shortestEncodedLength wherever that is cheap
// enough.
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
#include "tool/transliteration.h"
#include "tool/unicode_library.h"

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

namespace reference {

constexpr char32_t escape = 0x1B;

bool inRange(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

// A line (no line end or form feed) with its terminal formatting taken
// out: control sequences by their grammar, then overstrikes on a row of
// cells. The characters are code points in UTF-8 text, bytes in code page
// 437 text.
inline std::vector<char32_t> withoutFormatting(const std::vector<char32_t>& line, bool utf8) {
  const std::size_t n = line.size();
  auto c1 = [&](std::size_t i) { return utf8 && i < n && inRange(line[i], 0x80, 0x9F); };
  auto opensString = [](char32_t c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; };
  auto controlSequence = [&](std::size_t j) {
    while (j < n && inRange(line[j], 0x30, 0x3F)) ++j;
    while (j < n && inRange(line[j], 0x20, 0x2F)) ++j;
    return j < n && inRange(line[j], 0x40, 0x7E) ? j + 1 : j;
  };
  auto controlString = [&](std::size_t j) {
    for (; j < n; ++j) {
      const char32_t c = line[j];
      if (c == 0x07) return j + 1;
      if (c == escape) return j + 1 < n && line[j + 1] == '\\' ? j + 2 : j;
      if (c1(j)) return line[j] == 0x9C ? j + 1 : j;
      if (!(inRange(c, 0x08, 0x0D) || inRange(c, 0x20, 0x7E) || (utf8 && c >= 0xA0))) return j;
    }
    return j;
  };
  // The characters after the formatting, each marked as standing right
  // after the one before it (nothing taken out between them).
  struct Item {
    char32_t c;
    bool backspace;
    bool adjoins;
  };
  std::vector<Item> items;
  bool adjoins = false;
  for (std::size_t i = 0; i < n;) {
    std::size_t end = i;
    if (line[i] == escape && i + 1 < n && inRange(line[i + 1], 0x20, 0x7E)) {
      const char32_t next = line[i + 1];
      if (next == '[') {
        end = controlSequence(i + 2);
      } else if (opensString(next)) {
        end = controlString(i + 2);
      } else {
        end = i + 1;
        while (end < n && inRange(line[end], 0x20, 0x2F)) ++end;
        if (end < n && inRange(line[end], 0x30, 0x7E)) ++end;
      }
    } else if (c1(i)) {
      const char32_t c = line[i];
      end = c == 0x9B ? controlSequence(i + 1) : opensString(c - 0x40) ? controlString(i + 1) : i + 1;
    }
    if (end > i) {
      adjoins = false;
      i = end;
      continue;
    }
    items.push_back({line[i], line[i] == 0x08, adjoins});
    adjoins = line[i] != 0x08;
    ++i;
  }

  auto weight = [](char32_t c) { return c == ' ' || c == '\t' ? 0 : c == '_' ? 1 : 2; };
  std::vector<std::vector<char32_t>> cells;
  std::size_t cursor = 0;
  bool lastStood = false;
  std::size_t lastCell = 0;
  for (const Item& item : items) {
    if (item.backspace) {
      if (cursor > 0) --cursor;
      lastStood = false;
      continue;
    }
    const bool mark = utf8 && item.c >= 0x300 && isCombiningMark(item.c);
    if (mark && item.adjoins) {
      if (lastStood) cells[lastCell].push_back(item.c);
      continue;
    }
    if (mark && cursor < cells.size()) continue;
    if (cursor < cells.size()) {
      lastStood = weight(item.c) >= weight(cells[cursor][0]);
      if (lastStood) cells[cursor] = {item.c};
    } else {
      cells.push_back({item.c});
      lastStood = true;
    }
    lastCell = cursor++;
  }
  std::vector<char32_t> out;
  for (const auto& cell : cells) out.insert(out.end(), cell.begin(), cell.end());
  return out;
}

}  // namespace reference

inline ReferenceImport referenceImport(std::string_view input, const ImportOptions& options) {
  ReferenceImport result;
  // What the text is made of: characters (code page 437 bytes) and the four
  // formatting characters, kept apart so that a UTF-8 glyph that maps to the
  // byte of a control character stays a character; and where text stood
  // between line ends, form feeds and tabs, also when all of it was
  // terminal formatting: a CR and a LF with a colour sequence between them
  // are two line ends, not one.
  constexpr int lineFeed = -1, carriageReturn = -2, tab = -3, formFeed = -4, textStood = -5;
  std::vector<int> items;

  std::vector<char32_t> codePoints;
  const bool validUtf8 = readUtf8(input, codePoints);
  bool utf8 =
      options.encoding == InputEncoding::utf8 || (options.encoding == InputEncoding::automatic && validUtf8);
  std::vector<char32_t> characters;
  if (utf8) {
    if (!validUtf8) return result;
    const std::size_t start = input.size() >= 3 && input.substr(0, 3) == "\xEF\xBB\xBF" ? 1 : 0;
    characters.assign(codePoints.begin() + static_cast<std::ptrdiff_t>(start), codePoints.end());
  } else {
    if (options.encoding == InputEncoding::automatic && input.size() >= 2 &&
        ((input[0] == '\xFF' && input[1] == '\xFE') || (input[0] == '\xFE' && input[1] == '\xFF'))) {
      return result;
    }
    for (char ch : input) characters.push_back(static_cast<unsigned char>(ch));
  }

  // Segment by segment (the text between line ends and form feeds): its
  // formatting out, then each character as its byte, its plain form, or '?'.
  for (std::size_t i = 0; i <= characters.size();) {
    std::size_t j = i;
    while (j < characters.size() && characters[j] != '\n' && characters[j] != '\r' && characters[j] != '\f') ++j;
    std::vector<char32_t> segment(characters.begin() + static_cast<std::ptrdiff_t>(i),
                                  characters.begin() + static_cast<std::ptrdiff_t>(j));
    if (j > i) items.push_back(textStood);
    if (options.removeControls) segment = reference::withoutFormatting(segment, utf8);
    // The character the last one written stands for, and where its bytes
    // start, for an accent that follows it.
    bool hasLast = false;
    char32_t last = 0;
    std::size_t lastStart = 0;
    auto write = [&](char32_t source, std::string_view bytes, std::size_t from) {
      items.resize(from);
      for (char b : bytes) items.push_back(static_cast<unsigned char>(b));
      hasLast = true;
      last = source;
      lastStart = from;
    };
    for (char32_t c : segment) {
      if (c == '\t') {
        write(' ', "", items.size());
        items.push_back(tab);
        continue;
      }
      const int byte = utf8 ? cp437ByteOf(c) : static_cast<int>(c);
      if (byte >= 0) {
        write(c, std::string(1, static_cast<char>(byte)), items.size());
        continue;
      }
      if (options.transliterate && isCombiningMark(c)) {
        const char32_t composed = hasLast ? composeCanonically(last, c) : 0;
        std::string form;
        if (composed != 0 && cp437ByteOf(composed) >= 0) {
          write(composed, std::string(1, static_cast<char>(cp437ByteOf(composed))), lastStart);
        } else if (composed != 0 && plainCp437Form(composed, form)) {
          write(composed, form, lastStart);
        }
        continue;  // else the accent is dropped
      }
      std::string form;
      if (options.transliterate && plainCp437Form(c, form)) {
        write(c, form, items.size());
      } else if (options.replaceUnmappable) {
        write('?', "?", items.size());
      } else {
        return result;
      }
    }
    if (j >= characters.size()) break;
    if (characters[j] == '\n') items.push_back(lineFeed);
    if (characters[j] == '\r') items.push_back(carriageReturn);
    if (characters[j] == '\f') items.push_back(formFeed);
    i = j + 1;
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
    if (item == textStood) continue;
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
