// Printing through the real spooler: the viewer in a terminal (tmux) prints
// a whole document from the print dialog to PRN, which is `lp`, which hands
// the job to a CUPS scheduler of the test's own (support/cups_server.h). A
// raw queue keeps what lp was handed; PDF queues on Letter and A4 paper make
// it into pages through texttopdf, counted by pdfinfo and read back by
// tests/data/pdf_text. Skipped, with the packages to install, where CUPS
// cannot run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "services/code_page_437.h"
#include "document/format.h"
#include "services/print_spool_posix.h"
#include "support/cups_server.h"
#include "support/document_fixture.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace selfdoc {
namespace {

const std::string viewer = binaryPath("selfdoc-viewer");
const std::string pdfText = std::string(SELFDOC_SOURCE_DIR) + "/tests/data/pdf_text";
constexpr const char* menuReady = "Enter Selection:";
constexpr const char* finalPrompt = "Press a key to continue,  Esc to Quit";
constexpr int16_t linesPerPage = 66;  // 11 inches at 6 lines per inch: 60 fit a sheet by default

// Three pages of 66 lines. The job starts with "P1 " (CUPS would take an
// unnamed job for a bitmap), page 1 has a double frame round an accented
// word, page 2 a line of 100 columns, page 3 the control-range symbols and
// code page 437 letters that are not UTF-8 as bytes (F0h ended jobs).
std::vector<PageLines> pages() {
  std::vector<PageLines> all(3);
  all[0] = {"P1 is the first page", "\xC9\xCD\xCD\xCD\xCD\xCD\xBB", "\xBA" "caf\x82 \xBA",
            "\xC8\xCD\xCD\xCD\xCD\xCD\xBC", ""};
  std::string wide = "wide:";
  while (wide.size() < 100) wide += " " + std::to_string(wide.size());
  wide.resize(100, '#');
  all[1] = {"Page two", wide};
  all[2] = {"Page three \x01\x02\x03\x0E \x18\x19\x1A\x1B \xF0 \xE1 \xFB \xB0\xB1\xB2\xDB", "\x7F end"};
  for (int p = 0; p < 3; ++p) {
    while (all[p].size() < static_cast<std::size_t>(linesPerPage)) {
      all[p].push_back("Page " + std::to_string(p + 1) + " line " + std::to_string(all[p].size() + 1));
    }
  }
  return all;
}

std::string withoutTrailingBlanks(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// What lp is handed: each line and CR LF, a form feed after each page, as
// the printer's UTF-8.
std::string printerJob() {
  std::string bytes;
  for (const PageLines& page : pages()) {
    for (const std::string& line : page) bytes += withoutTrailingBlanks(line) + "\r\n";
    bytes += "\f";
  }
  std::string text;
  appendPrinterText(text, bytes);
  return text;
}

// What pdf_text gives for the pages: their lines as UTF-8, without the
// blank lines at the end of a page, a form feed after each.
std::string printedText() {
  std::string text;
  for (const PageLines& page : pages()) {
    std::vector<std::string> lines;
    for (const std::string& line : page) lines.push_back(cp437ToUtf8(withoutTrailingBlanks(line)));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (const std::string& line : lines) text += line + "\n";
    text += "\f";
  }
  return text;
}

class CupsPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cups_.unavailable().empty()) GTEST_SKIP() << cups_.unavailable();
    ASSERT_EQ(::access(viewer.c_str(), X_OK), 0) << viewer;
  }

  // The viewer with the document, printing allowed at margin 1, in a
  // terminal whose lp reaches the test's scheduler and queue; the print
  // dialog with Enter on every field prints pages 1 to 3 to PRN.
  void printWholeDocument(const std::string& queue) {
    TempDir dir;
    const std::string document = dir.file("manual");
    DocumentTrailer trailer = fixtureTrailer(linesPerPage);
    trailer.printMargin = 1;
    trailer.printAllowed = -1;
    ASSERT_TRUE(writeFile(document, buildDocumentImage(readFile(viewer), trailer, pages()).bytes));
    ASSERT_EQ(::chmod(document.c_str(), 0755), 0);
    Tmux::Options options;
    options.environment = {"CUPS_SERVER=" + cups_.socket(), "PRINTER=" + queue, "SELFDOC_PRINT_COMMAND="};
    Tmux tmux(options);
    ASSERT_TRUE(tmux.start({document}));
    ASSERT_TRUE(tmux.waitForText(menuReady));
    tmux.sendKeys({"2"});
    ASSERT_TRUE(tmux.waitForText("Print Document"));
    tmux.sendKeys({"Enter", "Enter", "Enter", "Enter", "Enter"});
    ASSERT_TRUE(tmux.waitForText(finalPrompt));
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForNoText(finalPrompt));
    // Back at the menu once lp took the job; nothing went wrong on the way.
    ASSERT_TRUE(tmux.waitForText(menuReady, std::chrono::seconds(60)));
    EXPECT_FALSE(rowsShow(tmux.capture(), "ERROR"));
  }

  CupsServer cups_;
};

TEST_F(CupsPrint, LpIsHandedTheTextAsUtf8WithItsFormatAndSpacingNamed) {
  const std::string out = cups_.file("raw.out");
  ASSERT_TRUE(cups_.addRawQueue("RAW", out)) << cups_.log();
  printWholeDocument("RAW");
  ASSERT_TRUE(cups_.waitUntilDone("RAW", out)) << cups_.log();
  EXPECT_EQ(readFile(out), printerJob());
  // The options reached the filters: 66 lines need 67 rows over 10 inches,
  // 100 columns 13 characters per inch over 7.76.
  const std::string log = readFile(cups_.file("log/error_log"));
  EXPECT_NE(log.find("lpi=6.75"), std::string::npos);
  EXPECT_NE(log.find("cpi=12.95"), std::string::npos);
}

class CupsPdf : public CupsPrint, public ::testing::WithParamInterface<const char*> {};

TEST_P(CupsPdf, EveryDocumentPageOnOneSheetWithEveryCharacter) {
  if (::access("/usr/lib/cups/filter/texttopdf", X_OK) != 0) {
    GTEST_SKIP() << "texttopdf is missing: install Debian's cups-filters";
  }
  if (cups_.client({"pdfinfo", "-v"}).status < 0) GTEST_SKIP() << "pdfinfo is missing: install Debian's poppler-utils";
  if (cups_.client({"python3", "-c", "pass"}).status != 0) GTEST_SKIP() << "python3 is missing: install Debian's python3";
  const std::string out = cups_.file("out.pdf");
  ASSERT_TRUE(cups_.addPdfQueue("PDF", out, GetParam())) << cups_.log();
  printWholeDocument("PDF");
  ASSERT_TRUE(cups_.waitUntilDone("PDF", out)) << cups_.log();

  const CupsServer::Ran info = cups_.client({"pdfinfo", out});
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Pages:           3\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find(std::string(GetParam()) == "A4" ? "(A4)" : "(letter)"), std::string::npos) << info.output;
  const CupsServer::Ran text = cups_.client({"python3", pdfText, out});
  ASSERT_EQ(text.status, 0) << text.output;
  EXPECT_EQ(text.output, printedText());
}

INSTANTIATE_TEST_SUITE_P(PaperSizes, CupsPdf, ::testing::Values("Letter", "A4"));

}  // namespace
}  // namespace selfdoc
