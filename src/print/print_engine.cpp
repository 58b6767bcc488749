#include "print/print.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "console/keyboard.h"

namespace selfdoc {

namespace {

constexpr const char* printingMessage = "Printing...   Esc to Quit.";
constexpr const char* writeErrorMessage =
    "ERROR writing to output device.    Return to Retry.  Esc to Quit.";
// The system's own words for a failure go on the row above the message bar:
// the bar itself has no room beside the prompt.
constexpr int16_t reasonRow = 24;

// One write call moves at most 65,535 bytes.
constexpr std::size_t largestWrite = 0xFFFF;

void show(Console& console, const char* text) {
  console.messageText = text;
  showMessage(console);
}

// The cells of a screen row, to put back after a message that covered it.
using RowCells = std::array<ScreenCell, screenColumns>;

RowCells saveRow(const Console& console, int16_t row) {
  RowCells cells{};
  for (int c = 1; c <= screenColumns; ++c) {
    cells[static_cast<std::size_t>(c - 1)] = console.display.cell(cellIndex(row, c));
  }
  return cells;
}

void restoreRow(Console& console, int16_t row, const RowCells& cells) {
  for (int c = 1; c <= screenColumns; ++c) {
    console.display.setCell(cellIndex(row, c), cells[static_cast<std::size_t>(c - 1)]);
  }
}

// After a failed write or close: the bell, the error prompt and, where the
// system gave one, its reason on the row above it in the message bar's
// colours; then one key, after which that row is put back as it was. True,
// and printAborted set, when the key is Esc; otherwise the progress message
// is back.
bool abandonAfterFailure(PrintContext& context) {
  Console& console = context.console;
  const std::string_view reason = context.dos.failureReason();
  const RowCells covered = saveRow(console, reasonRow);
  if (!reason.empty()) {
    std::string line(1, ' ');
    line.append(reason.substr(0, screenColumns - 1));
    line.resize(screenColumns, ' ');
    printRow(console, line, reasonRow, panelAttribute);
  }
  beep(console);
  show(console, writeErrorMessage);
  const bool escape = waitKey(console) == keyEscape;
  if (!reason.empty()) restoreRow(console, reasonRow, covered);
  if (escape) {
    context.printAborted = -1;
  } else {
    show(console, printingMessage);
  }
  return escape;
}

// The whole text in as many writes as it takes; false at the first one that
// fails, whatever part of it got through.
bool writeAll(DosServices& dos, const std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t done = 0;
  do {
    const std::size_t left = text.size() - done;
    const auto count = static_cast<uint16_t>(left < largestWrite ? left : largestWrite);
    dos.write(printFileNumber, bytes + done, count);
    if (dos.errorState() != errorNone) return false;
    done += count;
  } while (done < text.size());
  return true;
}

// The window must hold the document's page length before a page is loaded
// into it: it is allocated at the first refill, and a replaced file may have
// another length.
void prepareWindow(LineWindow& window, const DocumentFile& document) {
  if (window.slots.empty() || window.linesPerPage != document.trailer.linesPerPage) {
    const int16_t keepPage = window.windowPage;
    allocateWindow(window, document.trailer.linesPerPage);
    window.windowPage = keepPage;
  }
}

// Lines printed for a page: its own count, at most the L lines the loader
// put into the window, and one empty line for a page that stores none.
int32_t linesToPrint(const PrintContext& context, int16_t page) {
  int32_t count = context.document.pageIndex.entry(page).lineCount;
  if (count > context.window.linesPerPage) count = context.window.linesPerPage;
  if (count < 1) count = 1;
  return count;
}

}  // namespace

void translateToAscii(std::string& text) {
  for (char& c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) continue;
    char replacement = '+';
    if ((byte >= 0xB0 && byte <= 0xB3) || byte == 0xBA || (byte >= 0xDB && byte <= 0xDE)) {
      replacement = '|';
    } else if (byte == 0xC4) {
      replacement = '-';
    } else if (byte == 0xCD || byte == 0xF0) {
      replacement = '=';
    }
    c = replacement;
  }
}

void writeWithRetry(PrintContext& context, const std::string& text) {
  while (!writeAll(context.dos, text)) {
    if (abandonAfterFailure(context)) return;
  }
}

void printPage(PrintContext& context, int16_t page) {
  PrintSettings& settings = context.settings;
  if (settings.leftMargin <= 0) settings.leftMargin = 1;

  const int32_t count = linesToPrint(context, page);
  const std::size_t indent = static_cast<std::size_t>(settings.leftMargin - 1);
  std::string line;
  for (int32_t i = 1; i <= count; ++i) {
    // Any key waiting is taken; only Esc means something here.
    if (readKey(context.console) == keyEscape) {
      context.printAborted = -1;
      return;
    }
    line.assign(indent, ' ');
    line += windowSlot(context.window, i);
    if (settings.asciiCharSet != 0) translateToAscii(line);
    // After the translation, so that a byte 255 at the end prints as "+".
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\0')) --end;
    line.resize(end);
    line += "\r\n";
    writeWithRetry(context, line);
    if (context.printAborted != 0) return;
  }
  writeWithRetry(context, std::string(1, '\f'));
}

void printPages(PrintContext& context) {
  const PrintSettings& settings = context.settings;
  const int16_t pageCount = context.document.trailer.pageCount;
  if (settings.lastPage < settings.firstPage || settings.firstPage <= 0 ||
      settings.lastPage > pageCount) {
    return;
  }

  DosServices& dos = context.dos;
  show(context.console, printingMessage);
  prepareWindow(context.window, context.document);
  for (;;) {
    context.printAborted = 0;
    // A failed open is not reported here: the first write fails and the user
    // gets the retry prompt.
    dos.openForOutput(settings.deviceName, printFileNumber);
    const bool opened = dos.errorState() == errorNone;
    for (int32_t page = settings.firstPage; page <= settings.lastPage && context.printAborted == 0;
         ++page) {
      loadPage(context.window, context.document, dos, static_cast<int16_t>(page), 0);
      printPage(context, static_cast<int16_t>(page));
    }
    dos.close(printFileNumber);
    // A printer spooler takes the job only when it is closed, and may refuse
    // it then (no printer, no scheduler). A refused job prints nothing at all,
    // so Return prints the whole run again, as a new job.
    if (!opened || context.printAborted != 0 || dos.errorState() == errorNone) break;
    if (abandonAfterFailure(context)) break;
  }
  // The first half now holds the last page printed, not the pager's page.
  invalidateWindow(context.window);
}

}  // namespace selfdoc
