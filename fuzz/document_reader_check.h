// The document reader check: one document file through the viewer's reader,
// the trailer, the page index, every page through the page window and
// loadPage, every stored line through decodeLine, decodedLength and the
// encoder, each compared with ReferenceDocument's plain reading of the same
// bytes (and decodeLine also with the byte-at-a-time decoder it replaced).
// Used by the document_reader fuzz target and by the regression test, which
// also runs it over a real file and the POSIX services.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "document/document_file.h"
#include "document/format.h"
#include "document/line_window.h"
#include "byte_at_a_time.h"
#include "findings.h"
#include "memory_dos_services.h"
#include "reference_document.h"
#include "services/dos_services.h"

namespace selfdoc::fuzz {

namespace detail {

// The plain reference reading is compared first, and a mismatch ends the check, because every
// later step takes the decoded text as the truth for this line. The caller skips empty records,
// but a record can still decode to nothing, such as a lone FC with no operand.
inline void checkLineCodes(Findings& findings, std::string_view encoded, const std::string& where) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(encoded.data());
  const std::string expected = ReferenceDocument::decode(encoded);
  const std::string decoded = decodeLine(bytes, encoded.size());
  if (!findings.expect(decoded == expected, [&] {
        return std::string(where + ": decodeLine gives " + shown(decoded) + ", expected " + shown(expected) +
                           firstDifference(decoded, expected));
      })) {
    return;
  }
  findings.expect(byteDecodeLine(bytes, encoded.size()) == decoded, [&] {
    return std::string(where + ": decodeLine differs from the byte-at-a-time decoder");
  });
  findings.expect(decodedLength(bytes, encoded.size()) == decoded.size(), [&] {
    return std::string(where + ": decodedLength " + std::to_string(decodedLength(bytes, encoded.size())) +
                       " for a decoded line of " + std::to_string(decoded.size()));
  });
  // The string starts out filled so that decodeLineInto has to replace what it is given. If it
  // appended, or left the tail of a longer previous line in place, that would show here but not in
  // decodeLine's fresh string.
  std::string reused = "left over from the line before";
  decodeLineInto(bytes, encoded.size(), reused);
  findings.expect(reused == decoded,
                  [&] { return std::string(where + ": decodeLineInto differs from decodeLine"); });

