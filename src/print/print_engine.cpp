#include "print/print.h"

#include <cstddef>

#include "console/keyboard.h"

namespace selfdoc {

namespace {

constexpr const char* printingMessage = "Printing...   Esc to Quit.";
constexpr const char* writeErrorMessage =
    "ERROR writing to output device.    Return to Retry.  Esc to Quit.";
// The spooler can take every byte and still fail when it ends; only the
// close sees that, and there is no line left to retry.
constexpr const char* closeErrorMessage =
    "ERROR writing to output device.    Press a key to continue.";

// One write call moves at most 65,535 bytes.
constexpr std::size_t largestWrite = 0xFFFF;

void show(Console& console, const char* text) {
  console.messageText = text;
  showMessage(console);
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
  for (;;) {
    if (writeAll(context.dos, text)) return;
    beep(context.console);
    show(context.console, writeErrorMessage);
    if (waitKey(context.console) == keyEscape) {
      context.printAborted = -1;
      return;
    }
    show(context.console, printingMessage);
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

  Console& console = context.console;
  DosServices& dos = context.dos;
  show(console, printingMessage);
  context.printAborted = 0;
  // A failed open is not reported here: the first write fails and the user
  // gets the retry prompt.
  dos.openForOutput(settings.deviceName, printFileNumber);
  const bool opened = dos.errorState() == errorNone;

  prepareWindow(context.window, context.document);
  for (int32_t page = settings.firstPage; page <= settings.lastPage && context.printAborted == 0;
       ++page) {
    loadPage(context.window, context.document, dos, static_cast<int16_t>(page), 0);
    printPage(context, static_cast<int16_t>(page));
  }

  dos.close(printFileNumber);
  if (opened && context.printAborted == 0 && dos.errorState() != errorNone) {
    beep(console);
    show(console, closeErrorMessage);
    waitKey(console);
  }
  // The first half now holds the last page printed, not the pager's page.
  invalidateWindow(context.window);
}

}  // namespace selfdoc
