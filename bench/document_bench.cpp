// Throughput of the line decoder and of the search's scan of a line (each
// beside the byte-at-a-time code it replaced, on the same lines), of the
// encoder, and of page loads through the window on a document of the
// largest size (8190 pages of 60 lines) in a temporary file: one-page moves
// (one load each), random moves (two), and the search's walk over the whole
// document, two pages at a time, for a text that is nowhere.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "../fuzz/byte_at_a_time.h"
#include "app/search.h"
#include "document/document_file.h"
#include "document/format.h"
#include "document/line_numbers.h"
#include "document/line_window.h"
#include "services/services_posix.h"
#include "support/document_fixture.h"
#include "support/temp_dir.h"

namespace selfdoc {
namespace {

// Manual-like text: prose, indented lists, the odd accented letter.
std::vector<std::string> textLines(std::size_t count) {
  static const char* const words[] = {"the", "document", "viewer", "page", "printer", "resident",
                                      "memory", "a", "of", "to", "and", "is", "caf\x82", "DOS",
                                      "program", "line", "screen", "key", "F1", "(see", "below)"};
  std::mt19937 rng(42);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line(rng() % 4 == 0 ? 4 * (1 + rng() % 3) : 0, ' ');
    const std::size_t width = 40 + rng() % 36;
    while (line.size() < width) {
      line += words[rng() % (sizeof words / sizeof *words)];
      line += rng() % 9 == 0 ? ".  " : " ";
    }
    lines.push_back(line);
  }
  return lines;
}

// Tables and rules: long runs of frame characters and blanks.
std::vector<std::string> runLines(std::size_t count) {
  std::mt19937 rng(43);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    switch (i % 4) {
      case 0: lines.push_back("\xC9" + std::string(76, '\xCD') + "\xBB"); break;
      case 1:
        lines.push_back("\xBA" + std::string(20 + rng() % 10, ' ') + "Total" + std::string(40, ' ') + "\xBA");
        break;
      case 2: lines.push_back(std::string(108, '=')); break;
      default: lines.push_back(std::string(30, ' ') + std::string(30, '-') + std::string(18, ' ') + "x"); break;
    }
  }
  return lines;
}

std::vector<std::string> encodeAll(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) out.push_back(encodeLine(line));
  return out;
}

int64_t totalSize(const std::vector<std::string>& v) {
  int64_t n = 0;
  for (const std::string& s : v) n += static_cast<int64_t>(s.size());
  return n;
}

using Decoder = void (*)(const uint8_t*, std::size_t, std::string&);

