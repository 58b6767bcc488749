/*
 * Checks the print engine from the byte table up to whole jobs, comparing the exact bytes that
 * reach a file or a print command. A test opens a document in a PrintRig, changes settings, queues
 * keys or plans a failed write, then prints a page range and reads the result back. Key scripts
 * follow the engine's own reading order: one poll before each line, none before the form feed, and
 * one wait after each failure. A 0 in a script is a poll that finds no key. The spooler tests
 * replace the print command by small programs and also look at what the screen showed during each
 * wait.
 */
#include <filesystem>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "print/print.h"
#include "print/print_rig_test.h"

namespace selfdoc {
namespace {

const std::string crlf = "\r\n";
// Follows each page that was printed to its end, the last one included.
const std::string formFeed = "\f";

// --- the ASCII table -------------------------------------------------------

char expectedAscii(unsigned byte) {
  // The ASCII half passes through as it is, with the control characters and 0x7F.
  if (byte < 0x80) return static_cast<char>(byte);
  // These are the shades, the single and double vertical lines and the solid blocks except 0xDF,
  // which falls through to '+'.
  if ((byte >= 0xB0 && byte <= 0xB3) || byte == 0xBA || (byte >= 0xDB && byte <= 0xDE)) return '|';
  if (byte == 0xC4) return '-';
  if (byte == 0xCD || byte == 0xF0) return '=';
  // Corners, joints, accented letters and the remaining upper bytes share one sign, so the
  // translation cannot be turned back.
  return '+';
}

// Puts all 256 values into one string, which also shows that each byte gives exactly one byte and
// that a NUL does not end the work.
TEST(TranslateToAscii, EveryByteAsTheTableSays) {
  std::string all;
  for (unsigned b = 0; b < 256; ++b) all += static_cast<char>(b);
  translateToAscii(all);
  // Stops here on a wrong length, because the loop indexes the string up to 255.
  ASSERT_EQ(all.size(), 256u);
  for (unsigned b = 0; b < 256; ++b) {
    EXPECT_EQ(all[b], expectedAscii(b)) << "byte " << b;
  }
}

TEST(TranslateToAscii, NamedBytes) {
  struct Case {
    unsigned byte;
    char out;
  };
  // Takes both sides of the range ends, where a slip in a comparison would show: 0xB3 gives '|'
  // but 0xB4 gives '+', and 0xDE gives '|' but 0xDF gives '+'.
  const Case cases[] = {
      {0x00, '\0'}, {0x41, 'A'}, {0x7F, '\x7F'}, {0x80, '+'}, {0x82, '+'},  // 0x82 e acute
      {0xB0, '|'},  {0xB1, '|'}, {0xB2, '|'},    {0xB3, '|'}, {0xB4, '+'},  {0xBA, '|'},
      {0xBB, '+'},  {0xC4, '-'}, {0xC5, '+'},    {0xCD, '='}, {0xDA, '+'},  {0xDB, '|'},
      {0xDC, '|'},  {0xDD, '|'}, {0xDE, '|'},    {0xDF, '+'}, {0xE0, '+'},  {0xF0, '='},
      {0xFF, '+'},
  };
  for (const Case& c : cases) {
    std::string s(1, static_cast<char>(c.byte));
    translateToAscii(s);
    EXPECT_EQ(s, std::string(1, c.out)) << "byte " << c.byte;
  }
}

// --- the output stream -----------------------------------------------------

TEST(PrintPages, MarginsGiveTheirSpacesAndAreRaisedToOne) {
  // Holds the margin before the run, the blanks it puts before a line, and the margin found in the
  // settings afterwards.
  struct Case {
    int16_t margin;
    std::string indent;
    int16_t after;
  };
  // The margin is the column where the text starts, counted from 1, so margin 5 gives four blanks.
  // 0 and -3 are raised to 1 and give none.
  const Case cases[] = {{1, "", 1}, {0, "", 1}, {-3, "", 1}, {5, "    ", 5}, {2, " ", 2}};
  for (const Case& c : cases) {
    PrintRig rig;
    // The empty line shows that the margin's blanks are trimmed away again, and the third line
    // that leading blanks stay while trailing ones go.
    rig.open({{"Hello", "", "  x  "}}, 3);
    rig.settings.leftMargin = c.margin;
    rig.print(1, 1);
    EXPECT_EQ(readFile(rig.out()), c.indent + "Hello" + crlf + crlf + c.indent + "  x" + crlf + formFeed)
        << "margin " << c.margin;
    EXPECT_EQ(rig.settings.leftMargin, c.after) << "margin " << c.margin;
  }
}

TEST(PrintPages, DoubleLineFrameAndAccentedLetterInAscii) {
  // The string "\xBA" is closed before "caf" because a hex escape takes in every hex digit after
  // it, and c, a and f are hex digits.
  const PageLines frame = {"\xC9\xCD\xCD\xCD\xBB", "\xBA" "caf\x82\xBA", "\xC7\xC4\xC4\xC4\xB6",
                           "\xB3\xB0\xDB\xDF\xB3", "\xC8\xCD\xCD\xCD\xBC"};
  PrintRig rig;
  rig.open({frame}, 5);
  rig.settings.asciiCharSet = -1;
  rig.settings.leftMargin = 3;
  rig.print(1, 1);
  // In the fourth row 0xB3, 0xB0 and 0xDB all become '|' while 0xDF becomes '+', which gives
  // "|||+|". Margin 3 adds two blanks to each row.
  EXPECT_EQ(readFile(rig.out()), "  +===+\r\n  |caf+|\r\n  +---+\r\n  |||+|\r\n  +===+\r\n\f");
}

TEST(PrintPages, IbmCharacterSetWritesEveryByteUnchanged) {
  // Every byte but the blank, in lines short enough to encode.
  PageLines lines(4);
  // b / 64 spreads the values over four lines, the first holding 1 to 63 without the blank. The
  // lines end in 0x3F, 0x7F, 0xBF and 0xFF, none of them a blank or NUL, so trimming takes nothing
  // from them.
  for (unsigned b = 1; b < 256; ++b) {
    if (b != ' ') lines[b / 64] += static_cast<char>(b);
  }
  PageLines page = lines;
  // Trailing blanks are cut in the IBM set too, so this line comes out shorter than it went in.
  page.push_back("\xC9\xCD\xBB   ");
  PrintRig rig;
  rig.open({page}, 5);
  rig.print(1, 1);
  EXPECT_EQ(readFile(rig.out()), lines[0] + crlf + lines[1] + crlf + lines[2] + crlf + lines[3] + crlf +
                                     "\xC9\xCD\xBB" + crlf + formFeed);
}

// The line is translated first and trimmed second. With "abc", a blank, 0xFF and two blanks, the
// translation gives "abc +" and two blanks, and the trimming then stops at the plus sign.
TEST(PrintPages, TrailingBlanksAndNulsGoAfterTheTranslation) {
  struct Case {
    std::string line;
    int16_t ascii;
    std::string printed;
  };
  // Lines with a NUL inside are built with their length, since the string would otherwise end at
  // the first NUL.
  const Case cases[] = {
      {"abc\xFF", -1, "abc+"},        // byte 255 survives as a plus sign
      {"abc \xFF  ", -1, "abc +"},
      {"abc\xFF", 0, "abc\xFF"},
      {std::string("abc\0 \0 ", 7), 0, "abc"},
      {std::string("a\0b", 3), -1, std::string("a\0b", 3)},  // only trailing NULs go
      {"", -1, ""},
      {"      ", 0, ""},
  };
  for (const Case& c : cases) {
    PrintRig rig;
    rig.open({{c.line}}, 1);
    rig.settings.asciiCharSet = c.ascii;
    rig.print(1, 1);
    EXPECT_EQ(readFile(rig.out()), c.printed + crlf + formFeed) << "line of " << c.line.size();
  }
}

TEST(PrintPages, BlankLinesAreCrLfAloneWhateverTheMargin) {
  PrintRig rig;
  rig.open({{"", "     ", "x", "   "}}, 4);
  // Margin 9 puts eight blanks before every line. They are added before the trimming, so a line
  // without text loses them again.
  rig.settings.leftMargin = 9;
  rig.print(1, 1);
  EXPECT_EQ(readFile(rig.out()), "\r\n\r\n        x\r\n\r\n\f");
}

TEST(PrintPages, ShortPagesUseTheirOwnLineCountAndAnEmptyPageOneLine) {
  PrintRig rig;
  // Page 2 stores no lines but still prints one empty line. It comes after page 1 has filled the
  // window, so old text left in the first slot would show up here.
  rig.open({{"one", "two"}, {}, {"a", "b", "c", "d"}}, 4);
  rig.print(1, 3);
  EXPECT_EQ(readFile(rig.out()), "one\r\ntwo\r\n\f" "\r\n\f" "a\r\nb\r\nc\r\nd\r\n\f");
}

TEST(PrintPages, ThreePagesGiveThreeFormFeedsOneAfterEachPage) {
  PrintRig rig;
  // The page length is 2, yet most pages store one line. Short pages are not filled up: the form
  // feed comes straight after their last line.
  rig.open({{"p1"}, {"p2a", "p2b"}, {"p3"}, {"p4"}}, 2);
  rig.print(1, 3);
  const std::string out = readFile(rig.out());
  EXPECT_EQ(out, "p1\r\n\f" "p2a\r\np2b\r\n\f" "p3\r\n\f");
  std::size_t feeds = 0;
  for (char c : out) feeds += c == '\f';
  EXPECT_EQ(feeds, 3u);
}

TEST(PrintPages, ARangeInsideTheDocument) {
  PrintRig rig;
  rig.open({{"p1"}, {"p2"}, {"p3"}, {"p4"}}, 1);
  rig.print(2, 3);
  EXPECT_EQ(readFile(rig.out()), "p2\r\n\fp3\r\n\f");
  // The second run opens the same file again and replaces it, so nothing of pages 2 and 3 remains.
  rig.print(4, 4);
  EXPECT_EQ(readFile(rig.out()), "p4\r\n\f");
}

TEST(PrintPages, BadRangesTouchNothing) {
  struct Case {
    int16_t first, last;
  };
  // Covers each reason for refusing a range: the last page before the first, a first page below 1,
  // and a last page beyond the four that exist. The final pair takes both ends of the 16-bit
  // range.
  const Case cases[] = {{3, 2}, {0, 1}, {0, 0}, {-1, 2}, {1, 5}, {5, 5}, {-32768, 32767}};
  for (const Case& c : cases) {
    PrintRig rig;
    rig.open({{"p1"}, {"p2"}, {"p3"}, {"p4"}}, 1);
    ASSERT_TRUE(writeFile(rig.out(), "keep me"));
    // The time stamp would also give away a file that was written again with the same text.
    const auto before = std::filesystem::last_write_time(rig.out());
    // Marks the window by hand as holding page 1, so that a run which wrongly emptied it would be
    // noticed below.
    rig.window.windowFirstLine = 1;
    rig.window.heldFirstPage = 1;
    rig.print(c.first, c.last);
    EXPECT_EQ(readFile(rig.out()), "keep me") << c.first << ".." << c.last;
    EXPECT_EQ(std::filesystem::last_write_time(rig.out()), before);
    EXPECT_EQ(rig.messageBar(), "") << "no message";
    EXPECT_EQ(rig.display.beeps(), 0);
    EXPECT_EQ(rig.faulty.opens(), 0);
    EXPECT_EQ(rig.window.pagesLoaded, 0);
    EXPECT_EQ(rig.window.heldFirstPage, 1) << "the window is left alone";
  }
}

TEST(PrintPages, ReplacesAnExistingFile) {
  PrintRig rig;
  rig.open({{"new"}}, 1);
  // Much longer than the new output, so an open that did not cut the file would leave a tail of
  // old bytes.
  ASSERT_TRUE(writeFile(rig.out(), std::string(5000, 'o')));
  rig.print(1, 1);
  EXPECT_EQ(readFile(rig.out()), "new\r\n\f");
}

TEST(PrintPages, ShowsProgressAndLeavesTheWindowHoldingNoPages) {
  PrintRig rig;
  rig.open({{"p1"}, {"p2"}, {"p3"}}, 1);
  // Puts the pager on page 2, so that the print run has something of the pager's to overwrite.
  refillWindow(rig.window, rig.document, rig.posix, 2);
  ASSERT_EQ(windowSlot(rig.window, 1), "p2");
  rig.print(3, 3);
  EXPECT_EQ(rig.messageBar(), "Printing...   Esc to Quit.");
  EXPECT_EQ(rig.attributeAt(25, 1), 112);
  // Only the marks are cleared. The text of the printed page is still in the slots, but the window
  // no longer claims to hold it.
  EXPECT_EQ(rig.window.windowFirstLine, windowHoldsNothing);
  EXPECT_EQ(rig.window.heldFirstPage, 0);
  EXPECT_EQ(rig.window.heldSecondPage, 0);
  EXPECT_EQ(windowSlot(rig.window, 1), "p3") << "the first half was the page buffer";
  EXPECT_EQ(rig.window.windowPage, 2) << "the pager's page stays";
  // The pager's next refill reads its own pages from the file again.
  refillWindow(rig.window, rig.document, rig.posix, rig.window.windowPage);
  // Had the window kept its old marks, this refill could have taken slot 1 as current and shown
  // page 3 in place of page 2.
  EXPECT_EQ(windowSlot(rig.window, 1), "p2");
  EXPECT_EQ(windowSlot(rig.window, 3), "p3");
}

TEST(PrintPages, LineCountAboveThePageLengthPrintsTheFirstLines) {
  // The index claims six lines for a page of four; the loader puts four into
  // the window and those four are printed.
  const std::vector<std::string> records = {encodePageRecord({"1", "2", "3", "4", "5", "6"})};
  // The image is put together by hand so that index and record can disagree with the page length.
  // The positions are worked out from the same stub and records that the image is built from, and
  // must stay in step with them.
  DocumentTrailer trailer = fixtureTrailer(4);
  trailer.pageCount = 1;
  trailer.indexPosition = rawIndexPosition("STUB", records);
  const PageIndexEntry entry{rawRecordPosition("STUB", records, 0),
                             static_cast<uint16_t>(records[0].size()), 6};
  PrintRig rig;
  rig.openImage(buildRawDocumentImage("STUB", records, {entry}, trailer));
  rig.print(1, 1);
  // The count of 6 from the index is capped at the window's page length of 4.
  EXPECT_EQ(readFile(rig.out()), "1\r\n2\r\n3\r\n4\r\n\f");
}

TEST(PrintPages, AWindowOfAnotherPageLengthIsMadeAgain) {
  PrintRig rig;
  rig.open({{"a", "b", "c"}}, 3);
  // The window is made for pages of one line while the document has three. If it were kept, the
  // line count would be capped at 1 and only "a" would be printed.
  allocateWindow(rig.window, 1);
  rig.print(1, 1);
  EXPECT_EQ(readFile(rig.out()), "a\r\nb\r\nc\r\n\f");
  EXPECT_EQ(rig.window.linesPerPage, 3);
}

// --- Esc -------------------------------------------------------------------

TEST(PrintPages, EscBeforeTheFirstLineLeavesAnEmptyFile) {
  PrintRig rig;
  rig.open({{"p1"}, {"p2"}}, 1);
  // The open empties the file before the first poll sees Esc, so the old text is lost although no
  // line is printed.
  ASSERT_TRUE(writeFile(rig.out(), "old contents"));
  rig.keys.add(keyEscape);
  rig.print(1, 2);
  EXPECT_TRUE(fileExists(rig.out()));
  EXPECT_EQ(readFile(rig.out()), "");
  EXPECT_NE(rig.context->printAborted, 0);
  EXPECT_EQ(rig.window.pagesLoaded, 1) << "no page after the one Esc stopped";
  EXPECT_EQ(rig.window.windowFirstLine, windowHoldsNothing);
  // The output was closed: number 1 opens again.
  rig.posix.openForOutput(rig.out("again"), printFileNumber);
  EXPECT_EQ(rig.posix.errorState(), errorNone);
}

TEST(PrintPages, EscIsPolledBeforeEachLineAndOtherKeysAreSwallowed) {
  PrintRig rig;
  rig.open({{"a1", "a2"}, {"b1", "b2"}, {"c1"}}, 2);
  // One poll per line: a1, a2, b1 see 'x', 0 and Down; b2 sees Esc.
  rig.keys.add({'x', 0, keyDown, keyEscape, 'y'});
  rig.print(1, 3);
  // Page 2 stops after its first line and gets no form feed. The form feed of page 1 used up no
  // key, or the Esc would have come one line earlier.
  EXPECT_EQ(readFile(rig.out()), "a1\r\na2\r\n\fb1\r\n");
  // The 'y' is left because nothing polls again once the run is aborted.
  EXPECT_EQ(rig.keys.remaining(), 1u);
  EXPECT_NE(rig.context->printAborted, 0);
}

TEST(PrintPages, ANewRunClearsTheAbortFlag) {
  PrintRig rig;
  rig.open({{"a"}}, 1);
  rig.keys.add(keyEscape);
  rig.print(1, 1);
  ASSERT_NE(rig.context->printAborted, 0);
  // The flag from the stopped run is cleared before the page loop; if it stayed set, the loop
  // would end before its first page.
  rig.print(1, 1);
  EXPECT_EQ(rig.context->printAborted, 0);
  EXPECT_EQ(readFile(rig.out()), "a\r\n\f");
}

// --- failed writes ---------------------------------------------------------

TEST(WriteWithRetry, APartialWriteIsRetriedInFull) {
  PrintRig rig;
  rig.open({{"first", "second", "third"}}, 3);
  rig.faulty.failWrite(2, 3);  // "sec" gets through, then the write fails
  rig.keys.add({0, 0, keyEnter});  // polls before lines 1 and 2, then Return at the prompt
  rig.print(1, 1);
  // The retry sends the whole line again, because the engine learns that a write failed but not
  // how much got through. The three bytes already in the file therefore stand before the full
  // line.
  EXPECT_EQ(readFile(rig.out()), "first\r\nsec" "second\r\nthird\r\n\f");
  EXPECT_EQ(rig.display.beeps(), 1);
  EXPECT_EQ(rig.messageBar(), "Printing...   Esc to Quit.") << "shown again for the retry";
  EXPECT_EQ(rig.context->printAborted, 0);
}

TEST(WriteWithRetry, AnyKeyButEscRetries) {
  for (const KeyCode key : {KeyCode{keyEnter}, KeyCode{keySpace}, KeyCode{'n'}, KeyCode{keyF1}}) {
    PrintRig rig;
    rig.open({{"x"}}, 1);
    rig.faulty.failWrite(1);
    // The 0 goes to the poll before the line. Without it, that poll would swallow the key meant
    // for the prompt.
    rig.keys.add({0, key});
    rig.print(1, 1);
    EXPECT_EQ(readFile(rig.out()), "x\r\n\f") << "key " << key;
    EXPECT_EQ(rig.display.beeps(), 1);
    EXPECT_EQ(rig.context->printAborted, 0);
  }
}

TEST(WriteWithRetry, EscAtThePromptEndsTheRunWithoutTheFormFeed) {
  PrintRig rig;
  rig.open({{"a", "b"}, {"c"}}, 2);
  // The first write is line "a" and the second is line "b", so the failure falls inside page 1.
  rig.faulty.failWrite(2);
  rig.keys.add({0, 0, keyEscape});
  rig.print(1, 2);
  EXPECT_EQ(readFile(rig.out()), "a\r\n");
  EXPECT_EQ(rig.messageBar(), "ERROR writing to output device.    Return to Retry.  Esc to Quit.");
  EXPECT_EQ(rig.display.beeps(), 1);
  EXPECT_NE(rig.context->printAborted, 0);
  // Page 2 is not even loaded, since the page loop checks the flag before each page.
  EXPECT_EQ(rig.window.pagesLoaded, 1);
  EXPECT_EQ(rig.window.windowFirstLine, windowHoldsNothing);
}

TEST(WriteWithRetry, AFailedFormFeedIsRetried) {
  PrintRig rig;
  rig.open({{"a"}}, 1);
  // With one line on the page, the second write is the form feed.
  rig.faulty.failWrite(2);
  // One poll for the only line, then the answer at the prompt; the form feed has no poll of its
  // own.
  rig.keys.add({0, keyEnter});
  rig.print(1, 1);
  EXPECT_EQ(readFile(rig.out()), "a\r\n\f");
  EXPECT_EQ(rig.display.beeps(), 1);
}

TEST(WriteWithRetry, AFullDeviceRetriesUntilEsc) {
  PrintRig rig;
  rig.open({{"a"}, {"b"}}, 1);
  rig.settings.deviceName = "/dev/full";
  rig.settings.firstPage = 1;
  rig.settings.lastPage = 2;
  // One poll, then three answers. A retry goes straight back to the write without polling, so no
  // further 0 is needed between them.
  rig.keys.add({0, keyEnter, 'r', keyEscape});
  printPages(*rig.context);
  EXPECT_EQ(rig.display.beeps(), 3);
  EXPECT_EQ(rig.faulty.writes(), 3) << "the same line, three times";
  EXPECT_EQ(rig.messageBar(), "ERROR writing to output device.    Return to Retry.  Esc to Quit.");
  EXPECT_EQ(rig.keys.remaining(), 0u);
  EXPECT_EQ(rig.window.pagesLoaded, 1);
  rig.posix.openForOutput(rig.out(), printFileNumber);
  EXPECT_EQ(rig.posix.errorState(), errorNone) << "the output was closed";
}

TEST(WriteWithRetry, AnOutputThatCannotBeOpenedFailsAtTheFirstWrite) {
  PrintRig rig;
  rig.open({{"a"}}, 1);
  // The folder does not exist, so the open fails. The engine carries on to the first write, and
  // the user sees the failure there.
  rig.settings.deviceName = rig.dir.file("no/such/folder/out");
  rig.settings.firstPage = rig.settings.lastPage = 1;
  rig.keys.add({0, keyEscape});
  printPages(*rig.context);
  // A single bell: after Esc the run ends without a second prompt for the close.
  EXPECT_EQ(rig.display.beeps(), 1);
  EXPECT_EQ(rig.messageBar(), "ERROR writing to output device.    Return to Retry.  Esc to Quit.");
  EXPECT_FALSE(fileExists(rig.settings.deviceName));
}

TEST(WriteWithRetry, AnEmptyDeviceNameFailsTheSameWay) {
  PrintRig rig;
  rig.open({{"a"}}, 1);
  rig.settings.deviceName = "";
  rig.settings.firstPage = rig.settings.lastPage = 1;
  rig.keys.add({0, keyEscape});
  printPages(*rig.context);
  EXPECT_EQ(rig.display.beeps(), 1);
  EXPECT_NE(rig.context->printAborted, 0);
}

// --- the printer spooler ---------------------------------------------------

const std::string retryPrompt = "ERROR writing to output device.    Return to Retry.  Esc to Quit.";

// Prints first..last to PRN, with SELFDOC_PRINT_COMMAND already set.
void printToPrn(PrintRig& rig, int16_t first, int16_t last) {
  // Sets the device itself and calls printPages directly, since the rig's own print sends the
  // output to a file in its folder.
  rig.settings.deviceName = "PRN";
  rig.settings.firstPage = first;
  rig.settings.lastPage = last;
  printPages(*rig.context);
}

// What the printer gets for first..last: the file output, each byte as the
// printer's text.
std::string printerJob(PrintRig& rig, int16_t first, int16_t last) {
  // This is a full print run that polls for keys too, so call it before queueing the keys of the
  // run under test.
  rig.print(first, last, "reference");
  std::string text;
  appendPrinterText(text, readFile(rig.out("reference")));
  return text;
}

// Polls that find no key: one before each line printed.
std::vector<KeyCode> noKeys(std::size_t lines) { return std::vector<KeyCode>(lines, 0); }

TEST(PrintSpooler, PrnGoesToThePrintCommandAsUtf8WhenTheRunIsOver) {
  PrintRig rig;
  rig.open({{"to the printer", "\xC9\xCD\xBB caf\x82"}}, 2);
  const std::string spooled = rig.dir.file("spooled");
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "tee " + spooled);
  // Printer names are known in either case, with a port number and with a colon at the end.
  for (const char* name : {"PRN", "lpt1", "LPT3:"}) {
    rig.settings.deviceName = name;
    rig.settings.firstPage = rig.settings.lastPage = 1;
    printPages(*rig.context);
    // The box bytes and 0x82 arrive as the Unicode characters that they stand for in code page
    // 437.
    EXPECT_EQ(readFile(spooled), "to the printer\r\n\u2554\u2550\u2557 caf\u00E9\r\n\f") << name;
    EXPECT_EQ(rig.display.beeps(), 0);
    EXPECT_FALSE(fileExists(rig.dir.file(name)));
  }
}

TEST(PrintSpooler, AMissingSpoolerIsNamedAboveThePromptAndReturnTriesAgain) {
  PrintRig rig;
  rig.open({{"a"}}, 1);
  ScopedEnv command("SELFDOC_PRINT_COMMAND", rig.dir.file("no-such-spooler"));
  // The second poll is there because a failure at the close repeats the whole run, while a failed
  // write would repeat only the one text.
  rig.keys.add({0, keyEnter, 0, keyEscape});  // a poll, Return, the poll of the new run, Esc
  printToPrn(rig, 1, 1);
  EXPECT_EQ(rig.display.beeps(), 2);
  // One record for each wait, holding what the screen showed at that moment; after the key the
  // reason row is already restored.
  ASSERT_EQ(rig.watched.seen.size(), 2u);
  for (const SeenAtWait& seen : rig.watched.seen) {
    EXPECT_EQ(seen.row25, retryPrompt);
    // The reason gives the program's name without the folder in front of it.
    EXPECT_EQ(seen.row24, "no print spooler (no-such-spooler) found");
    EXPECT_EQ(seen.row24Attribute, 112) << "in the message bar's colours";
  }
}

TEST(PrintSpooler, TheReasonRowIsPutBackAfterTheKey) {
  PrintRig rig;
  rig.open({{"a"}}, 1);
  // The attribute differs from the message's 112, so the check below shows that colours are put
  // back as well as characters.
  printAt(rig.console, "what the pager showed on row 24", 24, 1, 0x1E);
  const std::string before = rig.screenText(24, 1, 80);
  // This program ends with status 1 without reading its input, so the job is refused when the
  // output is closed.
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "false");
  rig.keys.add({0, keyEscape});
  printToPrn(rig, 1, 1);
  ASSERT_EQ(rig.watched.seen.size(), 1u);
  EXPECT_EQ(rig.watched.seen[0].row24, "false ended with exit status 1");
  EXPECT_EQ(rig.screenText(24, 1, 80), before);
  EXPECT_EQ(rig.attributeAt(24, 1), 0x1E);
  EXPECT_EQ(rig.messageBar(), retryPrompt) << "Esc leaves the prompt on the bar";
  EXPECT_NE(rig.context->printAborted, 0);
}

