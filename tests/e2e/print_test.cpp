// Printing in the real viewer in a real terminal (tmux): the dialog as it is
// drawn, printing a range to a file, F2 in the pager to PRN through a test
// spooler (tee writes what it is given to a file), a full device with its
// retry prompt, the pager showing its own pages after a print run, and the
// page fields of an 8190-page document.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "document/format.h"
#include "support/document_fixture.h"
#include "support/tmux.h"

namespace selfdoc {
namespace {

const std::string viewer = binaryPath("selfdoc-viewer");
constexpr const char* menuReady = "Enter Selection:";
constexpr const char* finalPrompt = "Press a key to continue,  Esc to Quit";
constexpr const char* writeError = "ERROR writing to output device.    Return to Retry.  Esc to Quit.";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls the file until it holds `expected` or the time is up, and returns
// what it last held. The printer spooler writes while the viewer prints, so
// the file may be seen half written.
std::string waitForFile(const std::string& path, const std::string& expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string got;
  for (;;) {
    got = slurp(path);
    if (got == expected || std::chrono::steady_clock::now() >= deadline) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Page 1 is a double-line frame around an accented word, five lines; pages
// 2 to 4 have 30 lines, "Page p line k", so the pager shows where it is.
constexpr int16_t linesPerPage = 30;
const std::vector<std::string> pageOne = {"\xC9\xCD\xCD\xCD\xCD\xCD\xBB", "\xBA" "caf\x82 \xBA",
                                          "\xC8\xCD\xCD\xCD\xCD\xCD\xBC", "", "end of page 1   "};

std::vector<PageLines> pages() {
  std::vector<PageLines> all = {pageOne};
  for (int p = 2; p <= 4; ++p) {
    PageLines lines;
    for (int k = 1; k <= linesPerPage; ++k) lines.push_back("Page " + std::to_string(p) + " line " + std::to_string(k));
    all.push_back(lines);
  }
  return all;
}

std::string pageText(int p, const std::string& indent) {
  std::string out;
  for (int k = 1; k <= linesPerPage; ++k) {
    out += indent + "Page " + std::to_string(p) + " line " + std::to_string(k) + "\r\n";
  }
  return out + "\f";
}

// A document: the viewer with the pages behind it, in the terminal's folder,
// printing allowed, margin 3.
class PrintE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    spooled_ = tmux_.directory() + "/spooled";
    document_ = tmux_.directory() + "/manual";
    DocumentTrailer trailer = fixtureTrailer(linesPerPage);
    trailer.printMargin = 3;
    trailer.printAllowed = -1;
    const std::string image = buildDocumentImage(slurp(viewer), trailer, pages()).bytes;
    std::ofstream(document_, std::ios::binary) << image;
    ASSERT_EQ(::chmod(document_.c_str(), 0755), 0);
  }

  void startViewer() {
    ASSERT_TRUE(exists(viewer)) << viewer;
    ASSERT_TRUE(tmux_.start({document_}));
    ASSERT_TRUE(tmux_.waitForText(menuReady));
  }

  // Menu choice 2, waiting for the dialog.
  void openDialog() {
    tmux_.sendKeys({"2"});
    ASSERT_TRUE(tmux_.waitForText("Print Document"));
    ASSERT_TRUE(tmux_.waitForText("PRN"));
  }
  // Replaces the device field's "PRN" with the text and leaves the field.
  void deviceName(const std::string& name) {
    tmux_.sendKeys({"DC", "DC", "DC"});
    tmux_.sendLiteral(name);
    tmux_.sendKeys({"Enter"});
  }

  std::string screen() {
    std::string all;
    for (const std::string& r : tmux_.capture()) all += r + "\n";
    return all;
  }
  std::string row(int r) { return tmux_.capture().at(static_cast<size_t>(r - 1)); }
  const std::string& spooled() const { return spooled_; }

  // The spooler is started in the viewer's working directory, the
  // terminal's folder, so a relative name lands there.
  static Tmux::Options spoolerOptions() {
    Tmux::Options o;
    o.environment = {"SELFDOC_PRINT_COMMAND=tee spooled"};
    return o;
  }

  Tmux tmux_{spoolerOptions()};
  std::string spooled_;
  std::string document_;
};

TEST_F(PrintE2e, TheDialogItsFieldsAndEscOnTheFirstField) {
  startViewer();
  openDialog();
  auto at = [&](int r, const std::string& text) {
    const std::string line = row(r);
    return line.find(text) != std::string::npos;
  };
  // The labels at once; each field as it comes up for editing.
  EXPECT_TRUE(at(7, "Print Document"));
  EXPECT_TRUE(at(10, "Device or File Name: PRN"));
  EXPECT_TRUE(at(12, "ASCII or IBM Char Set? (A/I)"));
  EXPECT_TRUE(at(14, "Left Margin:"));
  EXPECT_TRUE(at(17, "First Page:"));
  EXPECT_TRUE(at(19, "Last Page:"));
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(tmux_.waitForText("ASCII or IBM Char Set? (A/I) I"));
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(tmux_.waitForText("Left Margin: 3 "));
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(tmux_.waitForText("First Page: 1  "));
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(tmux_.waitForText("Last Page: 4  "));
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(tmux_.waitForText(finalPrompt));
  EXPECT_EQ(row(25).find(finalPrompt), 1u) << "from column 2";

  const auto cells = tmux_.captureCells();
  auto cell = [&](int r, int c) -> const TmuxCell& {
    return cells.at(static_cast<size_t>(r - 1)).at(static_cast<size_t>(c - 1));
  };
  EXPECT_EQ(cell(7, 33).text, "P");
  EXPECT_EQ(cell(10, 20).text, "D");
  EXPECT_EQ(cell(10, 41).text, "P");
  EXPECT_EQ(cell(12, 20).text, "A");
  EXPECT_EQ(cell(12, 49).text, "I");
  EXPECT_EQ(cell(14, 20).text, "L");
  EXPECT_EQ(cell(14, 33).text, "3");
  EXPECT_EQ(cell(17, 20).text, "F");
  EXPECT_EQ(cell(17, 32).text, "1");
  EXPECT_EQ(cell(19, 20).text, "L");
  EXPECT_EQ(cell(19, 31).text, "4");
  EXPECT_EQ(cell(6, 16).text, "\xE2\x94\x8C");   // the frame's top left corner
  EXPECT_EQ(cell(8, 16).text, "\xE2\x94\x82");   // the title band's separator meets a plain side
  EXPECT_EQ(cell(8, 40).text, "\xE2\x94\x80");
  EXPECT_EQ(cell(20, 64).text, "\xE2\x94\x98");
  // Labels black on light grey (112), fields bright white on light grey (127).
  struct Field {
    int row, column, width;
  };
  for (const Field& f : {Field{10, 41, 18}, Field{12, 49, 1}, Field{14, 33, 2}, Field{17, 32, 3}, Field{19, 31, 3}}) {
    for (int c = f.column; c < f.column + f.width; ++c) {
      EXPECT_EQ(cell(f.row, c).foreground, 15) << "row " << f.row << " column " << c;
      EXPECT_EQ(cell(f.row, c).background, 7) << "row " << f.row << " column " << c;
    }
    EXPECT_EQ(cell(f.row, f.column - 1).foreground, 0) << "row " << f.row;
    EXPECT_EQ(cell(f.row, f.column + f.width).foreground, 0) << "row " << f.row;
  }
  EXPECT_EQ(cell(10, 20).foreground, 0);
  EXPECT_EQ(cell(10, 20).background, 7);

  // Esc at the last prompt prints nothing.
  tmux_.sendKeys({"Escape"});
  ASSERT_TRUE(tmux_.waitForNoText("Device or File Name:"));
  ASSERT_TRUE(tmux_.waitForText(menuReady));
  EXPECT_FALSE(exists(spooled()));

  // Esc on the first field: back to the menu at once, nothing opened.
  openDialog();
  tmux_.sendKeys({"Escape"});
  ASSERT_TRUE(tmux_.waitForNoText("Device or File Name:"));
  ASSERT_TRUE(tmux_.waitForText(menuReady));
  EXPECT_EQ(row(25).find(finalPrompt), std::string::npos);
  EXPECT_FALSE(exists(spooled())) << "nothing was opened";
  EXPECT_FALSE(tmux_.paneDead());
}

TEST_F(PrintE2e, PrintsARangeToAFileAndThePagerShowsItsOwnPagesAfter) {
  startViewer();
  // The pager on page 3 first, so that its window holds pages 3 and 4.
  tmux_.sendKeys({"1"});
  ASSERT_TRUE(tmux_.waitForText("Page  1 of 4"));
  tmux_.sendKeys({"NPage", "NPage", "NPage"});
  ASSERT_TRUE(tmux_.waitForText("Page  3 of 4"));
  ASSERT_TRUE(tmux_.waitForText("Page 3 line 27"));
  const std::string before = row(2);
  ASSERT_NE(before.find("Page 3 line"), std::string::npos) << before;
  tmux_.sendKeys({"Escape"});
  ASSERT_TRUE(tmux_.waitForText(menuReady));

  openDialog();
  deviceName("out.txt");
  tmux_.sendKeys({"Enter"});        // IBM
  tmux_.sendLiteral("5");
  tmux_.sendKeys({"Enter"});        // margin 5
  tmux_.sendKeys({"Enter"});        // from page 1
  tmux_.sendLiteral("2");
  tmux_.sendKeys({"Enter"});        // to page 2
  ASSERT_TRUE(tmux_.waitForText(finalPrompt));
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(tmux_.waitForNoText(finalPrompt));
  ASSERT_TRUE(tmux_.waitForText(menuReady));

  const std::string expected = std::string("    \xC9\xCD\xCD\xCD\xCD\xCD\xBB\r\n") +
                               "    \xBA" "caf\x82 \xBA\r\n" + "    \xC8\xCD\xCD\xCD\xCD\xCD\xBC\r\n" + "\r\n" +
                               "    end of page 1\r\n\f" + pageText(2, "    ");
  EXPECT_EQ(waitForFile(tmux_.directory() + "/out.txt", expected), expected);

  // Back in the pager at the same place: page 3's lines, not those printed.
  tmux_.sendKeys({"1"});
  ASSERT_TRUE(tmux_.waitForText("Page  3 of 4"));
  ASSERT_TRUE(tmux_.waitForText("Page 3 line 27"));
  EXPECT_EQ(row(2), before);
  EXPECT_NE(row(2).find("Page 3 line 5"), std::string::npos) << row(2);
}

TEST_F(PrintE2e, F2PrintsThePageToPrnAndAsciiAfterEscOnTheMargin) {
  startViewer();
  tmux_.sendKeys({"1"});
  ASSERT_TRUE(tmux_.waitForText("Page  1 of 4"));
  tmux_.sendKeys({"F2"});
  // The printer gets the IBM set as UTF-8.
  const std::string ibm = "  \u2554\u2550\u2550\u2550\u2550\u2550\u2557\r\n  \u2551caf\u00E9 \u2551\r\n"
                          "  \u255A\u2550\u2550\u2550\u2550\u2550\u255D\r\n\r\n  end of page 1\r\n\f";
  const std::string& spool = spooled();
  EXPECT_EQ(waitForFile(spool, ibm), ibm);
  ASSERT_TRUE(tmux_.waitForText("F2-Print Page"));
  EXPECT_NE(row(2).find("\xE2\x95\x94\xE2\x95\x90"), std::string::npos) << "the pager's page again: " << row(2);

  // The dialog: A, then Esc on the margin field.
  tmux_.sendKeys({"Escape"});
  ASSERT_TRUE(tmux_.waitForText(menuReady));
  openDialog();
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(tmux_.waitForText("(A/I) I"));
  tmux_.sendLiteral("A");
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(tmux_.waitForText("Left Margin: 3"));
  tmux_.sendKeys({"Escape"});
  ASSERT_TRUE(tmux_.waitForNoText("Device or File Name:"));
  ASSERT_TRUE(tmux_.waitForText(menuReady));

  tmux_.sendKeys({"1"});
  ASSERT_TRUE(tmux_.waitForText("Page  1 of 4"));
  tmux_.sendKeys({"F2"});
  const std::string ascii = "  +=====+\r\n  |caf+ |\r\n  +=====+\r\n\r\n  end of page 1\r\n\f";
  EXPECT_EQ(waitForFile(spool, ascii), ascii);
  ASSERT_TRUE(tmux_.waitForText("F2-Print Page"));
  EXPECT_NE(row(2).find("\xE2\x95\x94\xE2\x95\x90"), std::string::npos) << row(2);
  EXPECT_FALSE(tmux_.paneDead());
}

TEST_F(PrintE2e, AFullDeviceShowsTheRetryPromptRetriedThenAbandoned) {
  startViewer();
  openDialog();
  deviceName("/dev/full");
  tmux_.sendKeys({"Enter", "Enter", "Enter", "Enter"});
  ASSERT_TRUE(tmux_.waitForText(finalPrompt));
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(tmux_.waitForText(writeError));
  EXPECT_EQ(row(25).find(writeError), 1u) << "on the message bar from column 2";

  // Return retries: the prompt comes back for the same line. Had it ended
  // the run, the Esc below would reach the menu and end the program.
  tmux_.sendKeys({"Enter"});
  ASSERT_TRUE(tmux_.waitForText(writeError));
  tmux_.sendKeys({"Escape"});
  ASSERT_TRUE(tmux_.waitForNoText(writeError));
  ASSERT_TRUE(tmux_.waitForText(menuReady));
  EXPECT_FALSE(tmux_.paneDead());
  tmux_.sendKeys({"4"});
  EXPECT_TRUE(tmux_.waitForExit()) << screen();
  EXPECT_EQ(tmux_.exitStatus(), 0);
}

TEST(PrintE2eLarge, GoToPage8190AndPrintPages1000To1002OfAn8190PageDocument) {
  Tmux tmux;
  const std::string document = tmux.directory() + "/big";
  std::vector<PageLines> all;
  for (int p = 1; p <= maxPageCount; ++p) all.push_back({"text of page " + std::to_string(p)});
  DocumentTrailer trailer = fixtureTrailer(1);
  trailer.printMargin = 1;
  trailer.printAllowed = -1;
  std::ofstream(document, std::ios::binary) << buildDocumentImage(slurp(viewer), trailer, all).bytes;
  ASSERT_EQ(::chmod(document.c_str(), 0755), 0);
  ASSERT_TRUE(tmux.start({document}));
  ASSERT_TRUE(tmux.waitForText(menuReady));

  tmux.sendKeys({"1"});
  ASSERT_TRUE(tmux.waitForText("Page  1 of 8190"));
  tmux.sendKeys({"F1"});
  ASSERT_TRUE(tmux.waitForText("Enter Page Number:"));
  tmux.sendLiteral("8190");
  tmux.sendKeys({"Enter"});
  // The last screen of the document, which starts on page 8179 (two rows a
  // page: its line and a separator).
  ASSERT_TRUE(tmux.waitForText("text of page 8190"));
  ASSERT_TRUE(tmux.waitForText("Page  8179 of 8190")) << tmux.capture().at(0);

  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText(menuReady));
  tmux.sendKeys({"2"});
  ASSERT_TRUE(tmux.waitForText("Print Document"));
  ASSERT_TRUE(tmux.waitForText("PRN"));
  tmux.sendKeys({"DC", "DC", "DC"});
  tmux.sendLiteral("pages.txt");
  tmux.sendKeys({"Enter", "Enter", "Enter"});  // the file, IBM, the margin
  ASSERT_TRUE(tmux.waitForText("First Page: 1   "));
  tmux.sendLiteral("1000");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("Last Page: 8190"));
  tmux.sendLiteral("1002");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText(finalPrompt));
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForNoText(finalPrompt));
  ASSERT_TRUE(tmux.waitForText(menuReady));
  const std::string expected = "text of page 1000\r\n\ftext of page 1001\r\n\ftext of page 1002\r\n\f";
  EXPECT_EQ(waitForFile(tmux.directory() + "/pages.txt", expected), expected);
}

}  // namespace
}  // namespace selfdoc
