/*
 * Checks each layer of printing: byte conversion, page measuring, lp options, the command line,
 * and whole jobs run through a real child process. The first tests compare free functions and the
 * meter with tables of expected results. The PrintSpool tests call begin, add and submit in that
 * order, with tee or a small shell script as the spooler. The environment picks that program, so
 * each test sets SELFDOC_PRINT_COMMAND, PATH or both before it uses the spool, and then judges the
 * files left behind and reason().
 */
#include "services/print_spool_posix.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace selfdoc {
namespace {

// Starts from an empty string because appendPrinterText adds to what is already there.
std::string printerText(std::string_view bytes) {
  std::string out;
  appendPrinterText(out, bytes);
  return out;
}

// A script in the folder that stands for the spooler.
std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.file(name);
  // EXPECT, not ASSERT: the fatal macros return without a value and so do not compile in a
  // function that returns a string.
  EXPECT_TRUE(writeFile(path, "#!/bin/sh\n" + body));
  // The spooler is started without a shell, so the file must be executable for its #! line to take
  // effect.
  EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
  return path;
}

// Runs a whole job in one piece. A failing begin or add is reported here as a test failure, so the
// returned value is the result of submit alone.
bool submit(PrintSpool& spool, const std::string& job) {
  EXPECT_TRUE(spool.begin());
  EXPECT_TRUE(spool.add(reinterpret_cast<const uint8_t*>(job.data()), job.size()));
  return spool.submit();
}

TEST(PrinterText, GlyphsAsUtf8AndOnlyTheLineAndPageControlsKept) {
  struct Case {
    unsigned byte;
    const char* utf8;
  };
  const Case cases[] = {
      {'A', "A"},           {0xC9, "\u2554"},  {0xCD, "\u2550"}, {0xBA, "\u2551"}, {0xC4, "\u2500"},
      {0xDB, "\u2588"},     {0x82, "\u00E9"},  {0xF0, "\u2261"}, {0xFF, "\u00A0"}, {0xE1, "\u00DF"},
      {0x01, "\u263A"},     {0x09, "\u25CB"},  {0x1B, "\u2190"}, {0x08, "\u25D8"}, {0x0B, "\u2642"},
      {0x7F, "\u2302"},     {0x00, " "},       {'\r', "\r"},     {'\n', "\n"},     {'\f', "\f"},
  };
  for (const Case& c : cases) {
    // A string of length 1 rather than a C string, so that byte 00h is passed on as a byte and not
    // as an empty text.
    EXPECT_EQ(printerText(std::string(1, static_cast<char>(c.byte))), c.utf8) << "byte " << c.byte;
  }
  // No byte becomes a control the text printer acts on (backspace, tab,
  // escape, vertical tab) or UTF-8 it cannot read (F0h to FFh would end
  // the job there).
  std::string all;
  // The counter is wider than a byte, since an 8-bit one would wrap to 0 and never reach 256.
  for (unsigned b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Unsigned, because the bytes of a multi-byte sequence (80h and up) would be negative as signed
  // characters and pass for controls below 20h.
  for (unsigned char u : printerText(all)) {
    EXPECT_FALSE(u < 0x20 && u != '\r' && u != '\n' && u != '\f') << "control " << unsigned{u};
    EXPECT_LT(u, 0xF0) << "no four-byte sequences";
  }
}

TEST(ShapeMeter, TheTallestPageAndTheWidestLine) {
  struct Case {
    std::string job;
    int32_t pageLines, lineWidth;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"ab\r\ncde\r\n\f", 2, 3},
      {"one\r\n\fa\r\nb\r\nc\r\n\f", 3, 3},
      {"x\r\n\fno form feed yet", 1, 16},    // a run ended with Esc
      {"abcdef\rxy\r\n\f", 1, 6},           // CR goes back to the start of the line
      {"\xC9\xCD\xBB\r\n\f", 1, 3},         // a character per byte, whatever its glyph
      {"\r\n\r\n\r\n\f", 3, 0},
  };
  for (const Case& c : cases) {
    ShapeMeter meter;
    // The cut falls inside lines on purpose: "ab\r\ncde\r\n\f" has 10 bytes and splits into
    // "ab\r\nc" and "de\r\n\f", so a width of 3 comes out only if the column count survives
    // between calls.
    meter.add(c.job.substr(0, c.job.size() / 2));
    meter.add(c.job.substr(c.job.size() / 2));  // in any pieces
    EXPECT_EQ(meter.shape().pageLines, c.pageLines) << c.job;
    EXPECT_EQ(meter.shape().lineWidth, c.lineWidth) << c.job;
  }
}

