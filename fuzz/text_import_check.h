// The text import check: a text and a set of `selfdoc build` options through
// importText, compared with the plain ReferenceImport; the import in many
// parts (on several threads) must give the very same pages or the same
// error; every line must fit a document line, wrapped lines their width, and
// the document written from the import must read back, through the viewer's
// own reader, line for line as imported. The streaming build of `selfdoc
// build` (chunks of the part size, 1 to 128 bytes) must write the very bytes
// of the document written from the import, or fail with its message.
//
// The first four bytes of the input choose the options; the rest is the
// text. Byte 0: bits 0-1 the encoding (auto, utf-8, cp437, auto), bit 2
// replace unmappable characters, bit 3 wrap, bit 4 also import in small
// parts, bits 5-7 the part size. Byte 1: lines per page (1 to 64, or 495 to
// 510 from 0xF0 up). Byte 2: the wrap width, 1 to 255, or 1000 for 0xFF.
// Byte 3: bit 0 strict (no transliteration), bit 1 keep controls.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_file.h"
#include "document/line_window.h"
#include "findings.h"
#include "memory_dos_services.h"
#include "reference_import.h"
#include "tool/document_writer.h"
#include "tool/options.h"
#include "tool/text_build.h"
#include "tool/text_import.h"
#include "tool/text_input.h"

namespace selfdoc::fuzz {

// The text is a view into the fuzz input, so a case must not outlive those bytes. partSize counts
// even when alsoInParts is false, because the streaming build takes it as its chunk size for every
// case.
struct ImportCase {
  ImportOptions options;
  std::string_view text;
  bool alsoInParts = false;
  std::size_t partSize = 1;
};

// Every input gives a complete case: a byte past the end reads as 0, so an empty input means
// automatic encoding, one line per page, no wrapping and an empty text.
inline ImportCase importCaseOf(const uint8_t* data, std::size_t size) {
  auto at = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0u; };
  ImportCase c;
  const unsigned flags = at(0);
  // The two-bit field has four values for three encodings; the fourth falls back to automatic, so
  // no input has to be rejected.
  const unsigned encodings[] = {0, 1, 2, 0};
  const unsigned e = encodings[flags & 3u];
  c.options.encoding = e == 1 ? InputEncoding::utf8 : e == 2 ? InputEncoding::cp437 : InputEncoding::automatic;
  c.options.replaceUnmappable = (flags & 4u) != 0;
  const unsigned lines = at(1);
  // For example, 0x3F gives 64 lines, 0x40 starts again at 1, 0xEF gives 48, 0xF0 gives 495 and
  // 0xFF gives 510.
  c.options.linesPerPage =
      lines >= 0xF0 ? static_cast<int>(lines - 0xF0 + 495) : static_cast<int>(lines % 64 + 1);
  // Without the wrap bit wrapColumns keeps its default and byte 2 has no effect. With it the width
  // is at least 1: 0x00 gives 1, 0xFE gives 254 % 255 + 1 = 255.
  if ((flags & 8u) != 0) c.options.wrapColumns = at(2) == 0xFF ? 1000 : static_cast<int>(at(2) % 255 + 1);
  // The name matters to the checks: runImport demands it at the start of an import error, and
  // checkStreamingBuild puts it before document errors.
  c.options.sourceName = "fuzz.txt";
  c.alsoInParts = (flags & 16u) != 0;
  // A flags byte of 0xB0, for example, has bit 4 set and 5 in the top three bits, so the text is
  // also imported in parts of 1 << 5 = 32 bytes.
  c.partSize = std::size_t{1} << ((flags >> 5) & 7u);
  c.options.transliterate = (at(3) & 1u) == 0;
  c.options.removeControls = (at(3) & 2u) == 0;
  // Limiting the skip to the size keeps the pointer within the input and stops size - skip from
  // wrapping around when fewer than four bytes came in.
  const std::size_t skip = size < 4 ? size : 4;
  c.text = std::string_view(reinterpret_cast<const char*>(data) + skip, size - skip);
  return c;
}

