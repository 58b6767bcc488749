// The viewer in a locale that is not UTF-8: everything it sends to the
// terminal (tmux's pipe-pane, from its first byte) for the menu, a pager
// page with frames and accented letters and the print dialog. In C nothing
// above 0x7F goes out and the frames are the terminal's line graphics; in
// ISO 8859-1 é goes out as its Latin-1 byte; in no locale is a byte in
// 0x80-0x9F (the C1 controls) written. In UTF-8 the glyphs stay UTF-8.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "e2e/viewer_e2e_support.h"
#include "support/temp_dir.h"

namespace selfdoc::e2e {
namespace {

std::string repeated(const std::string& glyph, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += glyph;
  return s;
}

// A page with a double and a single frame, accents and a few symbols.
const std::string pageText = "\u2554" + repeated("\u2550", 13) + "\u2557\n"
                             "\u2551 Caf\u00e9 \u00fcber \u00bd \u2551\n"
                             "\u255a" + repeated("\u2550", 13) + "\u255d\n"
                             "\u250c\u2500\u2500\u252c\u2500\u2500\u2510\n"
                             "\u2502 a\u2502 b\u2502\n"
                             "\u2514\u2500\u2500\u2534\u2500\u2500\u2518\n"
                             "\u2591\u2592\u2593\u2588 \u00ab \u00bb \u2666 \u263a \u00f7 end\n";

bool haveProgram(const std::string& name) {
  return runProgram({"sh", "-c", "command -v " + name + " > /dev/null"}) == 0;
}

// One run of the viewer in a locale, from its first byte on: the menu, the
// pager, the menu again, the print dialog, the end.
struct LocaleRun {
  std::string sent;  // every byte the viewer wrote
  Cells menu, pager, dialog;
};

LocaleRun runInLocale(const std::vector<std::string>& environment) {
  LocaleRun run;
  Tmux::Options options;
  options.environment = environment;
  Tmux tmux(options);
  const std::string doc = buildDocument(tmux.directory(), "doc", pageText, {"--title", "Caf\u00e9 Locale"});
  const std::string output = tmux.directory() + "/output";
  // The viewer starts once pipe-pane is there to see its first bytes.
  EXPECT_TRUE(tmux.start({"sh", "-c", "while [ ! -e go ]; do sleep 0.02; done; exec \"$0\"", doc}));
  tmux.command({"pipe-pane", "-o", "-t", "main", "cat >> '" + output + "'"});
  writeText(tmux.directory() + "/go", "");
  EXPECT_TRUE(tmux.waitForText("Enter Selection:"));
  run.menu = tmux.captureCells();
  tmux.sendKeys({"1"});
  EXPECT_TRUE(tmux.waitForText("Page  1 of 1"));
  EXPECT_TRUE(tmux.waitForText("end"));
  run.pager = tmux.captureCells();
  tmux.sendKeys({"Escape"});
  EXPECT_TRUE(tmux.waitForText("Enter Selection:"));
  tmux.sendKeys({"2"});
  EXPECT_TRUE(tmux.waitForText("Device or File Name:"));
  run.dialog = tmux.captureCells();
  tmux.sendKeys({"Escape"});
  EXPECT_TRUE(tmux.waitForText("Enter Selection:"));
  tmux.sendKeys({"4"});
  EXPECT_TRUE(tmux.waitForExit());
  // pipe-pane's cat may still be writing: until the alternate screen is left.
  EXPECT_TRUE(tmux.waitFor([&](const TmuxRows&) {
    run.sent = readFile(output);
    return run.sent.find("\x1b[?1049l") != std::string::npos;
  }));
  EXPECT_EQ(tmux.exitStatus(), 0);
  return run;
}

// The cell holds the line graphic with this VT100 key (q ─, x │, l ┌ ...).
void expectLine(const Cells& cells, int row, int column, const std::string& key, const std::string& where) {
  const TmuxCell cell = cellAt(cells, row, column);
  EXPECT_TRUE(cell.lineDrawing && cell.text == key)
      << where << " (" << row << "," << column << "): \"" << cell.text << "\"" << (cell.lineDrawing ? " drawn" : " text");
}

std::size_t bytesFrom(const std::string& sent, unsigned first, unsigned last) {
  std::size_t count = 0;
  for (char c : sent)
    if (static_cast<unsigned char>(c) >= first && static_cast<unsigned char>(c) <= last) ++count;
  return count;
}

TEST(ViewerLocale, InCTheOutputIsAsciiAndTheFramesAreLineGraphics) {
  const LocaleRun run = runInLocale({"LANG=C", "LC_ALL=C"});
  EXPECT_EQ(bytesFrom(run.sent, 0x80, 0xFF), 0u);
  // The menu's panel: corners and its separators' ends on the plain sides.
  expectLine(run.menu, 6, 16, "l", "menu");
  expectLine(run.menu, 6, 40, "q", "menu");
  expectLine(run.menu, 6, 64, "k", "menu");
  expectLine(run.menu, 8, 16, "x", "menu");
  expectLine(run.menu, 20, 16, "m", "menu");
  expectLine(run.menu, 20, 64, "j", "menu");
  // The page: double lines as single ones, single as they are.
  expectLine(run.pager, 2, 1, "l", "pager");
  expectLine(run.pager, 2, 2, "q", "pager");
  expectLine(run.pager, 2, 15, "k", "pager");
  expectLine(run.pager, 3, 1, "x", "pager");
  expectLine(run.pager, 4, 1, "m", "pager");
  expectLine(run.pager, 5, 4, "w", "pager");
  expectLine(run.pager, 7, 4, "v", "pager");
  expectLine(run.pager, 7, 7, "j", "pager");
  expectLine(run.pager, 8, 2, "a", "pager");  // ▒ the checker board
  // Letters and signs the set lacks are their closest ASCII.
  EXPECT_EQ(text(run.pager, 3, 2, 14), " Cafe uber / ");
  EXPECT_EQ(text(run.pager, 8, 5, 18), " < > ` o / end");
  EXPECT_TRUE(cellAt(run.pager, 8, 10).lineDrawing);  // ♦ the diamond
  EXPECT_EQ(text(run.pager, 1, 1, 13), " Cafe Locale ");
  // The print dialog's panel.
  expectLine(run.dialog, 6, 16, "l", "print dialog");
  expectLine(run.dialog, 8, 16, "x", "print dialog");
  expectLine(run.dialog, 20, 64, "j", "print dialog");
}

TEST(ViewerLocale, InLatin1TheLocalesOwnBytesGoOut) {
  if (!haveProgram("localedef")) GTEST_SKIP() << "localedef is missing (Debian package libc-bin)";
  // A locale of its own in a folder of its own (LOCPATH): nothing of the
  // system changes.
  TempDir locales;
  if (runProgram({"localedef", "-i", "en_US", "-f", "ISO-8859-1", locales.file("en_US.ISO-8859-1")}) != 0)
    GTEST_SKIP() << "localedef cannot make en_US.ISO-8859-1 (Debian package locales)";
  const LocaleRun run = runInLocale({"LOCPATH=" + locales.path(), "LANG=en_US.ISO-8859-1"});
  EXPECT_EQ(bytesFrom(run.sent, 0x80, 0x9F), 0u);
  for (const char* latin1 : {"Caf\xE9", "\xFC" "ber", "\xBD", "\xAB", "\xBB", "\xF7"})
    EXPECT_NE(run.sent.find(latin1), std::string::npos) << testing::PrintToString(std::string(latin1));
  // No UTF-8 at all: é would start with C3.
  EXPECT_EQ(bytesFrom(run.sent, 0xC3, 0xC3), 0u);
  // The frames are line graphics still: Latin-1 has none.
  expectLine(run.menu, 6, 16, "l", "menu");
  expectLine(run.pager, 2, 1, "l", "pager");
  expectLine(run.dialog, 6, 16, "l", "print dialog");
}

TEST(ViewerLocale, InUtf8TheGlyphsStayUtf8) {
  const LocaleRun run = runInLocale({"LANG=C.UTF-8"});
  EXPECT_NE(run.sent.find("\u2554\u2550\u2550"), std::string::npos);
  EXPECT_NE(run.sent.find("Caf\u00e9"), std::string::npos);
  EXPECT_EQ(run.sent.find('\x0e'), std::string::npos);  // no line-drawing set
  EXPECT_EQ(at(run.pager, 2, 1), "\u2554");
  EXPECT_FALSE(cellAt(run.pager, 2, 1).lineDrawing);
}

}  // namespace
}  // namespace selfdoc::e2e
