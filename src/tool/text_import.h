// Text import: turns a text file into the pages of a document, lines of code
// page 437 bytes. The rules (described for users in doc/tool.md):
//
// - Encoding: UTF-8 (a byte-order mark at the start is skipped) or code page
//   437; `automatic` reads input that is valid UTF-8 as UTF-8 and anything
//   else as code page 437. UTF-8 characters without a code page 437 byte are
//   transliterated (transliteration.h) unless strict; what has no form
//   there is an error naming line and column, or '?' when replacing.
// - Terminal formatting (terminal_formatting.h: control sequences,
//   overstrikes) is taken out, unless controls are kept. Tabs expand after
//   that, so coloured text lines up as it did on the terminal. Places in
//   messages are places in the input: a column counts every character of the
//   input line, those taken out too.
// - Line ends: LF, CR LF and a lone CR each end a line. A last line without
//   a line end is still a line.
// - Tabs advance to the next multiple of 8 columns. Trailing blanks are
//   dropped (they are invisible and cost bytes).
// - A form feed ends the page. Text before it on the same line is the old
//   page's last line, text after it the new page's first line; a line end
//   right after it is part of the page break and makes no empty line. A form
//   feed at the end of the text starts no empty page.
// - Otherwise a page holds linesPerPage lines. Empty lines are kept, so the
//   text can be taken back out line for line.
// - Other control characters (and, when controls are kept, ESC and the
//   backspace) are characters of code page 437 (the PC shows a glyph for
//   each) and are kept as their bytes.
// - Wrapping, when asked for, breaks a line longer than wrapColumns at the
//   last blank at or before that column (the blanks at the break go), and
//   hard-breaks a word longer than the width.
// - Every line must encode in 255 bytes, and the text may make at most 8190
//   pages; otherwise the import fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tool/document_writer.h"

namespace selfdoc {

enum class InputEncoding { automatic, utf8, cp437 };

// The pager scrolls sideways up to offset 30 and then shows characters 31 to
// 109 of a line: the rest of a wider line is never on the screen, and build
// names such lines in a note.
constexpr std::size_t widestVisibleLine = 109;

struct ImportOptions {
  InputEncoding encoding = InputEncoding::automatic;
  bool replaceUnmappable = false;
  bool transliterate = true;   // false: --strict, only exact characters
  bool removeControls = true;  // false: --keep-controls
  int linesPerPage = 60;  // 1 to 510
  int wrapColumns = 0;    // 0: no wrapping
  std::string sourceName = "-";  // the input as messages name it
  // A large text is imported in parts of at least this many bytes, one
  // thread each (at most 8); the result does not depend on it.
  std::size_t minimumPartSize = 4 << 20;
};

// What the import changed in a text: the document reads differently there.
struct ImportCounts {
  std::size_t replacedCharacters = 0;
  std::size_t transliteratedCharacters = 0;
  std::size_t removedSequences = 0;  // terminal control sequences taken out
  std::size_t overstrikes = 0;       // characters struck over others
  void add(const ImportCounts& more);
};

// The imported lines. They are kept in a few large buffers (a text is
// imported in parts, in parallel), never one string per line: an import of a
// million lines must not cost a million allocations. Not copyable, since
// the lines point into the buffers; moving keeps them valid.
struct ImportedText : PageSource, ImportCounts {
  ImportedText() = default;
  ImportedText(ImportedText&&) = default;
  ImportedText& operator=(ImportedText&&) = default;
  ImportedText(const ImportedText&) = delete;
  ImportedText& operator=(const ImportedText&) = delete;

  std::vector<std::string> storages;    // the converted text
  std::vector<std::string_view> lines;  // every line, into the storages
  std::vector<std::size_t> pageStarts;  // the first line of each page
  bool readAsUtf8 = false;

  std::size_t pageCount() const override { return pageStarts.size(); }
  std::size_t lineCount(std::size_t page) const override;
  std::string_view line(std::size_t page, std::size_t k) const override {
    return lines[pageStarts[page] + k];
  }
  // A copy as strings, for tests and small documents.
  std::vector<std::vector<std::string>> pages() const;
};

// Throws ToolError(exitDataError) with a message "NAME:LINE:COLUMN: ..." (or
// "NAME:LINE: ..." / "NAME: ...") for text that cannot become a document.
ImportedText importText(std::string_view input, const ImportOptions& options);

// Where and why a text cannot become a document.
struct ImportFailure {
  std::size_t line = 0;    // from 1, counted from the start of what was imported
  std::size_t column = 0;  // from 1; 0 when the message names the line only
  std::string what;
  // "NAME:LINE:COLUMN: what" (or "NAME:LINE: what"), the line counted on
  // from `firstLine`.
  std::string message(const std::string& sourceName, std::size_t firstLine = 1) const;
};

// A chunk of a text imported by itself, its lines encoded as a document
// stores them (encodeLine): what a build that streams the text keeps of a
// chunk until its pages are written.
struct ImportedChunk : ImportCounts {
  std::string encoded;               // the encoded lines, back to back
  std::vector<uint8_t> lengths;      // the encoded length of each line
  std::vector<std::size_t> breaks;   // a form feed after this many of the lines
  std::size_t lineEnds = 0;          // line ends in the chunk's input
  std::size_t wideLines = 0;         // lines wider than widestVisibleLine,
  std::size_t widest = 0;            // the widest of them
  std::size_t widestIndex = 0;       // and the first line that wide
  bool notUtf8 = false;  // guessed to be UTF-8, the text proves not to be
  bool failed = false;   // the chunk cannot become pages: failure says why
  ImportFailure failure;
};

// Imports `chunk`, whole lines of a text: it starts where a line starts
// (`startsText`: at the text's start, where a UTF-8 byte-order mark is
// skipped) and ends after a line end, or where the text ends. It is read as
// UTF-8 when `utf8`, else as code page 437; `guessing` UTF-8, invalid UTF-8
// anywhere in the chunk sets notUtf8 instead of failing. The result is
// `out`, whose buffers are reused. The lines, errors and counts are those
// importText gives for the same lines within the whole text.
void importChunk(std::string_view chunk, bool startsText, bool utf8, bool guessing, const ImportOptions& options,
                 ImportedChunk& out);

// The messages importText fails with for the whole text, for a build that
// imports it a chunk at a time: more pages than a document holds, and (in
// `automatic`, for a text that is not UTF-8) a text that starts with a
// UTF-16 byte-order mark, "" when `start` does not.
std::string tooManyPagesError(const ImportOptions& options, std::size_t pages, uint64_t lines, uint64_t formFeeds);
std::string utf16Error(std::string_view start, const ImportOptions& options);

// Line ends (LF, CR LF, a lone CR) in `text`, as the line numbers of the
// messages count them.
std::size_t countLineEnds(std::string_view text);

}  // namespace selfdoc