namespace detail {

// The import's pages, or its error message.
struct ImportOutcome {
  // This also stays false, with an empty error, when importText throws something unexpected; only
  // the findings tell that apart from an ordinary refusal, so look at them before using the
  // outcome.
  bool ok = false;
  ImportedText text;
  std::string error;
};

// A ToolError counts as a legitimate result, kept for comparison, as long as it has the data error
// exit code and names the source. Any other standard exception is a finding in itself.
inline ImportOutcome runImport(Findings& findings, std::string_view text, const ImportOptions& options) {
  ImportOutcome outcome;
  try {
    outcome.text = importText(text, options);
    outcome.ok = true;
  } catch (const ToolError& e) {
    outcome.error = e.what();
    findings.expect(e.exitCode() == exitDataError, [&] {
      return std::string("importText fails with exit code " + std::to_string(e.exitCode()) + ": " +
                         outcome.error);
    });
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    findings.expect(outcome.error.rfind(options.sourceName + ":", 0) == 0, [&] {
      return std::string("an import error does not start with the text's name: " + outcome.error);
    });
  } catch (const std::exception& e) {
    findings.note(std::string("importText throws something other than its error: ") + e.what());
  }
  return outcome;
}

// Checks rules that hold for each line by itself, without the reference import. The loops stop at
// the first finding, so one bad line does not bring a flood of others.
inline void checkImportedLines(Findings& findings, const ImportedText& text, const ImportOptions& options) {
  const std::size_t pages = text.pageCount();
  findings.expect(pages >= 1 && pages <= static_cast<std::size_t>(maxPageCount),
                  [&] { return std::string("the import makes " + std::to_string(pages) + " pages"); });
  for (std::size_t p = 0; p < pages && findings.clean(); ++p) {
    const std::size_t count = text.lineCount(p);
    findings.expect(count <= static_cast<std::size_t>(options.linesPerPage), [&] {
      return std::string("page " + std::to_string(p + 1) + " holds " + std::to_string(count) + " lines");
    });
    for (std::size_t k = 0; k < count && findings.clean(); ++k) {
      const std::string_view line = text.line(p, k);
      const std::string where = "page " + std::to_string(p + 1) + " line " + std::to_string(k + 1);
      const std::size_t encoded = encodedLength(line);
      findings.expect(encoded <= 255,
                      [&] { return std::string(where + " encodes to " + std::to_string(encoded) + " bytes"); });
      // Only lines of up to 600 characters are compared with the shortest possible encoding;
      // longer ones are held to the 255-byte limit alone.
      if (line.size() <= 600) {
        const std::size_t shortest = shortestEncodedLength(line);
        findings.expect(encoded == shortest, [&] {
          return std::string(where + ": encodedLength " + std::to_string(encoded) + ", but the line fits in " +
                             std::to_string(shortest) + " bytes");
        });
      }
      if (options.wrapColumns > 0) {
        findings.expect(line.size() <= static_cast<std::size_t>(options.wrapColumns), [&] {
          return std::string(where + " is " + std::to_string(line.size()) + " characters wrapped at " +
                             std::to_string(options.wrapColumns));
        });
      } else {
        // Trailing blanks are a finding only in unwrapped text; for wrapped lines the width is
        // checked instead.
        findings.expect(line.empty() || line.back() != ' ',
                        [&] { return std::string(where + " ends in a blank"); });
      }
      if (!text.readAsUtf8) {
        findings.expect(line.find_first_of("\t\n\r\f") == std::string_view::npos,
                        [&] { return std::string(where + " holds a tab, line end or form feed"); });
      }
    }
  }
}

// Where two imports part: the first page and line that differ.
inline std::string firstDifference(const std::vector<std::vector<std::string>>& got,
                                   const std::vector<std::vector<std::string>>& want) {
  // Walks the pages both sides have. If those agree, the page counts are reported: two pages
  // against one, with equal first pages, gives "2 pages, expected 1".
  for (std::size_t p = 0; p < got.size() && p < want.size(); ++p) {
    for (std::size_t k = 0; k < got[p].size() || k < want[p].size(); ++k) {
      const std::string a = k < got[p].size() ? shown(got[p][k]) : "(no line)";
      const std::string b = k < want[p].size() ? shown(want[p][k]) : "(no line)";
      // The size tests make a line present on one side only count as a difference, whatever its
      // shown text looks like.
      if (a != b || k >= got[p].size() || k >= want[p].size()) {
        return "page " + std::to_string(p + 1) + " line " + std::to_string(k + 1) + " is " + a + ", expected " +
               b;
      }
    }
  }
  return std::to_string(got.size()) + " pages, expected " + std::to_string(want.size());
}

// Page and line counts are compared before any content, so the same indexes are valid in both
// texts when line is called.
inline bool samePages(const ImportedText& a, const ImportedText& b) {
  if (a.pageCount() != b.pageCount()) return false;
  for (std::size_t p = 0; p < a.pageCount(); ++p) {
    if (a.lineCount(p) != b.lineCount(p)) return false;
    for (std::size_t k = 0; k < a.lineCount(p); ++k) {
      if (a.line(p, k) != b.line(p, k)) return false;
    }
  }
  return true;
}

// The document `build` would write, read back by the viewer's reader.
inline void checkWrittenDocument(Findings& findings, const ImportedText& text, const ImportOptions& options) {
  // The trailer must carry the lines per page the text was imported with. The cast loses nothing,
  // since importCaseOf goes no higher than 510.
  DocumentTrailer trailer = defaultTrailer();
  trailer.linesPerPage = static_cast<int16_t>(options.linesPerPage);
  const WrittenDocument written = writeDocument("MZ fuzz stub", trailer, text);
  if (!written.ok()) {
    // A refusal to write is accepted only if some page record exceeds 65535 bytes. With lines of
    // at most 255 encoded bytes that takes 256 lines or more (256 * 256 = 65536), so only the
    // large page sizes can get here legitimately.
    bool recordTooLong = false;
    for (std::size_t p = 0; p < text.pageCount(); ++p) {
      // Starting from the line count adds one byte per line to the encoded lengths.
      std::size_t bytes = text.lineCount(p);
      for (std::size_t k = 0; k < text.lineCount(p); ++k) bytes += encodedLength(text.line(p, k));
      if (bytes > 0xFFFF) recordTooLong = true;
    }
    findings.expect(recordTooLong,
                    [&] { return std::string("the imported text cannot be written: " + written.error); });
    return;
  }

  const std::string file = written.bytes();
  MemoryDosServices dos(file, "BUILT.EXE");
  DocumentFile document;
  document.documentFileName = "BUILT.EXE";
  // The trailer is read before the page index, and the index is not tried if the trailer fails.
  // Without both there are no pages to load, so the check ends here.
  if (!findings.expect(readDocumentTrailer(document, dos) && readPageIndex(document, dos), [&] {
        return std::string("the viewer cannot open the document written from the import");
      })) {
    return;
  }
  findings.expect(static_cast<std::size_t>(document.trailer.pageCount) == text.pageCount(), [&] {
    return std::string("the written document has " + std::to_string(document.trailer.pageCount) +
                       " pages, the import " + std::to_string(text.pageCount()));
  });
  LineWindow window;
  allocateWindow(window, document.trailer.linesPerPage);
  for (std::size_t p = 0; p < text.pageCount() && findings.clean(); ++p) {
    const auto page = static_cast<int16_t>(p + 1);
    // Pages count from 1 in the document but from 0 in the import. Loaded at base 0, line k of the
    // page, counted from 0, is expected in slot k + 1.
    loadPage(window, document, dos, page, 0);
    findings.expect(
        static_cast<std::size_t>(document.pageIndex.entry(page).lineCount) == text.lineCount(p),
        [&] { return std::string("page " + std::to_string(p + 1) + " is written with another line count"); });
    // Runs over all lines a page can hold, not just those it has. The window is reused, so after a
    // page of 10 lines a page of 3 must show slots 4 to 10 empty, with nothing left from before.
    for (std::size_t k = 0; k < static_cast<std::size_t>(options.linesPerPage) && findings.clean(); ++k) {
      const std::string_view expected = k < text.lineCount(p) ? text.line(p, k) : std::string_view();
      findings.expect(windowSlot(window, static_cast<int32_t>(k) + 1) == expected, [&] {
        return std::string("page " + std::to_string(p + 1) + " line " + std::to_string(k + 1) +
                           " reads back otherwise");
      });
    }
  }
  dos.close(documentFileNumber);
}

// The streaming build against the import written whole.
inline void checkStreamingBuild(Findings& findings, const ImportCase& c, const ImportOutcome& outcome) {
  const std::string stub = "MZ fuzz stub";
  DocumentTrailer trailer = defaultTrailer();
  trailer.linesPerPage = static_cast<int16_t>(c.options.linesPerPage);
  std::string expectedBytes;
  // outcome.error is empty after a successful import, so an empty expectedError means that the
  // build must succeed and expectedBytes holds its output.
  std::string expectedError = outcome.error;
  if (outcome.ok) {
    const WrittenDocument written = writeDocument(stub, trailer, outcome.text);
    if (written.ok()) {
      expectedBytes = written.bytes();
    } else {
      // The writer's message lacks the source name; it is added here just as it is for
      // built.documentError below, so that the two strings can be compared.
      expectedError = c.options.sourceName + ": " + written.error;
    }
  }
  TextBuildOptions options;
  options.import = c.options;
  options.chunkBytes = c.partSize;
  options.threads = 1;
  StringSink sink;
  try {
    const std::unique_ptr<TextInput> input = memoryTextInput(c.text, true);
    const TextBuild built = buildTextDocument(*input, stub, trailer, options, sink);
    const std::string error = !built.importError.empty()   ? built.importError
                              : !built.documentError.empty() ? c.options.sourceName + ": " + built.documentError
                                                             : std::string();
    findings.expect(error == expectedError, [&] {
      return std::string("the streaming build in chunks of " + std::to_string(c.partSize) + " bytes fails with '" +
                         error + "', the import written whole with '" + expectedError + "'");
    });
    // Bytes are compared only when the build reports no error; what reached the sink before a
    // failure is not judged.
    findings.expect(!error.empty() || sink.bytes == expectedBytes, [&] {
      return std::string("the streaming build in chunks of " + std::to_string(c.partSize) +
                         " bytes writes other bytes than the import written whole");
    });
  } catch (const ToolError& e) {
    // Failures must come back in the fields of TextBuild, so a throw is a finding even for a text
    // that importText itself rejects.
    findings.note(std::string("the streaming build throws: ") + e.what());
  }
}

}  // namespace detail