TEST(LpOptions, TheFormatAlwaysAndTheSpacingWhereAPageWouldNotFitOneSheet) {
  const std::string format = "document-format=text/plain;charset=utf-8";
  struct Case {
    PrintedShape shape;
    std::vector<std::string> options;
  };
  // The expected values follow from half a unit to spare, rounded up to hundredths. For 66 lines,
  // 67 rows and a half over 10 inches give 6.75; for 78 columns, 78.5 over 559/72 inches is
  // 10.111, which becomes 10.12.
  const Case cases[] = {
      {{59, 77}, {"-o", format}},                               // 60 rows and 77 columns fit at 6 lpi, 10 cpi
      {{60, 40}, {"-o", format, "-o", "lpi=6.15"}},             // 61 rows over 10 inches, half a row spare
      {{66, 80}, {"-o", format, "-o", "lpi=6.75", "-o", "cpi=10.37"}},
      {{10, 78}, {"-o", format, "-o", "cpi=10.12"}},
      {{510, 132}, {"-o", format, "-o", "lpi=51.15", "-o", "cpi=17.07"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lpOptions(c.shape), c.options) << c.shape.pageLines << " x " << c.shape.lineWidth;
  }
  // What the text printer makes of them: rows = inches x lpi and columns =
  // inches x cpi, each rounded down, on Letter (10 x 8 inches of text) and A4
  // (10.69 x 7.76 inches).
  for (int32_t lines = 60; lines <= 510; ++lines) {
    // A width of 20 needs no cpi, so the fourth word is the lpi option, and substr(4) drops its
    // "lpi=".
    const std::vector<std::string> o = lpOptions({lines, 20});
    const double lpi = std::stod(o.at(3).substr(4));
    // One row more than the lines must fit: 66 lines at 6.75 give 67.5 rows, rounded down to 67.
    EXPECT_GE(static_cast<int>(10.0 * lpi), lines + 1) << lines;
  }
  for (int32_t width = 78; width <= 400; ++width) {
    const std::vector<std::string> o = lpOptions({10, width});
    const double cpi = std::stod(o.at(3).substr(4));
    EXPECT_GE(static_cast<int>(559.0 / 72.0 * cpi), width) << width;
    // An upper bound as well, so that print is not shrunk without need: 80 columns at 10.37 give
    // 80.51, under the limit of 81.5.
    EXPECT_LT(559.0 / 72.0 * cpi, width + 1.5) << width << ": no smaller than it needs to be";
  }
}

TEST(SpoolerCommand, LpGetsTheOptionsBeforeTheUsersOwnWords) {
  const std::vector<std::string> fits = {"-o", "document-format=text/plain;charset=utf-8"};
  struct Case {
    const char* configured;
    std::vector<std::string> words;
  };
  // The program is recognised by its file name, so /usr/bin/lp gets the options too, while lpr,
  // which merely begins with those letters, does not.
  const Case cases[] = {
      {"", {"lp", "-o", fits[1]}},
      {"  lp\t-d office ", {"lp", "-o", fits[1], "-d", "office"}},
      {"/usr/bin/lp -o lpi=8", {"/usr/bin/lp", "-o", fits[1], "-o", "lpi=8"}},
      {"tee /tmp/printed", {"tee", "/tmp/printed"}},
      {"lpr -P office", {"lpr", "-P", "office"}},
  };
  for (const Case& c : cases) {
    ScopedEnv command("SELFDOC_PRINT_COMMAND", c.configured);
    EXPECT_EQ(spoolerCommand({10, 10}), c.words) << c.configured;
  }
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "");
  // Seven words: lp itself and three pairs of "-o" and a value.
  EXPECT_EQ(spoolerCommand({66, 80}).size(), 7u) << "lpi and cpi too";
}

