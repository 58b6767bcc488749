// PrintRig: everything a print run needs, made of real parts for the tests
// of the print engine and dialog: a document written to a temporary folder
// and opened through the POSIX file services, the page window, the settings,
// a console over a plain cell grid and a keyboard that plays back a script
// and notes the two bottom rows whenever a key is waited for. Output goes to
// real files in the same folder and is read back as bytes.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "document/document_file.h"
#include "document/line_window.h"
#include "print/print.h"
#include "print/print_settings.h"
#include "services/faulty_services.h"
#include "support/host_services.h"
#include "support/document_fixture.h"
#include "support/scoped_env.h"
#include "support/scripted_keys.h"
#include "support/temp_dir.h"

namespace selfdoc {

// The message bar (row 25) and the row above it, as they were when a key
// was waited for: a prompt as the user saw it, also after the screen moved on.
struct SeenAtWait {
  std::string row24, row25;
  int row24Attribute;  // of its first column
};

// Passes the scripted keys on and notes the bottom rows at every wait.
class WatchedKeys : public KeySource {
 public:
  WatchedKeys(ScriptedKeys& keys, const CellDisplay& display) : keys_(keys), display_(display) {}
  KeyCode readKey() override { return keys_.readKey(); }
  KeyCode nextKey() override {
    seen.push_back({row(24), row(25), display_.cell(cellIndex(24, 1)).attribute});
    return keys_.nextKey();
  }
  std::vector<SeenAtWait> seen;

 private:
  // From column 2, trailing blanks removed.
  std::string row(int r) const {
    std::string text;
    for (int c = 2; c <= screenColumns; ++c) text += static_cast<char>(display_.cell(cellIndex(r, c)).character);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  ScriptedKeys& keys_;
  const CellDisplay& display_;
};

struct PrintRig {
  TempDir dir;
  HostDosServices posix{std::string(), std::string()};
  FaultyDosServices faulty{posix};
  CellDisplay display;
  ScriptedKeys keys;
  WatchedKeys watched{keys, display};
  Console console{display, watched};
  DocumentFile document;
  LineWindow window;
  PrintSettings settings;
  std::unique_ptr<PrintContext> context;

  // Writes a document of these pages (L lines each) and opens it as file
  // number 2, as an activation does. Runs go through `faulty`, which passes
  // everything on until a test arms a fault.
  void open(const std::vector<PageLines>& pages, int16_t linesPerPage,
            DocumentTrailer trailer = fixtureTrailer()) {
    trailer.linesPerPage = linesPerPage;
    openImage(buildDocumentImage("STUB", trailer, pages).bytes);
  }
  void openImage(const std::string& bytes) {
    document.documentFileName = dir.file("doc.exe");
    ASSERT_TRUE(writeFile(document.documentFileName, bytes));
    ASSERT_TRUE(readDocumentTrailer(document, posix));
    ASSERT_TRUE(readPageIndex(document, posix));
    allocateWindow(window, document.trailer.linesPerPage);
    settings.leftMargin = document.trailer.printMargin;
    context = std::make_unique<PrintContext>(PrintContext{console, faulty, document, window, settings});
  }

  std::string out(std::string_view name = "out.prn") const { return dir.file(name); }
  // Prints first..last to the file `name` in the folder.
  void print(int16_t first, int16_t last, std::string_view name = "out.prn") {
    settings.deviceName = out(name);
    settings.firstPage = first;
    settings.lastPage = last;
    printPages(*context);
  }

  // `length` characters of a screen row from `column` on.
  std::string screenText(int row, int column, int length) const {
    std::string text;
    for (int c = column; c < column + length; ++c) {
      text += static_cast<char>(display.cell(cellIndex(row, c)).character);
    }
    return text;
  }
  int attributeAt(int row, int column) const { return display.cell(cellIndex(row, column)).attribute; }
  // The message bar's text from column 2, trailing blanks removed.
  std::string messageBar() const {
    std::string text = screenText(25, 2, 79);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

}  // namespace selfdoc
