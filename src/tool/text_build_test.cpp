/*
 * Takes each text down two paths and demands the same result. The reference path imports the text
 * in one piece and writes it; the other feeds it to buildTextDocument with a chosen chunk size and
 * thread count. Both reduce what they get to one comparable record, so the expected bytes and
 * messages are computed and not written out. Two more groups of tests cover a stream that already
 * holds a document, and standard input that must be kept so that it can be read twice.
 */
#include "tool/text_build.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tool/document_writer.h"
#include "tool/options.h"
#include "tool/text_input.h"
#include "tool/tool_test_helpers.h"

namespace selfdoc {
namespace {

// What the build made before it streamed: the whole text imported
// (importText), then written (writeDocument). The streaming build must make
// the same bytes, or fail with the same message, whatever its chunks.
struct Outcome {
  // Empty when either error is set: whole() and fromBuild() then leave all but the messages at
  // their defaults, so failed runs are compared by message alone.
  std::string bytes;
  std::string importError;
  std::string documentError;
  bool readAsUtf8 = false;
  ImportCounts counts;
  std::size_t wideLines = 0;
  std::size_t widest = 0;
  int32_t widestPage = 0;
  int32_t widestLine = 0;
};

// same() relies on this text for every field but the content of `bytes`, so a field added to
// Outcome must be printed here too, or a difference in it goes unnoticed.
std::string describe(const Outcome& o) {
  std::ostringstream out;
  out << o.bytes.size() << " bytes, import error '" << o.importError << "', document error '" << o.documentError
      << "', " << (o.readAsUtf8 ? "UTF-8" : "CP437") << ", counts " << o.counts.replacedCharacters << "/"
      << o.counts.transliteratedCharacters << "/" << o.counts.removedSequences << "/" << o.counts.overstrikes
      << ", wide " << o.wideLines << " widest " << o.widest << " at " << o.widestPage << ":" << o.widestLine;
  return out.str();
}

// The description gives only the number of bytes; two documents of equal length that differ in one
// byte are told apart by the second comparison.
bool same(const Outcome& a, const Outcome& b) { return describe(a) == describe(b) && a.bytes == b.bytes; }

const std::string stub = fakeStub(333);

// buildTextDocument refuses a trailer whose lines per page differ from those of the import
// options, so the trailer is always derived from them.
DocumentTrailer trailerFor(const ImportOptions& options) {
  DocumentTrailer t = defaultTrailer();
  t.linesPerPage = static_cast<int16_t>(options.linesPerPage);
  return t;
}

Outcome whole(const std::string& text, const ImportOptions& options) {
  Outcome o;
  try {
    const ImportedText imported = importText(text, options);
    o.readAsUtf8 = imported.readAsUtf8;
    o.counts = imported;
    for (std::size_t p = 0; p < imported.pageCount(); ++p) {
      for (std::size_t k = 0; k < imported.lineCount(p); ++k) {
        const std::size_t width = imported.line(p, k).size();
        // A line of exactly widestVisibleLine characters does not count as wide.
        if (width <= widestVisibleLine) continue;
        ++o.wideLines;
        // Strictly greater, so the first of equally wide lines is the one reported. In the case
        // "wide lines", at two lines a page, two lines are 300 wide: the z line at 2:2 is kept,
        // not the y line at 3:1.
        if (width > o.widest) {
          o.widest = width;
          o.widestPage = static_cast<int32_t>(p + 1);
          o.widestLine = static_cast<int32_t>(k + 1);
        }
      }
    }
    const WrittenDocument written = writeDocument(stub, trailerFor(options), imported);
    if (written.ok()) {
      o.bytes = written.bytes();
    } else {
      // Drops the encoding, counts and widths gathered above, since fromBuild() gives none of them
      // for a failed build.
      o = Outcome();
      o.documentError = written.error;
    }
  } catch (const ToolError& e) {
    // importText throws what the streaming build returns in its result; turning the exception into
    // a message makes the two comparable.
    o = Outcome();
    o.importError = e.what();
  }
  return o;
}

Outcome fromBuild(const TextBuild& built, const StringSink& sink) {
  Outcome o;
  o.importError = built.importError;
  o.documentError = built.documentError;
  // The sink may already have received pages from before the error, so its bytes are left out.
  if (!built.ok()) return o;
  o.bytes = sink.bytes;
  o.readAsUtf8 = built.readAsUtf8;
  // Copies only the ImportCounts base of the TextBuild.
  o.counts = built;
  o.wideLines = built.wideLines;
  o.widest = built.widest;
  o.widestPage = built.widestPage;
  o.widestLine = built.widestLine;
  return o;
}

Outcome streamed(TextInput& input, const ImportOptions& options, std::size_t chunkBytes, unsigned threads) {
  TextBuildOptions build;
  build.import = options;
  build.chunkBytes = chunkBytes;
  build.threads = threads;
  StringSink sink;
  const TextBuild built = buildTextDocument(input, stub, trailerFor(options), build, sink);
  // Such a result carries no message and would turn into an empty Outcome, which says nothing of
  // the cause.
  EXPECT_FALSE(built.holdsDocument);
  return fromBuild(built, sink);
}

// With `sized` the build can check the size limit before it reads, and does not look for a
// document trailer at the end.
Outcome streamed(const std::string& text, const ImportOptions& options, std::size_t chunkBytes, unsigned threads,
                 bool sized) {
  const std::unique_ptr<TextInput> input = memoryTextInput(text, sized);
  return streamed(*input, options, chunkBytes, threads);
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

// A line that cannot be shortened by runs or pairs: `n` encoded bytes.
std::string incompressible(std::size_t n) {
  std::string line;
  // A length of 5 gives "ababa": no byte equals its neighbour and none is a blank.
  for (std::size_t k = 0; k < n; ++k) line += static_cast<char>('a' + k % 2);
  return line;
}

ImportOptions withLines(int linesPerPage) {
  ImportOptions o;
  o.linesPerPage = linesPerPage;
  o.sourceName = "text.txt";
  return o;
}

// Takes and returns the options by value, so that calls can be nested within the table of cases.
ImportOptions withEncoding(ImportOptions o, InputEncoding e) {
  o.encoding = e;
  return o;
}

ImportOptions wrapped(ImportOptions o, int columns) {
  o.wrapColumns = columns;
  return o;
}

struct Case {
  const char* name;
  // A std::string and not a char pointer, because the UTF-16 cases contain zero bytes; they are
  // built with their length of 8 given.
  std::string text;
  ImportOptions options;
};

std::vector<Case> cases() {
  // The blank at the end keeps the words apart when repeated: 40 times 58 bytes make one line of
  // 2320, so a reader with a target of 40 must read far past it to find a line end.
  const std::string words = "the quick brown fox jumps over the lazy dog and runs away ";
  // 400 lines of 14 bytes, 5600 in all, put in front of a fault so that small chunks are imported
  // and added to pages before it is met. A target of 40 bytes cuts after two lines, at 28, and
  // carries 12 over.
  const std::string manyLines = repeated("caf\xC3\xA9 au lait\n", 400);
  // In the case "an unmappable character, then not UTF-8" the first error must not win: after it
  // the build goes on checking for UTF-8, meets \x81 and starts again as code page 437, where the
  // earlier bytes are ordinary characters. Literals are split where a hex escape would swallow the
  // next letter, as in "\xBF" "again".
  return {
      {"empty", "", withLines(60)},
      {"one line without a line end", "just one line", withLines(60)},
      {"one line", "just one line\n", withLines(60)},
      {"blank lines and trailing blanks", "\n\n  a  \n\t\tb\t\n\n", withLines(2)},
      {"form feeds", "a\fb\n\fc\f\f\n\f", withLines(3)},
      {"a form feed alone", "\f", withLines(3)},
      {"form feeds alone", "\f\f\f", withLines(3)},
      {"a form feed with line ends", "x\f\n\ny\f\r\n\f\rz", withLines(3)},
      {"exactly full pages", repeated("line\n", 9), withLines(3)},
      {"exactly full pages and a form feed", repeated("line\n", 9) + "\f", withLines(3)},
      {"CR LF", "a\r\nb\r\n\r\nc\r\n", withLines(2)},
      {"lone CRs", "a\rb\r\rc\r", withLines(2)},
      {"mixed line ends", "a\r\n\rb\n\r\n\r\rc", withLines(2)},
      {"wide lines", "a\n" + std::string(110, 'w') + "\nb\n" + std::string(300, 'z') + "\n" + std::string(300, 'y'),
       withLines(2)},
      {"runs and pairs", repeated("  a  b        c" + std::string(600, ' ') + "d\n", 30), withLines(7)},
      {"wrapped", repeated(words, 40) + "\n" + repeated(words, 3) + "\n", wrapped(withLines(5), 20)},
      {"wrapped wider than the screen", repeated(words, 40) + "\n", wrapped(withLines(510), 200)},
      {"a word longer than the wrap", std::string(95, 'x') + " y\n", wrapped(withLines(4), 10)},
      {"UTF-8", manyLines, withLines(7)},
      {"a byte-order mark", "\xEF\xBB\xBFhello\n\xEF\xBB\xBF" "again\n", withLines(60)},
      {"read as code page 437", manyLines, withEncoding(withLines(7), InputEncoding::cp437)},
      {"invalid UTF-8 late", manyLines + "\xFF\n", withLines(7)},
      {"invalid UTF-8 late, named UTF-8", manyLines + "ok \xC3(\n", withEncoding(withLines(7), InputEncoding::utf8)},
      {"an unmappable character late", manyLines + "no \xE4\xB8\xAD here\n", withLines(7)},
      {"an unmappable character, then not UTF-8", "no \xE4\xB8\xAD here\n" + manyLines + "\x81\n", withLines(7)},
      {"a line too long late", manyLines + incompressible(256) + "\n", withLines(7)},
      {"a line too long wrapped", manyLines + incompressible(3000) + "\n", wrapped(withLines(7), 600)},
      {"UTF-16", std::string("\xFF\xFEh\0i\0\n\0", 8), withLines(60)},
      {"UTF-16 named code page 437", std::string("\xFF\xFEh\0i\0\n\0", 8),
       withEncoding(withLines(60), InputEncoding::cp437)},
      {"terminal formatting", repeated("\x1B[1mB\bBo\bol\bld\bd\x1B[0m _\bu_\bl \x1B]0;title\a!\n", 50), withLines(9)},
      {"transliteration", repeated("a\xE2\x80\x94" "b \xE2\x80\x9Cq\xE2\x80\x9D e\xCC\x81\n", 60), withLines(9)},
      {"a record too long", repeated(incompressible(250) + "\n", 600), withLines(300)},
      {"8190 pages", repeated("x\n", 8190), withLines(1)},
      {"8191 pages", repeated("x\n", 8191), withLines(1)},
      {"8191 pages with form feeds", repeated("x\f", 8191), withLines(60)},
  };
}

// Every case, cut into chunks of one line (size 1), a few lines and many,
// on one thread and on three.
TEST(TextBuild, MakesTheBytesOfTheWholeImport) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Outcome expected = whole(c.text, c.options);
    // The largest size exceeds every text here, so each is at most one chunk; the input has then
    // ended before workers would be started, and the thread count makes no difference. With
    // smaller chunks, three threads may finish them out of order, and the results must still be
    // taken in order.
    for (const std::size_t chunkBytes : {std::size_t{1}, std::size_t{40}, std::size_t{4096}, std::size_t{1} << 19}) {
      for (const unsigned threads : {1u, 3u}) {
        const Outcome got = streamed(c.text, c.options, chunkBytes, threads, true);
        EXPECT_TRUE(same(got, expected)) << "chunks of " << chunkBytes << ", " << threads << " threads:\n  "
                                         << describe(got) << "\nexpected\n  " << describe(expected);
      }
    }
  }
}

// A pseudo-random mix of everything the import treats specially.
std::string mixedText(uint32_t seed, std::size_t size) {
  // Neighbouring pieces combine further: "\r" before "\n" becomes a CR LF, which a chunk must not
  // be cut within.
  const std::vector<std::string> table = {
      "word", " ", "  ", "\t", "\n", "\r\n", "\r", "\f", "\f\n", "\x1B[31m", "X\bX", "_\bY", "\xC3\xA9",
      "\xE2\x94\x80", "\xE2\x80\x94", "e\xCC\x81", "\xE4\xB8\xAD", "\x01", std::string(120, 'w')};
  std::string text;
  while (text.size() < size) {
    // Unsigned arithmetic wraps at 32 bits, so a seed gives the same text on every platform. The
    // low bits of such a generator repeat quickly, hence the shift below: seed 1 becomes
    // 1103527590, its upper half is 16838, and modulo 19 that picks entry 4, a line feed.
    seed = seed * 1103515245u + 12345u;
    text += table[(seed >> 16) % table.size()];
  }
  return text;
}

TEST(TextBuild, MakesTheBytesOfTheWholeImportOfMixedText) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    ImportOptions options = withLines(static_cast<int>(seed * 13));
    // The table holds a character that code page 437 lacks; an import that stopped there would
    // leave only messages to compare, which the assertion below rules out.
    options.replaceUnmappable = true;
    if (seed == 2) options.wrapColumns = 50;
    if (seed == 3) options.removeControls = false;
    std::string text = mixedText(seed, 60000);
    // With small chunks, many pages have been made from the UTF-8 reading by now, and the second
    // reading must replace them all.
    if (seed == 1) text += "\xFE";  // not UTF-8, found at the very end
    SCOPED_TRACE(seed);
    const Outcome expected = whole(text, options);
    ASSERT_TRUE(expected.importError.empty()) << expected.importError;
    for (const std::size_t chunkBytes : {std::size_t{1}, std::size_t{300}, std::size_t{1} << 19}) {
      // Four threads allow 2 * 4 + 2 = 10 chunks in flight, but also at most about 10 times the
      // chunk size in bytes, so at size 1 a single long line can fill the allowance.
      const Outcome got = streamed(text, options, chunkBytes, 4, true);
      EXPECT_TRUE(same(got, expected)) << "chunks of " << chunkBytes << ":\n  " << describe(got) << "\nexpected\n  "
                                       << describe(expected);
    }
  }
}

