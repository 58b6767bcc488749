#include "document/line_window.h"

#include <string>

#include "document/page_record.h"

namespace selfdoc {

namespace {

bool slotInWindow(const LineWindow& window, int32_t slot) {
  return slot >= 0 && static_cast<std::size_t>(slot) < window.slots.size();
}

void clearHalf(LineWindow& window, int32_t slotBase) {
  for (int32_t k = 1; k <= window.linesPerPage; ++k) {
    if (slotInWindow(window, slotBase + k)) window.slots.clear(slotBase + k);
  }
}

// Reads page `page` from file number 2 and hands each of its first `lines`
// lines to line(context, k, codes, count): its encoded bytes, cut where the
// record ends (count 0 for an empty line). An unreadable record reads as
// spaces. A function pointer, not a template: one copy of this code serves
// the page loads and the once-only sizing of the window.
using LineVisitor = void (*)(void* context, int32_t k, const uint8_t* codes, uint16_t count);

void walkPageLines(const DocumentFile& file, DosServices& dos, int16_t page, int16_t lines,
                   LineVisitor line, void* context) {
  const PageIndexEntry e = file.pageIndex.entry(page);

  PageRecord record(dos, e.byteLength);
  const int32_t recordLength = record.size();
  const int32_t lineCount = e.lineCount < 0 ? 0 : e.lineCount;
  const int32_t lengths = lineCount < recordLength ? lineCount : recordLength;
  if (recordLength > 0) {
    // A position the file cannot be moved to must not turn into a read from
    // wherever the file was left: skip the read, the buffer stays spaces.
    const bool reachable = e.position >= 1 && e.position <= static_cast<uint32_t>(INT32_MAX);
    if (reachable) record.readFrom(e.position, static_cast<uint16_t>(lengths < lines ? lengths : lines));
  }

  int32_t t = lineCount;  // 0-based start of the first encoded line
  for (int32_t k = 1; k <= lines; ++k) {
    const int32_t length = k <= lengths ? record.at(k - 1) : 0;
    const int32_t available = t < recordLength ? recordLength - t : 0;
    const int32_t take = length < available ? length : available;
    uint8_t scratch[256];
    const auto count = static_cast<uint16_t>(take);
    line(context, k, count > 0 ? record.from(t, count, scratch) : scratch, count);
    t += length;
  }
}

}  // namespace

void allocateWindow(LineWindow& window, int16_t linesPerPage) {
  if (linesPerPage < 0) linesPerPage = 0;
  if (linesPerPage > maxLinesPerPage) linesPerPage = maxLinesPerPage;
  window.linesPerPage = linesPerPage;
  window.slots.assign(windowSlotCount(linesPerPage));
  window.windowPage = 0;
  invalidateWindow(window);
}

void invalidateWindow(LineWindow& window) {
  window.heldFirstPage = 0;
  window.heldSecondPage = 0;
  window.windowFirstLine = windowHoldsNothing;
}

const std::string& windowSlot(const LineWindow& window, int32_t slot) {
  static const std::string empty;
  if (!slotInWindow(window, slot)) return empty;
  return window.slots.at(slot);
}

void loadPage(LineWindow& window, const DocumentFile& file, DosServices& dos, int16_t page,
              int32_t slotBase) {
  ++window.pagesLoaded;
  struct Target {
    LineWindow& window;
    int32_t slotBase;
  } target{window, slotBase};
  auto decodeIntoSlot = [](void* context, int32_t k, const uint8_t* codes, uint16_t count) {
    auto& [into, base] = *static_cast<Target*>(context);
    const int32_t slot = base + k;
    if (!slotInWindow(into, slot)) return;
    if (count == 0) {
      into.slots.clear(slot);
      return;
    }
    into.slots.setEncoded(slot, codes, count);
  };
  walkPageLines(file, dos, page, window.linesPerPage, decodeIntoSlot, &target);
}

START_UP_CODE WindowNeeds measureWindowNeeds(const DocumentFile& file, DosServices& dos) {
  const int16_t lines = file.trailer.linesPerPage < 0 ? int16_t{0}
                        : file.trailer.linesPerPage > maxLinesPerPage ? maxLinesPerPage
                                                                       : file.trailer.linesPerPage;
  struct Page {
    uint32_t bytes;
    uint32_t longestLine;
  };
  auto measureLine = [](void* context, int32_t, const uint8_t* codes, uint16_t count) {
    auto& page = *static_cast<Page*>(context);
    page.bytes += count;
    const auto length = static_cast<uint32_t>(decodedLength(codes, count));
    if (length > page.longestLine) page.longestLine = length;
  };
  WindowNeeds needs;
  uint32_t previous = 0;
  for (int32_t number = 1; number <= file.trailer.pageCount; ++number) {
    Page page{0, 0};
    walkPageLines(file, dos, static_cast<int16_t>(number), lines, measureLine, &page);
    // The last page shares the window with no page after it.
    const uint32_t pair = previous + page.bytes;
    if (pair > needs.storedBytes) needs.storedBytes = pair;
    if (page.bytes > needs.storedBytes) needs.storedBytes = page.bytes;
    if (page.longestLine > needs.longestLine) needs.longestLine = page.longestLine;
    previous = page.bytes;
  }
  if (file.trailer.pageSeparators != 0) {
    needs.storedBytes += 3 * separatorWidth;
    if (separatorWidth > needs.longestLine) needs.longestLine = separatorWidth;
  }
  return needs;
}

void refillWindow(LineWindow& window, const DocumentFile& file, DosServices& dos, int16_t page) {
  if (window.linesPerPage != file.trailer.linesPerPage || window.slots.empty()) {
    allocateWindow(window, file.trailer.linesPerPage);
  }
  window.windowPage = page;
  const int16_t lines = window.linesPerPage;
  const int32_t n = page;
  const int32_t second = n + 1;
  const int32_t secondBase = secondHalfBase(lines);

  // A held page of 0 means none, and none is never reused.
  const int32_t heldFirst = window.heldFirstPage;
  const int32_t heldSecond = window.heldSecondPage;
  bool loadFirst = heldFirst == 0 || n != heldFirst;
  bool loadSecond = heldSecond == 0 || second != heldSecond;
  if (heldSecond != 0 && n == heldSecond) {
    // One page forward: the old second page becomes the first.
    for (int32_t i = 1; i <= lines; ++i) window.slots.swap(i, secondBase + i);
    loadFirst = false;
  } else if (heldFirst != 0 && second == heldFirst) {
    // One page back: the old first page becomes the second.
    for (int32_t i = 1; i <= lines; ++i) window.slots.swap(i, secondBase + i);
    loadSecond = false;
  }

  if (loadFirst) loadPage(window, file, dos, page, 0);
  if (loadSecond) {
    if (second <= file.trailer.pageCount) {
      loadPage(window, file, dos, static_cast<int16_t>(second), secondBase);
    } else {
      // No page follows the last one: show nothing rather than whatever page
      // the second half held before.
      clearHalf(window, secondBase);
    }
  }

  window.windowFirstLine = documentLineOf(page, 1, lines);
  window.heldFirstPage = page;
  // The page after N is recorded even when it does not exist, so that a
  // repeated refill for the last page loads nothing.
  window.heldSecondPage = static_cast<int16_t>(static_cast<uint16_t>(second));

  window.separatorLine = file.trailer.pageSeparators != 0 ? std::string(separatorWidth, '=') : std::string();
  window.slots.set(0, window.separatorLine);
  window.slots.set(secondBase, window.separatorLine);
  window.slots.set(lastWindowSlot(lines), window.separatorLine);
}

}  // namespace selfdoc
