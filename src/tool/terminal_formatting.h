// Terminal formatting in a text: the control sequences of ECMA-48 (colours,
// cursor movement, window titles, hyperlinks) and the overstrikes of
// typewriter-style output (`man` and `nroff`: "X\bX" bold, "_\bX"
// underline), taken out of one line so that what remains is the text a
// terminal or `less` shows. The rules, for users in doc/tool.md:
//
// - ESC [ starts a control sequence: parameter bytes 0x30-0x3F, then
//   intermediate bytes 0x20-0x2F, then one final byte 0x40-0x7E. ESC ] (and
//   the control strings ESC P, ESC X, ESC ^, ESC _) runs to BEL or to the
//   string terminator ST (ESC and a backslash); its text is 0x08-0x0D and
//   0x20-0x7E, in UTF-8 text also other characters from U+00A0. ESC, intermediates 0x20-0x2F and a final byte
//   0x30-0x7E is any other escape sequence (ESC ( B, ESC 7, ESC =).
// - In UTF-8 text the 8-bit forms U+0080-U+009F are control characters and
//   go too: U+009B is CSI, U+009D OSC, U+0090/98/9E/9F the control strings,
//   U+009C ST. In code page 437 text those bytes are letters and stay.
// - A sequence that breaks off (a byte outside its grammar, or the end of
//   the line) ends there: what it had is removed, and the byte that broke it
//   is text again. A line end always ends a sequence, so a lost terminator
//   cannot swallow the lines after it. An ESC that starts nothing (followed
//   by a control character, DEL, a byte from 0x80, or the end of the line) is
//   kept, and shows as its glyph.
// - A backspace steps back over one character (at the start of the line it
//   does nothing), and the next character is struck over the one there. Of
//   two characters struck over each other the later one stands, except that
//   an underscore or a blank never replaces a character: "X\bX", "_\bX",
//   "X\b_", "_\bX\bX" and "+\bo" are X, X, X, X and o. A combining mark
//   belongs to the character before it.
//
// What remains is given as pieces of the line, so that the caller reads the
// text in place and places in it (for messages) stay the places in the
// input. A line holds no line end or form feed; nothing carries over from
// one line to the next, so a text can be cleaned a line at a time.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace selfdoc {

struct LinePiece {
  std::size_t begin = 0;  // in the line
  std::size_t end = 0;
};

struct CleanedLine {
  std::vector<LinePiece> pieces;  // what remains, in order
  std::size_t removedSequences = 0;
  std::size_t overstrikes = 0;  // characters struck over another
};

// Cleans lines; it keeps its buffers from one line to the next.
class TerminalLineCleaner {
 public:
  // In UTF-8 text a character is a UTF-8 sequence (a byte that is not valid
  // UTF-8 is a character of its own, left for the caller to judge); in code
  // page 437 text every byte is one. The result lasts until the next call.
  const CleanedLine& clean(std::string_view line, bool utf8);

 private:
  struct Cell {
    std::size_t begin;
    std::size_t end;
    char32_t character;
  };
  std::vector<Cell> cells_;
  CleanedLine result_;
};

// Whether the line holds anything cleanTerminalLine would take out or
// resolve: an ESC, a backspace, or (in UTF-8 text) a C1 control.
bool hasTerminalFormatting(std::string_view line, bool utf8);

}  // namespace selfdoc
