// The print dialog (menu choice 2), the pager's print-this-page key, and the
// print engine that writes pages to a device or file.
//
// The engine writes each line with the left margin's spaces in front,
// optionally with the IBM line-drawing and extended characters turned into
// ASCII look-alikes, trailing blanks removed and CR LF at the end, and a form
// feed after each page; it polls Esc before every line and offers a retry on
// a failed write. It borrows the first half of the page window as its page
// buffer and leaves the window holding no pages, so the pager reloads its
// own. Callers redraw their own screens afterwards: the menu redraws itself,
// the pager sets drawnTop to -999 and shows its key help. What PRN means on
// this host and the other choices are in doc/printing.md.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"
#include "document/document_file.h"
#include "document/line_window.h"
#include "print/print_settings.h"
#include "services/dos_services.h"

namespace selfdoc {

// What a print run works on: the screen and keyboard, the file services
// (the output is file number 1, the document number 2), the open document
// with its trailer and page index, the page window and the settings.
struct PrintContext {
  Console& console;
  DosServices& dos;
  const DocumentFile& document;
  LineWindow& window;
  PrintSettings& settings;
  int16_t printAborted = 0;  // a flag of one run, set by Esc
};

// Menu choice 2: the dialog, then the run. With printing switched off in the
// document it shows the notice instead. Returns to the menu, which draws
// itself again (and sets drawnTop to -999).
void runPrintDialog(PrintContext& context);
// The pager's F2: prints `statusPage` to PRN with the current character set
// and margin. Does nothing when the document does not allow printing.
void printCurrentPage(PrintContext& context, int16_t statusPage);

// Prints firstPage to lastPage to deviceName. A range that is empty, starts
// below page 1 or ends past the last page is ignored: nothing is shown,
// opened or written. A close that fails (a printer spooler that refuses the
// job) gets the retry prompt too, and Return prints the range again.
void printPages(PrintContext& context);
// Prints the page just loaded into window slots 1 to L: its own lineCount
// lines (one empty line for 0, at most L), then a form feed.
void printPage(PrintContext& context, int16_t page);
// Writes the whole text to file number 1; after a failure (also a partial
// write) asks the user, with the system's reason above the prompt where it
// gives one, and writes the whole text again or sets printAborted.
void writeWithRetry(PrintContext& context, const std::string& text);
// Bytes from 128 up become | - = or +, in place; ASCII stays.
void translateToAscii(std::string& text);

}  // namespace selfdoc
