#include "print/print.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "console/keyboard.h"
#include "console/notice.h"

namespace selfdoc {

namespace {

constexpr int16_t labelAttribute = panelAttribute;
constexpr int16_t fieldAttribute = 127;

// A number in decimal, left-aligned and filled up with blanks to `width`.
// The fields are made wide enough for their numbers, so that Enter on a field
// left as it was keeps the value.
std::string fieldOfNumber(int16_t value, int16_t width) {
  std::string text = std::to_string(value);
  if (text.size() < static_cast<std::size_t>(width)) text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

std::string withoutTrailingBlanks(std::string text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  text.resize(end);
  return text;
}

// Edits fieldText, starting from `initial`, at (row, column) in the field
// attribute; true when the user left it with Esc.
bool editAt(Console& console, std::string initial, int16_t row, int16_t column) {
  console.fieldText = std::move(initial);
  console.textArgs.row = row;
  console.textArgs.column = column;
  console.textArgs.attribute = fieldAttribute;
  inputField(console);
  return console.lastKey == keyEscape;
}

void drawDialog(Console& console) {
  drawDialogFrame(console);
  printAt(console, "Print Document", 7, 33, labelAttribute);
  printAt(console, "Device or File Name:", 10, 20, labelAttribute);
  printAt(console, "ASCII or IBM Char Set? (A/I)", 12, 20, labelAttribute);
  printAt(console, "Left Margin:", 14, 20, labelAttribute);
  printAt(console, "First Page:", 17, 20, labelAttribute);
  printAt(console, "Last Page:", 19, 20, labelAttribute);
}

// The fields in order; each stores its value before Esc is looked at, so a
// dialog left early keeps what was answered so far. False on Esc.
bool askSettings(PrintContext& context) {
  Console& console = context.console;
  PrintSettings& settings = context.settings;

  const bool deviceEsc = editAt(console, "PRN" + std::string(15, ' '), 10, 41);
  settings.deviceName = withoutTrailingBlanks(console.fieldText);
  if (deviceEsc) return false;

  settings.asciiCharSet = 0;
  const bool charSetEsc = editAt(console, "I", 12, 49);
  const bool ibm = console.fieldFirstChar == 'I' || console.fieldFirstChar == 'i';
  settings.asciiCharSet = ibm ? 0 : -1;
  if (charSetEsc) return false;

  // Two characters, or as many as a stored margin needs (120 is not cut to 12).
  const int16_t marginWidth = std::max(decimalWidth(settings.leftMargin), int16_t{2});
  const bool marginEsc = editAt(console, fieldOfNumber(settings.leftMargin, marginWidth), 14, 33);
  settings.leftMargin = console.fieldValue;
  if (marginEsc) return false;

  const int16_t pageCount = context.document.trailer.pageCount;
  const int16_t pageWidth = pageFieldWidth(pageCount);
  const bool firstEsc = editAt(console, fieldOfNumber(1, pageWidth), 17, 32);
  settings.firstPage = console.fieldValue;
  if (firstEsc) return false;

  const bool lastEsc = editAt(console, fieldOfNumber(pageCount, pageWidth), 19, 31);
  settings.lastPage = console.fieldValue;
  return !lastEsc;
}

}  // namespace

void runPrintDialog(PrintContext& context) {
  Console& console = context.console;
  if (context.document.trailer.printAllowed == 0) {
    showNotice(console);
    return;
  }
  drawDialog(console);
  if (!askSettings(context)) return;

  console.messageText = "Press a key to continue,  Esc to Quit";
  showMessage(console);
  locateCursor(console, 25, 40);
  showCursor(console);
  if (waitKey(console) == keyEscape) return;

  printPages(context);
}

void printCurrentPage(PrintContext& context, int16_t statusPage) {
  if (context.document.trailer.printAllowed == 0) return;
  PrintSettings& settings = context.settings;
  settings.deviceName = "PRN";
  settings.firstPage = statusPage;
  settings.lastPage = statusPage;
  printPages(context);
}

}  // namespace selfdoc
