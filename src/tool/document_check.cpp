/*
 * Checks a document file from its end inwards: the trailer gives the place and size of the page
 * index, and the index gives the place and size of each page record. Checker runs these steps in
 * that order and fills the caller's report, stopping where a later step would rest on numbers
 * already found unusable. Damage to one page is noted and the next page is still checked, while a
 * failed read ends the check. The positions stored in the document count from 1, the offsets of
 * the reads from 0.
 */
#include "tool/document_check.h"

#include <algorithm>

#include "tool/html_container.h"
#include "tool/input_file.h"

namespace selfdoc {

namespace {

bool trailerAccepted(const DocumentTrailer& t) {
  return t.magic == trailerMagic && t.pageCount >= 1 && t.pageCount <= maxPageCount &&
         t.linesPerPage >= 1 && t.linesPerPage <= maxLinesPerPage;
}

// Why an encoded line is malformed, or null when it is well formed.
const char* malformation(const uint8_t* bytes, std::size_t count) {
  // Walks the line code by code. A byte below 0xFC stands alone; 0xFC and 0xFF take one operand,
  // 0xFD and 0xFE two. The operands have to be skipped, since their values could look like codes
  // themselves.
  std::size_t i = 0;
  while (i < count) {
    const uint8_t b = bytes[i++];
    if (b < 0xFC) continue;
    const std::size_t operands = (b == 0xFC || b == 0xFF) ? 1 : 2;
    // Tested before the operand is read: in a line of x and 0xFC, i equals count after the code,
    // and 0 bytes left are fewer than the 1 needed.
    if (count - i < operands) return "a code runs past the end of the line";
    // For codes other than 0xFC the first operand is the length of the run, so FD 00 41 is
    // refused.
    if (b != 0xFC && bytes[i] == 0) return "a run of 0 characters";
    i += operands;
  }
  return nullptr;
}

class Checker {
 public:
  // The report is held by reference and has to outlive the checker.
  Checker(const std::string& path, DocumentCheck& report) : file_(path), report_(report) {}

  void run() {
    if (!file_.isOpen()) {
      report_.openError = file_.error();
      return;
    }
    if (file_.kind() == InputFile::Kind::folder) {
      report_.openError = "is a folder";
      return;
    }
    report_.opened = true;
    report_.fileSize = file_.size();
    report_.documentSize = report_.fileSize;
    if (!readKind()) return;

    if (!readTrailer()) return;
    // A trailer with the magic but numbers out of range gets this far with its problems noted. The
    // index is not tried, since its size comes from pageCount.
    if (!report_.trailerUsable) return;
    if (!readIndex()) return;
    checkPages();
  }

 private:
  void problem(std::string text) {
    // The count goes on past maxReportedProblems; only the texts stop being kept.
    ++report_.problemCount;
    if (report_.problems.size() < maxReportedProblems) report_.problems.push_back(std::move(text));
  }

  // Returns false so that a step can report and give up in one statement. A read that fell short
  // without an error text is described as an early end.
  bool readFailed(const std::string& what) {
    report_.readFailed = true;
    report_.readError = what + ": " + (file_.error().empty() ? std::string("the file ended early") : file_.error());
    return false;
  }

  // What the stub is for; a web page is read whole and checked as the
  // document it carries.
  bool readKind() {
    char head[stubHeadSize];
    const std::size_t first = static_cast<std::size_t>(std::min<uint64_t>(sizeof head, report_.fileSize));
    if (!file_.readAt(0, head, first)) return readFailed("reading the file");
    const std::string_view start(head, first);
    report_.platform = targetOfStub(start);
    if (!looksLikeHtml(start)) return true;
    std::string page(static_cast<std::size_t>(report_.fileSize), '\0');
    if (!file_.readAt(0, page.data(), page.size())) return readFailed("reading the page");
    // HTML that carries no document is no failure: the check goes on over the file's own bytes and
    // looks for a trailer there.
    if (!parseHtmlDocument(page, html_)) return true;
    report_.htmlPage = true;
    // Set before the trailer is looked for, because from here on offsets count within the carried
    // document, not the page.
    report_.documentSize = html_.size();
    if (!html_.problem.empty()) problem(html_.problem);
    if (html_.cutShort) problem("the page ends inside its document: it was cut short");
    return true;
  }

  // A page's document ends early with no error of the file's.
  bool readAt(uint64_t offset, void* buffer, std::size_t count) {
    if (!report_.htmlPage) return file_.readAt(offset, buffer, count);
    return html_.readAt(offset, buffer, count);
  }

  bool readTrailer() {
    // Too short for a trailer means no document, not a read error, so hasTrailer simply stays
    // false.
    if (report_.documentSize < trailerSize) return false;
    uint8_t bytes[trailerSize];
    if (!readAt(report_.documentSize - trailerSize, bytes, sizeof bytes)) {
      return readFailed("reading the trailer");
    }
    const DocumentTrailer t = parseTrailer(bytes);
    if (t.magic != trailerMagic) return false;
    report_.hasTrailer = true;
    report_.trailer = t;
    if (t.pageCount < 1 || t.pageCount > maxPageCount) {
      problem("pageCount is " + std::to_string(t.pageCount) + "; it must be 1 to " +
              std::to_string(maxPageCount));
    }
    if (t.linesPerPage < 1 || t.linesPerPage > maxLinesPerPage) {
      problem("linesPerPage is " + std::to_string(t.linesPerPage) + "; it must be 1 to " +
              std::to_string(maxLinesPerPage));
    }
    report_.trailerUsable = trailerAccepted(t);
    return true;
  }

