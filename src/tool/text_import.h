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
#include <string>
#include <string_view>
#include <vector>

#include "tool/document_writer.h"

namespace selfdoc {

enum class InputEncoding { automatic, utf8, cp437 };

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

// The imported lines. They are kept in a few large buffers (a text is
// imported in parts, in parallel), never one string per line: an import of a
// million lines must not cost a million allocations. Not copyable, since
// the lines point into the buffers; moving keeps them valid.
struct ImportedText : PageSource {
  ImportedText() = default;
  ImportedText(ImportedText&&) = default;
  ImportedText& operator=(ImportedText&&) = default;
  ImportedText(const ImportedText&) = delete;
  ImportedText& operator=(const ImportedText&) = delete;

  std::vector<std::string> storages;    // the converted text
  std::vector<std::string_view> lines;  // every line, into the storages
  std::vector<std::size_t> pageStarts;  // the first line of each page
  bool readAsUtf8 = false;
  std::size_t replacedCharacters = 0;
  std::size_t transliteratedCharacters = 0;
  std::size_t removedSequences = 0;  // terminal control sequences taken out
  std::size_t overstrikes = 0;       // characters struck over others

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

}  // namespace selfdoc