// Calls the build directly, since streamed() expects that no document is found. The trailer is
// recognised from the last bytes once the input has been read to its end, and only when its size
// was not known.
TEST(TextBuild, AStreamThatHoldsADocumentIsNotImported) {
  DocumentContent content;
  content.trailer = trailerFor(withLines(60));
  content.pages = {{"page one"}};
  const WrittenDocument document = writeDocument(stub, content);
  ASSERT_TRUE(document.ok());
  const std::string bytes = document.bytes();
  for (const bool sized : {false, true}) {
    const std::unique_ptr<TextInput> input = memoryTextInput(bytes, sized);
    TextBuildOptions options;
    options.import = withLines(60);
    StringSink sink;
    const TextBuild built = buildTextDocument(*input, stub, trailerFor(options.import), options, sink);
    // A regular file is known to be a document before it is read at all.
    EXPECT_EQ(built.holdsDocument, !sized);
  }
}

// Standard input that proves not to be UTF-8 is read again from its spool,
// which moves from memory to a temporary file as it grows.
TEST(TextBuild, StandardInputIsReadAgainFromItsSpool) {
  TempDir dir;
  // A folder of its own for the spool, so that the count of names at the end shows what was left
  // behind.
  const ScopedEnv tmp("TMPDIR", dir.path());
  const std::string text = repeated("caf\xC3\xA9 \xE2\x94\x80 line\n", 3000) + "\xB0\xB1\xB2\n";
  const ImportOptions options = withLines(50);
  const Outcome expected = whole(text, options);
  // Without a failed guess of UTF-8 there would be no second reading to test.
  ASSERT_FALSE(expected.readAsUtf8);
  // The text is 3000 * 15 + 4 = 45004 bytes: the first two limits are outgrown, the third,
  // 1048576, holds it all.
  for (const std::size_t memory : {std::size_t{0}, std::size_t{1000}, std::size_t{1} << 20}) {
    std::istringstream in(text);
    TextInputOptions inputOptions;
    inputOptions.twice = true;
    inputOptions.spoolMemory = memory;
    const std::unique_ptr<TextInput> input = openTextInput("-", in, inputOptions);
    const Outcome got = streamed(*input, options, 4096, 3);
    EXPECT_TRUE(same(got, expected)) << memory << " bytes in memory:\n  " << describe(got);
  }
  // Unlinked at once: nothing is left in the folder.
  DIR* folder = ::opendir(dir.path().c_str());
  ASSERT_NE(folder, nullptr);
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(folder)) names.emplace_back(e->d_name);
  ::closedir(folder);
  EXPECT_EQ(names.size(), 2u);  // . and ..
}