  bool readIndex() {
    const DocumentTrailer& t = report_.trailer;
    const uint64_t size = static_cast<uint64_t>(t.pageCount) * pageIndexEntrySize;
    const uint64_t position = t.indexPosition;
    // Position 0 is refused first, as position - 1 would wrap around in unsigned arithmetic. The
    // sum is made in 64 bits and may equal documentSize, when the index ends with the last byte.
    if (position < 1 || position - 1 + size > report_.documentSize) {
      problem("the page index (" + std::to_string(t.pageCount) + " entries at position " +
              std::to_string(position) + ") does not lie inside the file (" +
              std::to_string(report_.documentSize) + " bytes)");
      return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!readAt(position - 1, bytes.data(), bytes.size())) {
      return readFailed("reading the page index");
    }
    report_.entries.resize(static_cast<std::size_t>(t.pageCount));
    for (std::size_t k = 0; k < report_.entries.size(); ++k) {
      report_.entries[k] = parsePageIndexEntry(bytes.data() + k * pageIndexEntrySize);
    }
    report_.indexRead = true;
    return true;
  }

  void checkPages() {
    const int16_t lines = report_.trailer.linesPerPage;
    // Starts at the index, so that a document without any stored record counts everything before
    // its index as stub.
    uint64_t firstRecord = report_.trailer.indexPosition;
    std::vector<uint8_t> record;
    for (std::size_t k = 0; k < report_.entries.size(); ++k) {
      const PageIndexEntry& e = report_.entries[k];
      const std::string page = "page " + std::to_string(k + 1) + ": ";
      if (e.lineCount > 0) report_.storedLines += static_cast<uint64_t>(e.lineCount);
      if (e.lineCount < 0 || e.lineCount > lines) {
        problem(page + "lineCount " + std::to_string(e.lineCount) + " is outside 0 to " +
                std::to_string(lines));
      }
      // A negative count was reported above; taken as 0 here, it cannot turn into a huge size_t in
      // the checks that follow.
      const auto lineCount = static_cast<std::size_t>(std::max<int16_t>(e.lineCount, 0));
      // An empty page has no record, so its position is not looked at.
      if (e.byteLength == 0) {
        if (lineCount > 0) {
          problem(page + "byteLength 0 cannot hold " + std::to_string(lineCount) + " line lengths");
        }
        continue;
      }
      if (e.position < 1 || e.position - 1 + uint64_t{e.byteLength} > report_.documentSize) {
        problem(page + "its record (" + std::to_string(e.byteLength) + " bytes at position " +
                std::to_string(e.position) + ") does not lie inside the file");
        continue;
      }
      firstRecord = std::min<uint64_t>(firstRecord, e.position);
      record.resize(e.byteLength);
      if (!readAt(e.position - 1, record.data(), record.size())) {
        readFailed("reading page " + std::to_string(k + 1));
        return;
      }
      // Each line has one length byte at the front of the record. They must all be there before
      // the loop below reads them.
      if (lineCount > record.size()) {
        problem(page + "byteLength " + std::to_string(e.byteLength) + " cannot hold " +
                std::to_string(lineCount) + " line lengths");
        continue;
      }
      // Lines of 3 and 3 bytes make 2 length bytes + 6 = 8; an index entry that says 7 is
      // reported.
      std::size_t expected = lineCount;
      for (std::size_t i = 0; i < lineCount; ++i) expected += record[i];
      if (expected != record.size()) {
        problem(page + "byteLength " + std::to_string(e.byteLength) + " does not match its line lengths (" +
                std::to_string(expected) + " bytes)");
        continue;
      }
      // t is where the current line's bytes begin, just after the length bytes at first. The sum
      // checked above keeps t plus each length inside the record.
      std::size_t t = lineCount;
      for (std::size_t i = 0; i < lineCount; ++i) {
        if (const char* why = malformation(record.data() + t, record[i])) {
          problem("page " + std::to_string(k + 1) + " line " + std::to_string(i + 1) + ": " + why);
        }
        t += record[i];
      }
    }
    // A first record at position 10 leaves 9 bytes of stub. When a page could not be read this is
    // not reached and stubSize stays 0.
    report_.stubSize = firstRecord > 0 ? firstRecord - 1 : 0;
  }

  InputFile file_;
  DocumentCheck& report_;
  HtmlDocument html_;
};

}  // namespace

DocumentCheck checkDocument(const std::string& path) {
  DocumentCheck report;
  Checker(path, report).run();
  return report;
}

// Meant for a check that ended with hasTrailer false. For a web page the first problem noted, such
// as a document cut short, is taken as the reason.
std::string whyNoDocument(const DocumentCheck& check) {
  if (check.htmlPage) {
    return "a web page whose document cannot be read (" +
           (check.problems.empty() ? std::string("it has no trailer") : check.problems.front()) + ")";
  }
  return "not a selfdoc document (no trailer)";
}

// Looks at the last trailerSize bytes alone; index and pages may still be damaged. The size is
// tested first, since the subtraction would otherwise point before the data.
bool endsInDocumentTrailer(std::string_view fileBytes) {
  if (fileBytes.size() < trailerSize) return false;
  const auto* last = reinterpret_cast<const uint8_t*>(fileBytes.data() + fileBytes.size() - trailerSize);
  return trailerAccepted(parseTrailer(last));
}

}  // namespace selfdoc