void decodeBench(benchmark::State& state, const std::vector<std::string>& lines, Decoder decoder) {
  const std::vector<std::string> encoded = encodeAll(lines);
  std::string out;
  for (auto _ : state) {
    for (const std::string& e : encoded) {
      decoder(reinterpret_cast<const uint8_t*>(e.data()), e.size(), out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * totalSize(encoded));
  state.counters["decoded_chars/s"] =
      benchmark::Counter(static_cast<double>(totalSize(lines)), benchmark::Counter::kIsIterationInvariantRate);
}

void encodeBench(benchmark::State& state, const std::vector<std::string>& lines) {
  for (auto _ : state) {
    for (const std::string& line : lines) {
      std::string e = encodeLine(line);
      benchmark::DoNotOptimize(e.data());
    }
  }
  // Bytes of text taken in, the figure to hold against a compressor's.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * totalSize(lines));
  state.counters["ratio"] = static_cast<double>(totalSize(encodeAll(lines))) / static_cast<double>(totalSize(lines));
}

void BM_DecodeText(benchmark::State& state) { decodeBench(state, textLines(2000), decodeLineInto); }
void BM_DecodeRuns(benchmark::State& state) { decodeBench(state, runLines(2000), decodeLineInto); }
void BM_DecodeTextByteAtATime(benchmark::State& state) {
  decodeBench(state, textLines(2000), fuzz::byteDecodeLineInto);
}
void BM_DecodeRunsByteAtATime(benchmark::State& state) {
  decodeBench(state, runLines(2000), fuzz::byteDecodeLineInto);
}
void BM_EncodeText(benchmark::State& state) { encodeBench(state, textLines(2000)); }
void BM_EncodeRuns(benchmark::State& state) { encodeBench(state, runLines(2000)); }
BENCHMARK(BM_DecodeText);
BENCHMARK(BM_DecodeRuns);
BENCHMARK(BM_DecodeTextByteAtATime);
BENCHMARK(BM_DecodeRunsByteAtATime);
BENCHMARK(BM_EncodeText);
BENCHMARK(BM_EncodeRuns);

constexpr int benchPages = 8190;
constexpr int16_t benchLines = 60;

// The largest document, written once for all window benchmarks.
struct OpenDocument {
  TempDir dir;
  PosixDosServices dos{"", ""};
  DocumentFile file;
  bool ok = false;

  OpenDocument() {
    const std::vector<std::string> text = textLines(5000);
    std::vector<PageLines> pages(benchPages);
    std::size_t next = 0;
    for (PageLines& page : pages) {
      for (int k = 0; k < benchLines; ++k) page.push_back(text[next++ % text.size()]);
    }
    file.documentFileName = dir.file("large.exe");
    ok = writeFile(file.documentFileName, buildDocumentImage("", fixtureTrailer(benchLines), pages).bytes) &&
         readDocumentTrailer(file, dos) && readPageIndex(file, dos);
  }
};

OpenDocument& largeDocument() {
  static OpenDocument document;
  return document;
}

// The large document, or null with the benchmark marked as failed.
OpenDocument* largeDocumentOrSkip(benchmark::State& state) {
  OpenDocument& d = largeDocument();
  if (d.ok) return &d;
  state.SkipWithError("could not write the document");
  return nullptr;
}

void BM_RefillOnePageMoves(benchmark::State& state) {
  OpenDocument* document = largeDocumentOrSkip(state);
  if (document == nullptr) return;
  OpenDocument& d = *document;
  LineWindow window;
  allocateWindow(window, benchLines);
  int16_t n = 1;
  for (auto _ : state) {
    refillWindow(window, d.file, d.dos, n);
    n = static_cast<int16_t>(n == benchPages ? 1 : n + 1);
  }
  state.counters["pages_loaded/s"] =
      benchmark::Counter(static_cast<double>(window.pagesLoaded), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RefillOnePageMoves);

void BM_RefillRandomMoves(benchmark::State& state) {
  OpenDocument* document = largeDocumentOrSkip(state);
  if (document == nullptr) return;
  OpenDocument& d = *document;
  LineWindow window;
  allocateWindow(window, benchLines);
  std::mt19937 rng(5);
  for (auto _ : state) {
    refillWindow(window, d.file, d.dos, static_cast<int16_t>(1 + rng() % benchPages));
  }
  state.counters["pages_loaded/s"] =
      benchmark::Counter(static_cast<double>(window.pagesLoaded), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RefillRandomMoves);

void BM_LoadPage(benchmark::State& state) {
  OpenDocument* document = largeDocumentOrSkip(state);
  if (document == nullptr) return;
  OpenDocument& d = *document;
  LineWindow window;
  allocateWindow(window, benchLines);
  std::mt19937 rng(6);
  for (auto _ : state) loadPage(window, d.file, d.dos, static_cast<int16_t>(1 + rng() % benchPages), 0);
}
BENCHMARK(BM_LoadPage);

// The search's text that no line holds, as the prompt keeps it.
const std::string absentKey = normalizedSearchText("qxzjw vkq");

using Find = int32_t (*)(std::string_view, std::string_view);

// One scan of every line of a window of two pages, as the search makes it.
void findBench(benchmark::State& state, Find find) {
  OpenDocument* document = largeDocumentOrSkip(state);
  if (document == nullptr) return;
  OpenDocument& d = *document;
  LineWindow window;
  allocateWindow(window, benchLines);
  refillWindow(window, d.file, d.dos, 100);
  int64_t bytes = 0;
  for (int32_t e = 0; e < windowSlotCount(benchLines); ++e) bytes += static_cast<int64_t>(windowSlot(window, e).size());
  for (auto _ : state) {
    int32_t found = 0;
    for (int32_t e = 0; e < windowSlotCount(benchLines); ++e) found += find(windowSlot(window, e), absentKey);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
void BM_FindInWindow(benchmark::State& state) { findBench(state, findUpperCase); }
void BM_FindInWindowByteAtATime(benchmark::State& state) { findBench(state, fuzz::byteFindUpperCase); }
BENCHMARK(BM_FindInWindow);
BENCHMARK(BM_FindInWindowByteAtATime);

// The search's walk with no match over the whole document: the window
// moved two pages at a time (each page read and decoded once) and every
// line scanned; bytes are the decoded text. The viewer's own walk adds the
// key polls and the screen (bench/viewer_vs_less measures it whole).
void BM_SearchWalkNoMatch(benchmark::State& state) {
  OpenDocument* document = largeDocumentOrSkip(state);
  if (document == nullptr) return;
  OpenDocument& d = *document;
  LineWindow window;
  allocateWindow(window, benchLines);
  int64_t bytes = 0;
  for (auto _ : state) {
    int32_t found = 0;
    bytes = 0;
    for (int32_t page = 1; page < benchPages; page += 2) {
      refillWindow(window, d.file, d.dos, static_cast<int16_t>(page));
      for (int32_t e = 1; e <= 2 * benchLines + 1; ++e) {
        const std::string& line = windowSlot(window, e);
        bytes += static_cast<int64_t>(line.size());
        found += findUpperCase(line, absentKey);
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["pages"] = benchPages;
}
BENCHMARK(BM_SearchWalkNoMatch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace selfdoc

BENCHMARK_MAIN();