  // What the tool would write for the decoded text must read back as it.
  const std::string again = encodeLine(decoded);
  // The new encoding is compared with encodedLength and not with the record from the file, since a
  // file may spell the same text in a longer way, for instance two blanks as two plain bytes.
  findings.expect(encodedLength(decoded) == again.size(), [&] {
    return std::string(where + ": encodedLength " + std::to_string(encodedLength(decoded)) +
                       " but encodeLine gives " + std::to_string(again.size()) + " bytes");
  });
  findings.expect(ReferenceDocument::decode(again) == decoded, [&] {
    return std::string(where + ": encodeLine of " + shown(decoded) + " does not decode back to it");
  });
  // A short record can decode to a long line: FF FF is two bytes and gives 255 blanks, so three
  // such codes make 765 characters. Lines over 600 characters skip the comparison with the
  // shortest encoding but have passed through all the checks above.
  if (decoded.size() <= 600) {
    const std::size_t shortest = shortestEncodedLength(decoded);
    findings.expect(again.size() == shortest, [&] {
      return std::string(where + ": encodeLine takes " + std::to_string(again.size()) + " bytes for " +
                         shown(decoded) + ", which fits in " + std::to_string(shortest));
    });
  }
}

// Compares the text slots slotBase + 1 to slotBase + linesPerPage and stops at the first that
// differs. With 60 lines per page, base 0 covers slots 1 to 60 and base 61 covers slots 62 to 121.
// A null lines means that every slot of the half must be empty; otherwise it must hold at least
// linesPerPage strings.
inline bool checkHalf(Findings& findings, const LineWindow& window, int32_t slotBase,
                      const std::vector<std::string>* lines, const std::string& where) {
  const int32_t l = window.linesPerPage;
  for (int32_t k = 1; k <= l; ++k) {
    const std::string& got = windowSlot(window, slotBase + k);
    const std::string expected = lines != nullptr ? (*lines)[static_cast<std::size_t>(k - 1)] : std::string();
    if (!findings.expect(got == expected, [&] {
          return std::string(where + ", slot " + std::to_string(slotBase + k) + ": " + shown(got) +
                             ", expected " + shown(expected) + firstDifference(got, expected));
        })) {
      return false;
    }
  }
  return true;
}

// The window after a refill for page p: both halves, the separators and the
// numbers the pager relies on.
inline bool checkWindow(Findings& findings, const LineWindow& window, const ReferenceDocument& ref, int32_t p,
                        const std::vector<std::string>& first, const std::vector<std::string>* second) {
  const int32_t l = ref.linesPerPage();
  const std::string where = "window for page " + std::to_string(p);
  const std::string separator = ref.separator();
  // Two pages of l lines plus three separators: with 60 lines per page that is 123 slots, the
  // separators at 0, 61 and 122. From here on each check runs only if those before it held, so the
  // first finding is the one nearest the cause.
  bool ok = findings.expect(window.slots.size() == static_cast<std::size_t>(2 * l + 3), [&] {
    return std::string(where + ": " + std::to_string(window.slots.size()) + " slots for " + std::to_string(l) +
                       " lines per page");
  });
  ok = ok && findings.expect(window.windowFirstLine == (p - 1) * (l + 1) + 1, [&] {
    return std::string(where + ": windowFirstLine " + std::to_string(window.windowFirstLine));
  });
  // The second page held is p + 1 even when p is the last page. The number then lies outside the
  // document and the second half must be blank.
  ok = ok &&
       findings.expect(window.heldFirstPage == p && window.heldSecondPage == static_cast<int16_t>(p + 1), [&] {
         return std::string(where + ": holds pages " + std::to_string(window.heldFirstPage) + " and " +
                            std::to_string(window.heldSecondPage));
       });
  for (int32_t slot : {0, l + 1, 2 * l + 2}) {
    ok = ok && findings.expect(windowSlot(window, slot) == separator, [&] {
      return std::string(where + ": separator slot " + std::to_string(slot) + " holds " +
                         shown(windowSlot(window, slot)));
    });
  }
  // Slots just outside both ends and the two extreme int32_t values must all read as empty, so a
  // caller may ask for a slot without checking its range first.
  ok = ok && findings.expect(windowSlot(window, -1).empty() && windowSlot(window, 2 * l + 3).empty() &&
                                 windowSlot(window, INT32_MIN).empty() && windowSlot(window, INT32_MAX).empty(),
                             [&] { return std::string(where + ": a slot outside the window is not empty"); });
  ok = ok && checkHalf(findings, window, 0, &first, where + ", first half");
  ok = ok && checkHalf(findings, window, l + 1, second, where + ", second half");
  return ok;
}

// pagesLoaded is a running total, so the caller notes it just before the move and the difference
// is what that move cost. This catches a page that was needlessly read again, which comparing the
// text alone would miss.
inline bool checkLoads(Findings& findings, const LineWindow& window, int32_t before, int32_t expected,
                       const std::string& move) {
  const int32_t loads = window.pagesLoaded - before;
  return findings.expect(loads == expected, [&] {
    return std::string(move + " loaded " + std::to_string(loads) + " pages, expected " +
                       std::to_string(expected));
  });
}

// One window serves all the moves below, and each expected load count depends on the pages left in
// it by the move before. Adding, removing or reordering a refill therefore changes the counts that
// follow.
inline void checkPagesThroughWindow(Findings& findings, DocumentFile& document, DosServices& dos,
                                    const ReferenceDocument& ref) {
  const int32_t pages = ref.pageCount();
  const auto l = static_cast<int16_t>(ref.linesPerPage());
  LineWindow window;
  allocateWindow(window, l);

  // Every page once, forward: each move of one page reuses the page held.
  std::unordered_set<std::string> checkedLines;
  // The reference lines slide along with the window: current belongs to page p and following to
  // page p + 1, so each page is taken from the reference only once during the forward walk.
  std::vector<std::string> current = ref.pageLines(1);
  std::vector<std::string> following = pages >= 2 ? ref.pageLines(2) : std::vector<std::string>();
  for (int32_t p = 1; p <= pages && findings.clean(); ++p) {
    const int32_t before = window.pagesLoaded;
    refillWindow(window, document, dos, static_cast<int16_t>(p));
    // In a document of five pages the refills load 2, 1, 1, 1 and 0 pages: the first fills both
    // halves, the middle ones reuse a page, and the last needs only page 5, which is already held.
    // A document of one page loads 1.
    const int32_t expected = p == 1 ? (pages >= 2 ? 2 : 1) : (p + 1 <= pages ? 1 : 0);
    if (!checkLoads(findings, window, before, expected, "the refill for page " + std::to_string(p))) return;
    if (!checkWindow(findings, window, ref, p, current, p + 1 <= pages ? &following : nullptr)) return;

    const std::vector<std::string> encoded = ref.encodedLines(p);
    for (std::size_t k = 0; k < encoded.size() && findings.clean(); ++k) {
      // Index entries may share records: each line's codes are checked once.
      if (encoded[k].empty() || !checkedLines.insert(encoded[k]).second) continue;
      checkLineCodes(findings, encoded[k], "page " + std::to_string(p) + " line " + std::to_string(k + 1));
    }
    // The moved-from vector is given a new value at once. At the last page but one it becomes
    // empty, and the next pass then passes null for the second half instead of using it.
    current = std::move(following);
    following = p + 2 <= pages ? ref.pageLines(p + 2) : std::vector<std::string>();
  }
  // After a finding the walk may have stopped at any page, and the load counts below assume that
  // the window stands on the last one.
  if (!findings.clean()) return;

  // Back by one page, a jump, and a refill for the page already held.
  if (pages >= 3) {
    int32_t before = window.pagesLoaded;
    refillWindow(window, document, dos, 2);
    // From the last page that is one page back only in a document of three.
    if (!checkLoads(findings, window, before, pages == 3 ? 1 : 2, "the jump back to page 2")) return;
    // The window holds pages 2 and 3 and needs 1 and 2, so page 2 has to pass from the first half
    // to the second and only page 1 is read. The checkWindow call that follows shows that the text
    // moved along with the page number.
    before = window.pagesLoaded;
    refillWindow(window, document, dos, 1);
    if (!checkLoads(findings, window, before, 1, "the move back from page 2 to page 1")) return;
    const std::vector<std::string> second = ref.pageLines(2);
    if (!checkWindow(findings, window, ref, 1, ref.pageLines(1), &second)) return;
    before = window.pagesLoaded;
    refillWindow(window, document, dos, 1);
    if (!checkLoads(findings, window, before, 0, "a second refill for page 1")) return;
  }

  // The print engine's way in: one page into the first half; pages outside
  // the index load as empty lines.
  for (int32_t page : {0, -1, pages + 1, 32767, pages, 1}) {
    // The pages outside the index come first, while the first half may still hold text, so they
    // must blank it and not merely leave it alone. The real pages then have to fill it again.
    loadPage(window, document, dos, static_cast<int16_t>(page), 0);
    const std::vector<std::string> expected = page >= 1 && page <= pages
                                                  ? ref.pageLines(page)
                                                  : std::vector<std::string>(static_cast<std::size_t>(l));
    if (!checkHalf(findings, window, 0, &expected, "loadPage of page " + std::to_string(page))) return;
  }
  // The same load aimed at the second half: its base is the middle separator's slot, so the text
  // starts one slot further on.
  loadPage(window, document, dos, static_cast<int16_t>(pages), int32_t{l} + 1);
  const std::vector<std::string> last = ref.pageLines(pages);
  if (!checkHalf(findings, window, int32_t{l} + 1, &last, "loadPage of the last page into the second half"))
    return;

  // This comes last because it makes the window forget its pages. Only the page numbers and the
  // first line are checked afterwards, not the text in the slots.
  invalidateWindow(window);
  findings.expect(
      window.heldFirstPage == 0 && window.heldSecondPage == 0 && window.windowFirstLine == windowHoldsNothing,
      [&] { return std::string("invalidateWindow leaves the window holding pages"); });
}

}  // namespace detail

