/*
 * Plays scripted keys into the print dialog and the pager's one-page print, then checks the
 * screen, the stored settings and the bytes that came out. A test opens a small document in a
 * PrintRig, adjusts settings or trailer, queues the keys and calls runPrintDialog or
 * printCurrentPage on the rig's context. The keys must be queued before the call, in the order
 * device, character set, margin, first page, last page, final prompt. Keys for a failed write
 * follow, with a 0 for each poll that is to find no key. Output goes to a file in the rig's folder
 * or through a print command set in the environment.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "print/print.h"
#include "print/print_rig_test.h"

namespace selfdoc {
namespace {

// Stays on the message bar when a run ends before printing starts, because printPages replaces it
// as soon as it has accepted the page range.
const std::string promptText = "Press a key to continue,  Esc to Quit";
// Must match the engine's error prompt character for character, its runs of blanks included.
const std::string writeErrorText = "ERROR writing to output device.    Return to Retry.  Esc to Quit.";

// Keys that clear a field from its first position: Del as often as it is wide.
std::vector<KeyCode> clearField(int width) { return std::vector<KeyCode>(static_cast<std::size_t>(width), keyDelete); }

// Runs the dialog with the current folder set to the rig's, so that the
// device field can hold a short relative file name.
class InFolder {
 public:
  // Reads the old folder before changing to the new one; the other way round there would be
  // nothing to return to. If getcwd fails, old_ stays empty and the destructor leaves the current
  // folder alone.
  explicit InFolder(const std::string& folder) {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) != nullptr) old_ = buffer;
    EXPECT_EQ(::chdir(folder.c_str()), 0);
  }
  // The tests declare this object after the rig, so it is destroyed first and the process has left
  // the rig's folder before the rig itself goes.
  ~InFolder() {
    if (!old_.empty()) (void)::chdir(old_.c_str());
  }
  // A copy would change the folder back a second time, at the end of its own life.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string old_;
};

// Page 2 carries three box-drawing bytes, so that one page tells the outputs apart: unchanged
// bytes in the IBM set, "+=+" in ASCII, and three UTF-8 characters at the printer.
std::vector<PageLines> fourPages() { return {{"p1"}, {"p2 \xC9\xCD\xBB"}, {"p3"}, {"p4"}}; }

// --- layout and initial contents ------------------------------------------

TEST(PrintDialog, LayoutAndInitialFields) {
  PrintRig rig;
  DocumentTrailer trailer = fixtureTrailer();
  // A value other than 1, so that a "7 " in the margin field can be told from a fixed default.
  trailer.printMargin = 7;
  rig.open(fourPages(), 1, trailer);
  // The field offers PRN whatever the settings hold, and Enter stores that offer over this name.
  rig.settings.deviceName = "untouched";
  // Enter on all five fields, then Esc at the last prompt.
  rig.keys.add({keyEnter, keyEnter, keyEnter, keyEnter, keyEnter, keyEscape});
  runPrintDialog(*rig.context);

  // The dialog frame: rows 6-20, columns 16-64, with the title band's
  // separator on row 8 meeting plain verticals.
  EXPECT_EQ(rig.display.cell(cellIndex(6, 16)).character, 0xDA);
  EXPECT_EQ(rig.display.cell(cellIndex(6, 64)).character, 0xBF);
  EXPECT_EQ(rig.display.cell(cellIndex(20, 16)).character, 0xC0);
  EXPECT_EQ(rig.display.cell(cellIndex(20, 64)).character, 0xD9);
  // 0xB3 is the plain vertical line of code page 437; a separator joined to the frame would show
  // the tees 0xC3 and 0xB4 here.
  EXPECT_EQ(rig.display.cell(cellIndex(8, 16)).character, 0xB3);
  EXPECT_EQ(rig.display.cell(cellIndex(8, 64)).character, 0xB3);
  // 47 cells run from column 17 to column 63, which is all the space between the borders at 16 and
  // 64.
  EXPECT_EQ(rig.screenText(8, 17, 47), std::string(47, '\xC4'));
  EXPECT_EQ(rig.display.cell(cellIndex(18, 17)).character, ' ') << "no second separator";
  // 112 is 0x70, black on light grey. The input fields use 127, 0x7F, bright white on the same
  // grey.
  EXPECT_EQ(rig.attributeAt(6, 16), 112);
  EXPECT_EQ(rig.attributeAt(15, 40), 112);

  // One run of text at a row and column counted from 1, with the attribute that every cell of it
  // must have.
  struct Label {
    int row, column;
    std::string text;
    int attribute;
  };
  // Fields are listed with the blanks that fill them, since these belong to the field too: "PRN"
  // and 15 blanks make the 18 cells of the device field.
  const Label labels[] = {
      {7, 33, "Print Document", 112},
      {10, 20, "Device or File Name:", 112},
      {10, 41, "PRN" + std::string(15, ' '), 127},
      {12, 20, "ASCII or IBM Char Set? (A/I)", 112},
      {12, 49, "I", 127},
      {14, 20, "Left Margin:", 112},
      {14, 33, "7 ", 127},
      {17, 20, "First Page:", 112},
      {17, 32, "1  ", 127},
      {19, 20, "Last Page:", 112},
      {19, 31, "4  ", 127},
  };
  for (const Label& l : labels) {
    EXPECT_EQ(rig.screenText(l.row, l.column, static_cast<int>(l.text.size())), l.text) << l.text;
    // Goes cell by cell because the blanks at the end of a field look like the background in the
    // text; only their attribute shows how wide the field is.
    for (int c = 0; c < static_cast<int>(l.text.size()); ++c) {
      EXPECT_EQ(rig.attributeAt(l.row, l.column + c), l.attribute) << l.text;
    }
  }
  // Looks at the cells on both sides of the field: 41 + 18 = 59 is the first column after it.
  EXPECT_EQ(rig.attributeAt(10, 40), 112) << "the field starts at column 41";
  EXPECT_EQ(rig.attributeAt(10, 59), 112) << "and is 18 wide";

  EXPECT_EQ(rig.messageBar(), promptText);
  // The position is packed with the row in the high byte and the column in the low one, both
  // counted from 0.
  EXPECT_EQ(rig.display.cursorPosition(), (24 << 8) | 39) << "row 25, column 40";
  // The high byte is the cursor's start line, where bit 0x20 hides a PC text cursor.
  EXPECT_EQ((rig.display.cursorShape() >> 8) & 0x20, 0) << "visible";
  EXPECT_TRUE(rig.keys.remaining() == 0 && !rig.keys.exhausted());

  // Enter everywhere stored the defaults; Esc at the prompt printed nothing.
  EXPECT_EQ(rig.settings.deviceName, "PRN");
  EXPECT_EQ(rig.settings.asciiCharSet, 0);
  EXPECT_EQ(rig.settings.leftMargin, 7);
  EXPECT_EQ(rig.settings.firstPage, 1);
  EXPECT_EQ(rig.settings.lastPage, 4);
  // Esc at the prompt returns before the output is opened, so not even an empty file or print job
  // is made.
  EXPECT_EQ(rig.faulty.opens(), 0);
}

// Both page fields take their width from the page count, not from the number they show: with 1000
// pages the first page stands as "1" and three blanks. The margin field takes its width from the
// margin, so 120 gets three cells and 1 gets two.
TEST(PrintDialog, MarginAndPageFieldsAreAsWideAsTheirNumbers) {
  struct Case {
    int16_t margin;
    int16_t pageCount;
    std::string marginField, firstField, lastField;
  };
  // Two characters for the margin and three for the pages, or as many as the
  // number needs: nothing is cut, so Enter keeps every value.
  const Case cases[] = {
      {1, 1, "1 ", "1  ", "1  "},          {0, 12, "0 ", "1  ", "12 "},
      {-5, 999, "-5", "1  ", "999"},       {-12, 1000, "-12", "1   ", "1000"},
      {120, 8190, "120", "1   ", "8190"},  {99, 1234, "99", "1   ", "1234"},
      {32767, 8190, "32767", "1   ", "8190"},
  };
  for (const Case& c : cases) {
    // The dialog reads only the trailer until it prints, so a trailer alone
    // stands for the document here.
    PrintRig rig;
    rig.open({{"x"}}, 1);
    rig.document.trailer.pageCount = c.pageCount;
    rig.settings.leftMargin = c.margin;
    // The Esc at the end matters: the document stores a single page while its trailer claims up to
    // 8190, so this run must not go on to print.
    rig.keys.add({keyEnter, keyEnter, keyEnter, keyEnter, keyEnter, keyEscape});
    runPrintDialog(*rig.context);
    // The text is a reference into the case c, which outlives the loop over the fields.
    struct Field {
      int row, column;
      const std::string& text;
    };
    for (const Field& f : {Field{14, 33, c.marginField}, Field{17, 32, c.firstField}, Field{19, 31, c.lastField}}) {
      const int width = static_cast<int>(f.text.size());
      EXPECT_EQ(rig.screenText(f.row, f.column, width), f.text) << c.margin << " " << c.pageCount;
      // The last cell inside and the first one outside pin the width: "-5" at column 33 needs 127
      // at column 34 and 112 at column 35.
      EXPECT_EQ(rig.attributeAt(f.row, f.column + width - 1), 127) << f.text;
      EXPECT_EQ(rig.attributeAt(f.row, f.column + width), 112) << f.text << ": the field ends there";
    }
    EXPECT_EQ(rig.settings.leftMargin, c.margin);
    EXPECT_EQ(rig.settings.firstPage, 1);
    EXPECT_EQ(rig.settings.lastPage, c.pageCount) << "Enter, Enter ... prints the whole document";
  }
}

// Prints three pages from the middle of a document of the greatest length, choosing them by
// four-digit numbers typed into the page fields.
TEST(PrintDialog, PagesBeyond999OfAn8190PageDocument) {
  std::vector<PageLines> pages;
  for (int p = 1; p <= maxPageCount; ++p) pages.push_back({"page " + std::to_string(p)});
  PrintRig rig;
  rig.open(pages, 1);
  ASSERT_EQ(rig.document.trailer.pageCount, 8190);
  InFolder folder(rig.dir.path());
  // The device field starts out holding PRN, so it is emptied before the file name is typed.
  auto keys = clearField(18);
  for (KeyCode k : typedKeys("out.txt")) keys.push_back(k);
  keys.insert(keys.end(), {keyEnter, keyEnter, keyEnter});  // the file, IBM, the margin
  for (KeyCode k : typedKeys("1000")) keys.push_back(k);
  keys.push_back(keyEnter);
  // Four digits cover the whole of "8190". A shorter number would leave old digits behind it,
  // because typing replaces characters from the first position on.
  for (KeyCode k : typedKeys("1002")) keys.push_back(k);
  // Enter leaves the last field, and the space answers the final prompt and starts the printing.
  keys.insert(keys.end(), {keyEnter, keySpace});
  rig.keys.add(keys);
  runPrintDialog(*rig.context);
  EXPECT_EQ(rig.settings.firstPage, 1000);
  EXPECT_EQ(rig.settings.lastPage, 1002);
  EXPECT_EQ(readFile(rig.out("out.txt")), "page 1000\r\n\fpage 1001\r\n\fpage 1002\r\n\f");
}

// --- the order of storing and Esc ----------------------------------------

TEST(PrintDialog, EscOnTheFirstFieldOpensNothing) {
  PrintRig rig;
  rig.open(fourPages(), 1);
  // In the order device, character set, margin, first page, last page. Only the device may change;
  // the other four must come out as they went in.
  rig.settings = PrintSettings{"before", -1, 3, 2, 2};
  rig.keys.add(keyEscape);
  runPrintDialog(*rig.context);
  EXPECT_EQ(rig.settings.deviceName, "PRN") << "the field is stored before Esc is looked at";
  EXPECT_EQ(rig.settings.asciiCharSet, -1);
  EXPECT_EQ(rig.settings.leftMargin, 3);
  EXPECT_EQ(rig.settings.firstPage, 2);
  EXPECT_EQ(rig.settings.lastPage, 2);
  EXPECT_EQ(rig.faulty.opens(), 0);
  // No page was read from the document either.
  EXPECT_EQ(rig.window.pagesLoaded, 0);
  EXPECT_EQ(rig.messageBar(), "");
  EXPECT_EQ(rig.screenText(12, 49, 1), " ") << "later fields are not shown";
}

// Every case types the same answers up to its own field and presses Esc there, so each expected
// row differs from the one before it in a single value.
TEST(PrintDialog, EscAfterEachFieldKeepsWhatWasStoredSoFar) {
  struct Expect {
    std::string device;
    int16_t ascii, margin, first, last;
  };
  // Pages 8 and 9 do not exist in a document of four pages. They can stay in the settings because
  // Esc on a field returns before the range is used.
  const PrintSettings start{"before", 0, 4, 8, 9};
  struct Case {
    int escField;  // the field left with Esc, 1-5
    Expect after;
  };
  // Typed into the fields: "abc" (after clearing), "A", "6", "2", "3".
  const Case cases[] = {
      {1, {"abc", 0, 4, 8, 9}},
      {2, {"abc", -1, 4, 8, 9}},
      {3, {"abc", -1, 6, 8, 9}},
      {4, {"abc", -1, 6, 2, 9}},
      {5, {"abc", -1, 6, 2, 3}},
  };
  for (const Case& c : cases) {
    PrintRig rig;
    rig.open(fourPages(), 1);
    rig.settings = start;
    // Holds the answers alone; the loop below adds the key that ends each field.
    const std::vector<std::vector<KeyCode>> typed = {
        [] {
          auto keys = clearField(18);
          keys.push_back('a');
          keys.push_back('b');
          keys.push_back('c');
          return keys;
        }(),
        {'A'},
        {'6'},
        {'2'},
        {'3'},
    };
    // For escField 3 the script is the cleared field with "abc", Enter, "A", Enter, "6", Esc: the
    // first two fields are left with Enter and the third with Esc.
    for (int f = 1; f <= c.escField; ++f) {
      rig.keys.add(typed[static_cast<std::size_t>(f - 1)]);
      rig.keys.add(f == c.escField ? keyEscape : keyEnter);
    }
    runPrintDialog(*rig.context);
    EXPECT_EQ(rig.settings.deviceName, c.after.device) << "Esc on field " << c.escField;
    EXPECT_EQ(rig.settings.asciiCharSet, c.after.ascii) << "Esc on field " << c.escField;
    EXPECT_EQ(rig.settings.leftMargin, c.after.margin) << "Esc on field " << c.escField;
    EXPECT_EQ(rig.settings.firstPage, c.after.first) << "Esc on field " << c.escField;
    EXPECT_EQ(rig.settings.lastPage, c.after.last) << "Esc on field " << c.escField;
    EXPECT_EQ(rig.faulty.opens(), 0);
    EXPECT_EQ(rig.messageBar(), "") << "no last prompt after Esc on a field";
    // Nothing is left over, so the Esc was taken as well.
    EXPECT_EQ(rig.keys.remaining(), 0u);
    EXPECT_FALSE(rig.keys.exhausted());
  }
}

TEST(PrintDialog, AnyAnswerButIChoosesAscii) {
  struct Case {
    KeyCode answer;  // 0: leave the "I" as it is
    int16_t ascii;
  };
  // asciiCharSet holds -1 for ASCII and 0 for the IBM set. A blank typed over the "I" is an answer
  // like any other and so gives ASCII.
  const Case cases[] = {{0, 0}, {'I', 0}, {'i', 0}, {'A', -1}, {'a', -1}, {' ', -1}, {'x', -1}, {'1', -1}};
  for (const Case& c : cases) {
    PrintRig rig;
    rig.open(fourPages(), 1);
    rig.settings.asciiCharSet = c.ascii == 0 ? -1 : 0;  // the opposite, to see it change
    rig.keys.add(keyEnter);
    if (c.answer != 0) rig.keys.add(c.answer);
    rig.keys.add({keyEnter, keyEscape});  // Esc on the margin
    runPrintDialog(*rig.context);
    EXPECT_EQ(rig.settings.asciiCharSet, c.ascii) << "answer " << c.answer;
  }
}

// --- the whole flow --------------------------------------------------------

TEST(PrintDialog, PrintsARangeToAFile) {
  PrintRig rig;
  rig.open(fourPages(), 1);
  InFolder folder(rig.dir.path());
  // The old text must be gone afterwards, since the output replaces a file and does not append to
  // it.
  writeFile(rig.out("out.txt"), "old");
  auto keys = clearField(18);
  for (KeyCode k : typedKeys("out.txt")) keys.push_back(k);
  keys.push_back(keyEnter);
  keys.insert(keys.end(), {'a', keyEnter});           // ASCII
  keys.insert(keys.end(), {'3', keyEnter});           // margin 3
  keys.insert(keys.end(), {'2', keyEnter});           // pages 2
  keys.insert(keys.end(), {'3', keyEnter, keySpace});  // to 3, then go
  rig.keys.add(keys);
  runPrintDialog(*rig.context);
  // Margin 3 puts two blanks before the text, and the three box bytes of page 2 become "+=+".
  // Pages 1 and 4 lie outside the range.
  EXPECT_EQ(readFile(rig.out("out.txt")), "  p2 +=+\r\n\f  p3\r\n\f");
  // The engine does not take its progress message down at the end, so it is still there after a
  // good run.
  EXPECT_EQ(rig.messageBar(), "Printing...   Esc to Quit.");
  // Printing uses the pager's window as its page buffer. The window must be marked as holding
  // nothing, or the pager could take the last printed page for its own.
  EXPECT_EQ(rig.window.windowFirstLine, windowHoldsNothing);
  EXPECT_EQ(rig.settings.deviceName, "out.txt");
}

// printPage raises a margin below 1 in the shared settings and not in a copy, so the next dialog
// offers the raised value.
TEST(PrintDialog, AMarginOfZeroShowsAsZeroAndComesBackAsOne) {
  PrintRig rig;
  DocumentTrailer trailer = fixtureTrailer();
  trailer.printMargin = 0;
  rig.open(fourPages(), 1, trailer);
  InFolder folder(rig.dir.path());
  auto keys = clearField(18);
  for (KeyCode k : typedKeys("m.txt")) keys.push_back(k);
  // Five Enters leave the five fields, and the sixth answers the final prompt and prints all four
  // pages.
  keys.insert(keys.end(), {keyEnter, keyEnter, keyEnter, keyEnter, keyEnter, keyEnter});
  rig.keys.add(keys);
  runPrintDialog(*rig.context);
  EXPECT_EQ(rig.screenText(14, 33, 2), "0 ");
  EXPECT_EQ(readFile(rig.out("m.txt")), "p1\r\n\fp2 \xC9\xCD\xBB\r\n\fp3\r\n\fp4\r\n\f");
  EXPECT_EQ(rig.settings.leftMargin, 1);

  // Two Enters bring the second dialog to the margin field, which is drawn by then, and Esc leaves
  // from there.
  rig.keys.add({keyEnter, keyEnter, keyEscape});
  runPrintDialog(*rig.context);
  EXPECT_EQ(rig.screenText(14, 33, 2), "1 ");
}

TEST(PrintDialog, EscAtTheLastPromptPrintsNothing) {
  PrintRig rig;
  rig.open(fourPages(), 1);
  InFolder folder(rig.dir.path());
  auto keys = clearField(18);
  for (KeyCode k : typedKeys("e.txt")) keys.push_back(k);
  keys.insert(keys.end(), {keyEnter, keyEnter, keyEnter, keyEnter, keyEnter, keyEscape});
  rig.keys.add(keys);
  runPrintDialog(*rig.context);
  // The file is created by the open, which a run stopped at the prompt does not reach.
  EXPECT_FALSE(fileExists(rig.out("e.txt")));
  EXPECT_EQ(rig.messageBar(), promptText);
}

TEST(PrintDialog, AnyKeyButEscAtTheLastPromptPrints) {
  // Covers a control key, the blank, a letter and a cursor key, as the prompt compares with Esc
  // alone.
  for (const KeyCode go : {KeyCode{keyEnter}, KeyCode{keySpace}, KeyCode{'q'}, KeyCode{keyDown}}) {
    PrintRig rig;
    rig.open(fourPages(), 1);
    InFolder folder(rig.dir.path());
    auto keys = clearField(18);
    for (KeyCode k : typedKeys("g.txt")) keys.push_back(k);
    // The '1' typed over the "4" makes page 1 the last page, which keeps the expected output to
    // one page.
    keys.insert(keys.end(), {keyEnter, keyEnter, keyEnter, keyEnter, '1', keyEnter, go});
    rig.keys.add(keys);
    runPrintDialog(*rig.context);
    EXPECT_EQ(readFile(rig.out("g.txt")), "p1\r\n\f") << "key " << go;
  }
}

TEST(PrintDialog, ABadRangeGoesBackWithoutAMessage) {
  struct Case {
    std::string first, last;
  };
  // Typed over the fields' first characters: "5" over "4  " is past the
  // end; "0" over "1  " is page 0; "3" and "2" are backwards.
  const Case cases[] = {{"", "5"}, {"0", ""}, {"3", "2"}};
  for (const Case& c : cases) {
    PrintRig rig;
    rig.open(fourPages(), 1);
    InFolder folder(rig.dir.path());
    auto keys = clearField(18);
    for (KeyCode k : typedKeys("r.txt")) keys.push_back(k);
    keys.insert(keys.end(), {keyEnter, keyEnter, keyEnter});
    for (KeyCode k : typedKeys(c.first)) keys.push_back(k);
    keys.push_back(keyEnter);
    for (KeyCode k : typedKeys(c.last)) keys.push_back(k);
    // The second Enter does ask for printing. printPages then refuses the range before it shows
    // its message or opens the output, so the prompt stays on the bar.
    keys.insert(keys.end(), {keyEnter, keyEnter});
    rig.keys.add(keys);
    runPrintDialog(*rig.context);
    EXPECT_FALSE(fileExists(rig.out("r.txt"))) << c.first << ".." << c.last;
    EXPECT_EQ(rig.messageBar(), promptText);
    EXPECT_EQ(rig.display.beeps(), 0);
  }
}

TEST(PrintDialog, AFailedWriteShowsTheRetryPrompt) {
  PrintRig rig;
  rig.open(fourPages(), 1);
  InFolder folder(rig.dir.path());
  // The first write fails without letting a byte through, so the retried line appears in the file
  // once.
  rig.faulty.failWrite(1);
  auto keys = clearField(18);
  for (KeyCode k : typedKeys("f.txt")) keys.push_back(k);
  keys.insert(keys.end(), {keyEnter, keyEnter, keyEnter, keyEnter, '1', keyEnter, keyEnter});
  keys.insert(keys.end(), {0, keyEnter});  // the poll before the line, Return at the prompt
  rig.keys.add(keys);
  runPrintDialog(*rig.context);
  EXPECT_EQ(readFile(rig.out("f.txt")), "p1\r\n\f");
  EXPECT_EQ(rig.display.beeps(), 1);
}

TEST(PrintDialog, AFullDeviceRetriedThenAbandoned) {
  PrintRig rig;
  rig.open(fourPages(), 1);
  auto keys = clearField(18);
  // On Linux this device can be opened, but every write to it fails for lack of space.
  for (KeyCode k : typedKeys("/dev/full")) keys.push_back(k);
  keys.insert(keys.end(), {keyEnter, keyEnter, keyEnter, keyEnter, keyEnter, keyEnter});
  keys.insert(keys.end(), {0, keyEnter, keyEscape});
  rig.keys.add(keys);
  runPrintDialog(*rig.context);
  // One bell for the first attempt and one for the retry that Enter asked for.
  EXPECT_EQ(rig.display.beeps(), 2);
  // After Esc the error prompt is left on the bar; the progress message comes back only for a
  // retry.
  EXPECT_EQ(rig.messageBar(), writeErrorText);
  EXPECT_EQ(rig.window.pagesLoaded, 1) << "Esc ended the run on page 1";
  EXPECT_EQ(rig.window.windowFirstLine, windowHoldsNothing);
}

// --- printing switched off -------------------------------------------------

TEST(PrintDialog, SwitchedOffShowsTheNotice) {
  PrintRig rig;
  DocumentTrailer trailer = fixtureTrailer();
  trailer.printAllowed = 0;
  rig.open(fourPages(), 1, trailer);
  rig.keys.add(keyEnter);
  runPrintDialog(*rig.context);
  // The 45 characters fill columns 18 to 62, in the middle of an 80-column row.
  EXPECT_EQ(rig.screenText(23, 18, 45), "This feature has been disabled.  Press Return");
  EXPECT_EQ(rig.display.beeps(), 1);
  // These are the cells where the dialog's title would stand.
  EXPECT_EQ(rig.screenText(7, 33, 14), std::string(14, ' ')) << "no dialog";
  EXPECT_EQ(rig.keys.remaining(), 0u);
  EXPECT_EQ(rig.faulty.opens(), 0);
}

// --- F2 in the pager -------------------------------------------------------

TEST(PrintCurrentPage, PrintsTheStatusPageToPrn) {
  PrintRig rig;
  rig.open(fourPages(), 1);
  const std::string spooled = rig.dir.file("spooled");
  // The print command receives the job on its standard input, and tee copies it to a file that can
  // be compared.
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "tee " + spooled);
  rig.settings.leftMargin = 2;
  printCurrentPage(*rig.context, 2);
  EXPECT_EQ(readFile(spooled), " p2 \u2554\u2550\u2557\r\n\f") << "the printer gets UTF-8";
  // The call stores its own device and page in the shared settings: PRN, with page 2 as both first
  // and last.
  EXPECT_EQ(rig.settings.deviceName, "PRN");
  EXPECT_EQ(rig.settings.firstPage, 2);
  EXPECT_EQ(rig.settings.lastPage, 2);
  EXPECT_EQ(rig.window.windowFirstLine, windowHoldsNothing);
}

TEST(PrintCurrentPage, UsesTheCharacterSetOfADialogLeftWithEsc) {
  PrintRig rig;
  rig.open(fourPages(), 1);
  // The first Enter accepts PRN. The character set is stored when its field is left, so the later
  // Esc does not undo it.
  rig.keys.add({keyEnter, 'A', keyEnter, keyEscape});  // A, then Esc on the margin
  runPrintDialog(*rig.context);
  ASSERT_NE(rig.settings.asciiCharSet, 0);

  const std::string spooled = rig.dir.file("spooled");
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "tee " + spooled);
  printCurrentPage(*rig.context, 2);
  // The translation to ASCII comes before the conversion for the printer, so no box characters are
  // left to turn into UTF-8.
  EXPECT_EQ(readFile(spooled), "p2 +=+\r\n\f");
}

TEST(PrintCurrentPage, SwitchedOffDoesNothing) {
  PrintRig rig;
  DocumentTrailer trailer = fixtureTrailer();
  trailer.printAllowed = 0;
  rig.open(fourPages(), 1, trailer);
  const std::string spooled = rig.dir.file("spooled");
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "tee " + spooled);
  // A call that went ahead would store PRN here, so the old name shows that the settings were not
  // touched.
  rig.settings.deviceName = "kept";
  printCurrentPage(*rig.context, 1);
  // tee creates its file as soon as it starts, so a missing file means that the command was not
  // run at all.
  EXPECT_FALSE(fileExists(spooled));
  EXPECT_EQ(rig.settings.deviceName, "kept");
  // Unlike the dialog, this call gives no notice when printing is switched off: no message and no
  // bell.
  EXPECT_EQ(rig.messageBar(), "");
  EXPECT_EQ(rig.display.beeps(), 0);
  EXPECT_EQ(rig.faulty.opens(), 0);
}

TEST(PrintCurrentPage, APageOutsideTheDocumentPrintsNothing) {
  PrintRig rig;
  rig.open(fourPages(), 1);
  const std::string spooled = rig.dir.file("spooled");
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "tee " + spooled);
  // Page 5 is one past the end and page 0 one before the start.
  printCurrentPage(*rig.context, 5);
  printCurrentPage(*rig.context, 0);
  EXPECT_FALSE(fileExists(spooled));
  EXPECT_EQ(rig.faulty.opens(), 0);
}

}  // namespace
}  // namespace selfdoc