TEST(PrintSpooler, SpoolersThatStopEarlyAreReportedAndReturnSendsTheWholeJobAgain) {
  // Each spooler misbehaves the first time it is run and takes the whole
  // job after that; every run's input is kept in job.N.
  std::vector<PageLines> small = {{"Page one \xC9\xCD\xBB", "a second line of text"},
                                  {"Page two \xBA caf\x82", "and more text to pass 211 bytes"},
                                  {"Page three", std::string(120, '-')}};
  std::vector<PageLines> large;
  for (int p = 1; p <= 100; ++p) {
    PageLines lines;
    for (int k = 1; k <= 60; ++k) {
      std::string line = "Page " + std::to_string(p) + " line " + std::to_string(k) + " \xB3";
      // Every line is exactly 70 bytes and ends in 'x', so trimming takes nothing. With CR LF,
      // 6000 lines make 432,000 bytes even before the form feeds and the longer UTF-8 form of
      // 0xB3, far more than the 10,240 the spooler takes.
      line.resize(70, 'x');
      lines.push_back(line);
    }
    large.push_back(lines);
  }
  // The pages are held by reference, so the two page lists must outlive the table. firstRun is
  // shell text that only the first run of the spooler carries out.
  struct Case {
    const char* what;
    const std::vector<PageLines>& pages;
    int16_t linesPerPage;
    std::string firstRun;
    std::string reason;  // "@" stands for the size of the job
  };
  const Case cases[] = {
      {"exit 0 after a short read", small, 2, "dd bs=100 count=1 of=job.1 2>/dev/null\nexit 0",
       "spooler read only 100 of @ bytes of the job"},
      {"exit 1", small, 2, "echo 'lp: Error - No default destination.' >&2\nexit 1",
       "lp: Error - No default destination."},
      {"killed after 10 KB of a 430 KB job", large, 60, "head -c 10240 > job.1\nkill -KILL $$",
       "spooler was ended by signal 9"},
  };
  for (const Case& c : cases) {
    // Each spooler is tried with both answers, in a fresh rig, so that the run counter and the job
    // files start from nothing.
    for (const KeyCode answer : {KeyCode{keyEscape}, KeyCode{keyEnter}}) {
      PrintRig rig;
      rig.open(c.pages, c.linesPerPage);
      const auto pageCount = static_cast<int16_t>(c.pages.size());
      // Made before the key script and the print command are set, because this run polls for keys
      // as well.
      const std::string job = printerJob(rig, 1, pageCount);
      if (c.pages.size() == 100) {
        ASSERT_GT(job.size(), 430'000u);
      }
      const std::string spooler = rig.dir.file("spooler");
      // The script keeps its run number in the file "runs". Each firstRun text ends the script
      // itself, so the last line, which saves the whole input, is reached from the second run on.
      ASSERT_TRUE(writeFile(spooler, "#!/bin/sh\ncd " + rig.dir.path() +
                                         "\nn=$(( $(cat runs 2>/dev/null || echo 0) + 1 ))\necho $n > runs\n"
                                         "if [ $n = 1 ]; then\n" + c.firstRun + "\nfi\ncat > job.$n\n"));
      // The spooler is started as a program, which needs the execute permission.
      ASSERT_EQ(::chmod(spooler.c_str(), 0755), 0);
      ScopedEnv command("SELFDOC_PRINT_COMMAND", spooler);
      // Every page in both lists is full, so pages times lines is the number of polls: 3 x 2 = 6
      // for the small job and 100 x 60 = 6000 for the large one.
      const std::size_t lines = static_cast<std::size_t>(pageCount) * static_cast<std::size_t>(c.linesPerPage);
      rig.keys.add(noKeys(lines));
      // Placed after one poll per line, because the failure is reported when the output is closed
      // and not at a write on the way.
      rig.keys.add(answer);
      rig.keys.add(noKeys(lines));
      printToPrn(rig, 1, pageCount);

      std::string reason = c.reason;
      // Puts in the size of the job as the printer gets it, in UTF-8 bytes, which is larger than
      // the page text where box characters occur.
      if (const std::size_t at = reason.find('@'); at != std::string::npos) reason.replace(at, 1, std::to_string(job.size()));
      ASSERT_GE(rig.watched.seen.size(), 1u) << c.what;
      EXPECT_EQ(rig.watched.seen[0].row25, retryPrompt) << c.what;
      EXPECT_EQ(rig.watched.seen[0].row24, reason) << c.what;
      EXPECT_EQ(rig.display.beeps(), 1) << c.what;
      // The spooler that exits with 1 writes no job.1 at all, which counts as less too.
      EXPECT_LT(readFile(rig.dir.file("job.1")).size(), job.size()) << c.what << ": the first run took less";
      if (answer == keyEscape) {
        EXPECT_EQ(readFile(rig.dir.file("runs")), "1\n") << c.what << ": Esc ends the run";
        EXPECT_NE(rig.context->printAborted, 0);
      } else {
        // A new job with all of it: nothing the first spooler did not take
        // is lost, and nothing is counted as printed that was not read.
        EXPECT_EQ(readFile(rig.dir.file("runs")), "2\n") << c.what;
        EXPECT_EQ(readFile(rig.dir.file("job.2")), job) << c.what;
        EXPECT_EQ(rig.watched.seen.size(), 1u) << c.what << ": the second job was taken";
        EXPECT_EQ(rig.messageBar(), "Printing...   Esc to Quit.");
        EXPECT_EQ(rig.context->printAborted, 0);
      }
      // After Esc the polls queued for a second job are all still there; after Enter the second
      // job has used them up.
      EXPECT_EQ(rig.keys.remaining(), answer == keyEscape ? lines : 0u) << c.what;
    }
  }
}

}  // namespace
}  // namespace selfdoc