TEST(PrintSpool, TheSpoolerGetsTheJobAsItsInputWhenItIsSubmitted) {
  TempDir dir;
  const std::string out = dir.file("printed");
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "tee " + out);
  PrintSpool spool;
  ASSERT_TRUE(spool.begin());
  const std::string line = "caf\x82 \xC9\xCD\xBB\r\n";
  ASSERT_TRUE(spool.add(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
  // tee creates its file as soon as it runs, so a missing file proves that add has started
  // nothing.
  EXPECT_FALSE(fileExists(out)) << "nothing is sent while the engine prints";
  ASSERT_TRUE(spool.add(reinterpret_cast<const uint8_t*>("\f"), 1));
  EXPECT_TRUE(spool.submit()) << spool.reason();
  EXPECT_EQ(readFile(out), "caf\u00E9 \u2554\u2550\u2557\r\n\f");
  EXPECT_EQ(spool.reason(), "");
}

TEST(PrintSpool, AJobCountsAsPrintedOnlyWhenAllOfItWasReadAndTheSpoolerSaidSo) {
  TempDir dir;
  // Each x is one byte in UTF-8 too, so the job the spooler sees is 211 bytes, the total named in
  // the reasons.
  const std::string job(211, 'x');
  struct Case {
    const char* name;
    std::string body;
    bool printed;
    std::string reason;
  };
  // The cases also fix which reason wins. "refuses" reads nothing, yet its own first line is
  // reported rather than the short read, and "killed" reports the signal although it asked for 10
  // bytes only. In "accented" the UTF-8 message comes back as code page 437: the square becomes
  // FEh, the four-byte character a question mark, the tab a blank, and the line end is dropped.
  const Case cases[] = {
      {"reads-all", "cat >/dev/null\n", true, ""},
      {"short-read", "dd bs=100 count=1 of=/dev/null 2>/dev/null\n", false,
       "short-read read only 100 of 211 bytes of the job"},
      {"reads-nothing", "exit 0\n", false, "reads-nothing read only 0 of 211 bytes of the job"},
      {"refuses", "echo 'lp: Error - No default destination.' >&2\necho second line >&2\nexit 1\n", false,
       "lp: Error - No default destination."},
      {"reads-then-fails", "cat >/dev/null\nexit 3\n", false, "reads-then-fails ended with exit status 3"},
      {"killed", "head -c 10 >/dev/null\nkill -KILL $$\n", false, "killed was ended by signal 9"},
      {"accented", "printf 'caf\\303\\251 \\342\\226\\240\\360\\237\\230\\200\\tend\\r\\n' >&2\nexit 1\n", false,
       "caf\x82 \xFE" "? end"},
  };
  for (const Case& c : cases) {
    // The script carries the name of its case, which is why the expected reasons begin with that
    // name.
    ScopedEnv command("SELFDOC_PRINT_COMMAND", script(dir, c.name, c.body));
    PrintSpool spool;
    EXPECT_EQ(submit(spool, job), c.printed) << c.name;
    EXPECT_EQ(spool.reason(), c.reason) << c.name;
  }
}

TEST(PrintSpool, AMissingSpoolerIsNamed) {
  TempDir dir;
  {
    ScopedEnv command("SELFDOC_PRINT_COMMAND", "");
    // An empty command means lp, and this PATH hides any lp installed on the host.
    ScopedEnv path("PATH", dir.path());  // no lp on it
    PrintSpool spool;
    EXPECT_FALSE(submit(spool, "text\r\n\f"));
    EXPECT_EQ(spool.reason(), "no print spooler (lp) found");
  }
  ScopedEnv command("SELFDOC_PRINT_COMMAND", dir.file("no-such-spooler") + " -x");
  PrintSpool spool;
  EXPECT_FALSE(submit(spool, "text\r\n\f"));
  // Only the last part of the path is named, without the folder or the -x argument.
  EXPECT_EQ(spool.reason(), "no print spooler (no-such-spooler) found");
}

TEST(PrintSpool, AJobPastTheLargestIsRefusedAndKeepsWhatItHad) {
  TempDir dir;
  const std::string out = dir.file("printed");
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "tee " + out);
  // 3 << 20 is 3,145,728 bytes, filled exactly by three pieces of 1,048,576. Reaching the limit is
  // allowed; the single byte after it is refused.
  PrintSpool spool(3 << 20);
  ASSERT_TRUE(spool.begin());
  const std::string line(1 << 20, 'x');
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(spool.add(bytes, line.size())) << i;
  EXPECT_FALSE(spool.add(bytes, 1));
  EXPECT_EQ(spool.reason(), "the print job would be larger than 3 MB");
  // A refused add does not end the job: what was accepted before can still be submitted, and the
  // size below shows that the refused byte is not in it.
  EXPECT_TRUE(spool.submit()) << spool.reason();
  EXPECT_EQ(readFile(out).size(), 3u << 20);
}

TEST(PrintSpool, AnEmptyJobIsNotSent) {
  TempDir dir;
  const std::string ran = dir.file("ran");
  // The script leaves a mark when it is started, so the missing file shows that it was not run at
  // all, not merely that it got no input.
  ScopedEnv command("SELFDOC_PRINT_COMMAND", script(dir, "spooler", "touch " + ran + "\n"));
  PrintSpool spool;
  ASSERT_TRUE(spool.begin());
  EXPECT_TRUE(spool.submit());
  EXPECT_FALSE(fileExists(ran));
}

TEST(PrintSpool, LpIsToldTheFormatAndTheSpacingAndGetsTheText) {
  TempDir dir;
  // An lp of our own on the PATH, noting its arguments and its input.
  script(dir, "lp", "echo \"$@\" > " + dir.file("arguments") + "\ncat > " + dir.file("input") + "\n");
  // The folder comes first so that its lp is found before the system's; the other two stay because
  // the script itself needs cat.
  ScopedEnv path("PATH", dir.path() + ":/usr/bin:/bin");
  ScopedEnv command("SELFDOC_PRINT_COMMAND", "lp -d office");
  std::string job;
  for (int k = 1; k <= 66; ++k) job += "P1 line " + std::to_string(k) + "\r\n";
  job += "\f";
  PrintSpool spool;
  EXPECT_TRUE(submit(spool, job)) << spool.reason();
  EXPECT_EQ(readFile(dir.file("arguments")), "-o document-format=text/plain;charset=utf-8 -o lpi=6.75 -d office\n");
  // Printable ASCII, CR, LF and form feed come through the conversion unchanged, so the input must
  // equal the job byte for byte.
  EXPECT_EQ(readFile(dir.file("input")), job);
}

}  // namespace
}  // namespace selfdoc