// Runs the stages in order and returns the first finding. Later stages take the plain import's
// outcome as their yardstick, so they run only while nothing has been found.
inline std::string checkTextImportInput(const uint8_t* data, std::size_t size) {
  Findings findings;
  const ImportCase c = importCaseOf(data, size);
  detail::ImportOutcome outcome = detail::runImport(findings, c.text, c.options);
  if (!findings.clean()) return findings.first();

  // The reference decides whether the import may succeed and what its pages are; its error text is
  // not compared. Messages are compared only between the import's own variants.
  const ReferenceImport expected = referenceImport(c.text, c.options);
  if (!findings.expect(outcome.ok == expected.ok, [&] {
        return std::string(outcome.ok ? "the import succeeds where it should fail"
                                      : "the import fails where it should succeed: " + outcome.error);
      })) {
    return findings.first();
  }
  if (outcome.ok) {
    findings.expect(outcome.text.readAsUtf8 == expected.readAsUtf8, [&] {
      return std::string(std::string("the text is read as ") +
                         (outcome.text.readAsUtf8 ? "UTF-8" : "code page 437"));
    });
    const std::vector<std::vector<std::string>> pages = outcome.text.pages();
    if (pages != expected.pages) {
      findings.note("the import's pages differ from the plain import's: " +
                    detail::firstDifference(pages, expected.pages));
      return findings.first();
    }
    detail::checkImportedLines(findings, outcome.text, c.options);
  }

  if (c.alsoInParts && findings.clean()) {
    // Only the minimum part size changes, so a difference from the first outcome comes from
    // dividing the text.
    ImportOptions inParts = c.options;
    inParts.minimumPartSize = c.partSize;
    const detail::ImportOutcome parted = detail::runImport(findings, c.text, inParts);
    if (findings.clean()) {
      findings.expect(
          parted.ok == outcome.ok && parted.error == outcome.error &&
              (!parted.ok || detail::samePages(parted.text, outcome.text)),
          [&] {
            return std::string("the import in parts of " + std::to_string(c.partSize) +
                               " bytes differs: " + (parted.ok ? std::string("pages") : parted.error));
          });
    }
  }

  if (outcome.ok && findings.clean()) detail::checkWrittenDocument(findings, outcome.text, c.options);
  // This runs for failed imports too, since the streaming build must then fail with the same
  // message.
  if (findings.clean()) detail::checkStreamingBuild(findings, c, outcome);
  return findings.first();
}

}  // namespace selfdoc::fuzz
