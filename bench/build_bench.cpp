// Throughput of `selfdoc build`'s text path, in MB of input a second, on 40
// MB of manual-like UTF-8 text in memory (prose filled to 72 columns with
// accented words, indented examples with tabs, box-drawn tables): the
// streaming build on 1 to 8 threads and by chunk size, against importing the
// whole text and then writing it (importText + writeDocument, what the
// build did before it streamed). The document's bytes go to a sink that
// only counts them, so that the disk is not measured.
#include <benchmark/benchmark.h>

#include <string>

#include "tool/document_writer.h"
#include "tool/file_io.h"
#include "tool/text_build.h"
#include "tool/text_input.h"

namespace selfdoc {
namespace {

std::string manualText(std::size_t bytes) {
  static const char* const words[] = {"the",    "of",      "and",     "document", "page",  "viewer", "screen",
                                      "line",   "text",    "print",   "menu",     "search", "key",   "file",
                                      "memory", "program", "option",  "colour",   "margin", "title", "window",
                                      "index",  "record",  "encoding", "caf\xC3\xA9", "na\xC3\xAFve", "\xC3\xBC" "ber"};
  uint32_t seed = 20240601;
  auto pick = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string text;
  text.reserve(bytes + 4096);
  while (text.size() < bytes) {
    const uint32_t kind = pick(10);
    if (kind == 0) {
      text += "\tcall(" + std::to_string(pick(1000)) + ");\t\t# " + words[pick(27)] + "\n\n";
    } else if (kind == 1) {
      text += "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90\n\xE2\x94\x82 " + std::to_string(pick(100000)) +
              " \xE2\x94\x82\n\n";
    } else {
      std::string line;
      for (uint32_t k = 30 + pick(90); k > 0; --k) {
        const std::string word = words[pick(27)];
        if (line.size() + word.size() + 1 > 72) {
          text += line + "\n";
          line.clear();
        }
        line += line.empty() ? word : " " + word;
      }
      text += line + ".\n\n";
    }
  }
  return text;
}

const std::string& text() {
  static const std::string instance = manualText(std::size_t{40} << 20);
  return instance;
}

constexpr int linesPerPage = 200;
const std::string stub(300000, 'S');

struct CountingSink : ByteSink {
  uint64_t bytes = 0;
  bool write(std::string_view more) override {
    bytes += more.size();
    return true;
  }
  bool restart() override {
    bytes = 0;
    return true;
  }
};

DocumentTrailer trailer() {
  DocumentTrailer t = defaultTrailer();
  t.linesPerPage = linesPerPage;
  return t;
}

// Arguments: threads, chunk size in KiB.
void BM_StreamingBuild(benchmark::State& state) {
  TextBuildOptions options;
  options.import.linesPerPage = linesPerPage;
  options.threads = static_cast<unsigned>(state.range(0));
  options.chunkBytes = static_cast<std::size_t>(state.range(1)) << 10;
  uint64_t written = 0;
  for (auto _ : state) {
    const std::unique_ptr<TextInput> input = memoryTextInput(text(), true);
    CountingSink sink;
    const TextBuild built = buildTextDocument(*input, stub, trailer(), options, sink);
    if (!built.ok()) state.SkipWithError(built.importError.c_str());
    written = sink.bytes;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
  state.counters["document_MB"] = static_cast<double>(written) / 1e6;
}
BENCHMARK(BM_StreamingBuild)
    ->ArgsProduct({{1, 2, 4, 8}, {256}})
    ->Args({8, 64})
    ->Args({8, 1024})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WholeImportThenWrite(benchmark::State& state) {
  ImportOptions options;
  options.linesPerPage = linesPerPage;
  for (auto _ : state) {
    const ImportedText imported = importText(text(), options);
    const WrittenDocument written = writeDocument(stub, trailer(), imported);
    benchmark::DoNotOptimize(written.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_WholeImportThenWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace selfdoc

BENCHMARK_MAIN();