TEST(TextBuild, ASpoolThatCannotBeMadeIsAClearError) {
  TempDir dir;
  const ScopedEnv tmp("TMPDIR", dir.file("missing"));
  // 5000 bytes against 100 of spool memory, so a temporary file is needed.
  std::istringstream in(repeated("text\n", 1000));
  TextInputOptions inputOptions;
  inputOptions.twice = true;
  inputOptions.spoolMemory = 100;
  // The expected message begins with this name, not with the "text.txt" that withLines() gives the
  // import.
  inputOptions.sourceName = "<stdin>";
  // Outside the try block: opening must succeed despite the missing folder, as the error is due
  // only when the build reads.
  const std::unique_ptr<TextInput> input = openTextInput("-", in, inputOptions);
  try {
    streamed(*input, withLines(60), 4096, 1);
    ADD_FAILURE() << "no error";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.exitCode(), exitCannotCreate);
    // Compared in full, including the system's own wording for a missing folder, so a change to
    // the message must be made here too.
    EXPECT_EQ(std::string(e.what()),
              "<stdin>: cannot keep a copy of the text, needed to read it again if it proves not to be UTF-8: "
              "cannot create a file in " +
                  dir.file("missing") +
                  ": No such file or directory (set TMPDIR to a folder with room, or name the encoding with "
                  "--encoding)");
  }
}

}  // namespace
}  // namespace selfdoc