// Runs trailer, page index and pages in that order, each stage only if the one before could be
// read, and returns the first finding. The file view and the file that dos opens under fileName
// must hold the same bytes, since the reference reads the one and the reader the other.
inline std::string checkDocumentReader(std::string_view file, DosServices& dos, const std::string& fileName) {
  Findings findings;
  const ReferenceDocument ref(file);
  DocumentFile document;
  document.documentFileName = fileName;

  const bool opened = readDocumentTrailer(document, dos);
  if (!findings.expect(opened == ref.opens(), [&] {
        return std::string(std::string("readDocumentTrailer ") + (opened ? "accepts" : "refuses") +
                           " a file of " + std::to_string(file.size()) + " bytes whose trailer it should " +
                           (ref.opens() ? "accept" : "refuse"));
      })) {
    return findings.first();
  }
  // Refusing a bad file is a correct result, provided the reader marks the failure with -1 and
  // leaves the trailer as a new DocumentFile has it. There is no index or page to compare after
  // that.
  if (!opened) {
    findings.expect(document.documentOpenFailed == -1, [&] {
      return std::string("a failed open leaves documentOpenFailed at " +
                         std::to_string(document.documentOpenFailed));
    });
    findings.expect(sameTrailer(document.trailer, DocumentTrailer{}),
                    [&] { return std::string("a failed open changed the trailer held"); });
    dos.close(documentFileNumber);
    return findings.first();
  }
  findings.expect(document.documentOpenFailed == 0, [&] {
    return std::string("a good open leaves documentOpenFailed at " +
                       std::to_string(document.documentOpenFailed));
  });
  findings.expect(sameTrailer(document.trailer, ref.trailer()),
                  [&] { return std::string("the trailer read differs from the file's"); });

  const bool indexRead = readPageIndex(document, dos);
  const int32_t pages = ref.pageCount();
  if (findings.expect(indexRead == ref.indexReadable(), [&] {
        return std::string(std::string("readPageIndex ") + (indexRead ? "reads" : "refuses") + " an index of " +
                           std::to_string(pages) + " entries at position " +
                           std::to_string(ref.trailer().indexPosition) + " in a file of " +
                           std::to_string(file.size()) + " bytes");
      })) {
    // The count must equal the reference's even when the index could not be read; only the entries
    // differ in that case, as each must then be a default one.
    findings.expect(document.pageIndex.count() == pages, [&] {
      return std::string("the page index holds " + std::to_string(document.pageIndex.count()) + " entries");
    });
    // Runs past both ends of the index: with two pages it asks for elements -1 to 3, so lookups
    // outside the range are compared as well.
    for (int32_t k = -1; k <= pages + 1 && findings.clean(); ++k) {
      const PageIndexEntry expected = indexRead ? ref.entry(k) : PageIndexEntry{};
      findings.expect(sameEntry(document.pageIndex.entry(k), expected), [&] {
        return std::string("page index element " + std::to_string(k) + " differs from the file's");
      });
    }
    // The trailer read had left this at 0, so a failed index read must turn it back to -1.
    if (!indexRead) {
      findings.expect(document.documentOpenFailed == -1, [&] {
        return std::string("a failed index read leaves documentOpenFailed at " +
                           std::to_string(document.documentOpenFailed));
      });
    }
  }
  if (indexRead && findings.clean()) detail::checkPagesThroughWindow(findings, document, dos, ref);

  dos.close(documentFileNumber);
  // The error state is read straight after the close, with no other call on dos between them, so
  // that it tells of the close itself.
  findings.expect(dos.errorState() == errorNone,
                  [&] { return std::string("the document could not be closed after a good open"); });
  return findings.first();
}

// The fuzz target's entry: the input is the whole document file.
inline std::string checkDocumentReaderInput(const uint8_t* data, std::size_t size) {
  // The view does not copy the input, so data must stay valid until the check returns. The
  // in-memory services and the reference are both given this same view.
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  MemoryDosServices dos(file, "DOCUMENT.EXE");
  return checkDocumentReader(file, dos, "DOCUMENT.EXE");
}

}  // namespace selfdoc::fuzz
