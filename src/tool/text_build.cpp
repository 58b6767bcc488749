#include "tool/text_build.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tool/cp437_encoding.h"
#include "tool/document_check.h"
#include "tool/input_limits.h"
#include "tool/options.h"
#include "tool/page_writer.h"
#include "tool/text_input.h"

namespace selfdoc {

namespace {

constexpr unsigned maxThreads = 8;

// Cuts the input into chunks of whole lines, and shows every byte to the
// limits once, in order, also when the input is read a second time.
class ChunkReader {
 public:
  ChunkReader(TextInput& input, TextInputLimits& limits, std::size_t target)
      : input_(input), limits_(limits), target_(std::max<std::size_t>(target, 1)) {}

  // The next chunk: whole lines, the last one ending in its line end unless
  // the input ends without one. False at the end of the input.
  bool next(InputBytes& chunk) {
    chunk.clear();
    chunk.append(carry_.view());
    carry_.clear();
    std::size_t searched = 0;  // no place to cut before this
    for (;;) {
      while (!ended_ && chunk.size() < target_) readInto(chunk, target_ - chunk.size());
      if (ended_) return chunk.size() > 0;
      const std::size_t cut = lastCut(chunk.view(), searched);
      if (cut != std::string_view::npos) {
        carry_.append(chunk.view().substr(cut));
        chunk.shrink(cut);
        return true;
      }
      // A line longer than a chunk: read on until it ends (the limits stop
      // one that does not).
      searched = chunk.size() - 1;
      readInto(chunk, target_);
    }
  }

  bool ended() const { return ended_ && carry_.size() == 0; }

  void rewind() {
    input_.rewind();
    offset_ = 0;
    ended_ = false;
    carry_.clear();
  }

  // The first and the last bytes of the input (the last ones once it has
  // ended), up to a trailer's size.
  std::string_view head() const { return head_; }
  std::string_view tail() const {
    return std::string_view(tail_).substr(tail_.size() > trailerSize ? tail_.size() - trailerSize : 0);
  }

 private:
  // Where a chunk may end: after its last LF, else after its last CR that is
  // not followed by a LF; never between a CR and a LF. Only from `from` on.
  static std::size_t lastCut(std::string_view bytes, std::size_t from) {
    std::string_view rest = bytes.substr(from);
    const std::size_t lf = rest.rfind('\n');
    if (lf != std::string_view::npos) return from + lf + 1;
    // Without a LF in `rest`, a CR inside it is followed by something else.
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);  // what follows is not known yet
    const std::size_t cr = rest.rfind('\r');
    return cr == std::string_view::npos ? cr : from + cr + 1;
  }

  void readInto(InputBytes& chunk, std::size_t want) {
    chunk.reserveMore(want);
    const std::size_t got = input_.read(chunk.writableEnd(), want);
    if (got == 0) {
      ended_ = true;
      if (!finished_) limits_.finish();
      finished_ = true;
      return;
    }
    const std::string_view bytes(chunk.writableEnd(), got);
    const uint64_t end = offset_ + got;
    if (end > seen_) {
      const std::string_view fresh = bytes.substr(static_cast<std::size_t>(std::max(seen_, offset_) - offset_));
      limits_.check(fresh);
      if (head_.size() < trailerSize) head_.append(fresh.substr(0, trailerSize - head_.size()));
      tail_.append(fresh.substr(fresh.size() > trailerSize ? fresh.size() - trailerSize : 0));
      if (tail_.size() > 2 * trailerSize) tail_.erase(0, tail_.size() - trailerSize);
      seen_ = end;
    }
    offset_ = end;
    chunk.grow(got);
  }

  TextInput& input_;
  TextInputLimits& limits_;
  std::size_t target_;
  InputBytes carry_;       // read, and part of the next chunk
  uint64_t offset_ = 0;    // where the next read starts in the input
  uint64_t seen_ = 0;      // the limits have seen the input up to here
  bool ended_ = false;
  bool finished_ = false;  // the limits know the input's end
  std::string head_;
  std::string tail_;
};

struct Chunk {
  InputBytes bytes;
  bool startsText = false;
  bool utf8 = false;
  bool guessing = false;
  bool validateOnly = false;  // only whether it is UTF-8: the text failed before it
  bool invalidUtf8 = false;
  ImportedChunk imported;
  bool done = false;
};

void work(Chunk& chunk, const ImportOptions& options) {
  if (chunk.validateOnly) {
    chunk.invalidUtf8 = firstInvalidUtf8(chunk.bytes.view()) != std::string_view::npos;
  } else {
    importChunk(chunk.bytes.view(), chunk.startsText, chunk.utf8, chunk.guessing, options, chunk.imported);
  }
}

// Threads that import chunks, in any order; the caller takes the results
// in its own. Until started, a chunk is imported at once by the caller.
class ChunkWorkers {
 public:
  explicit ChunkWorkers(const ImportOptions& options) : options_(options) {}
  ~ChunkWorkers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  ChunkWorkers(const ChunkWorkers&) = delete;
  ChunkWorkers& operator=(const ChunkWorkers&) = delete;

  void start(unsigned count) {
    while (threads_.size() < count) threads_.emplace_back([this]() { serve(); });
  }
  bool started() const { return !threads_.empty(); }

  void submit(Chunk& chunk) {
    chunk.done = false;
    if (threads_.empty()) {
      work(chunk, options_);
      chunk.done = true;
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(&chunk);
    }
    wake_.notify_one();
  }

  void wait(Chunk& chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&chunk]() { return chunk.done; });
  }

 private:
  void serve() {
    for (;;) {
      Chunk* chunk = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this]() { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        chunk = queue_.front();
        queue_.pop_front();
      }
      work(*chunk, options_);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        chunk->done = true;
      }
      finished_.notify_all();
    }
  }

  const ImportOptions& options_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Chunk*> queue_;
  bool stopping_ = false;
};

class StreamingBuild {
 public:
  StreamingBuild(TextInput& input, TextInputLimits& limits, std::string_view stub, const DocumentTrailer& trailer,
                 const TextBuildOptions& options, ByteSink& sink)
      : input_(input),
        options_(options),
        reader_(input, limits, options.chunkBytes),
        writer_(sink, stub, trailer),
        workers_(options.import) {
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    threads_ = options.threads > 0 ? options.threads : std::min(maxThreads, hardware);
    // Enough chunks that the threads never wait for this one, which reads
    // and writes, and no more.
    maxInFlight_ = 2 * static_cast<std::size_t>(threads_) + 2;
    maxInFlightBytes_ = maxInFlight_ * std::max<std::size_t>(options.chunkBytes, 1);
  }

  TextBuild run() {
    const InputEncoding encoding = options_.import.encoding;
    bool utf8 = encoding != InputEncoding::cp437;
    if (utf8 && !pass(true, encoding == InputEncoding::automatic, false)) {
      // Not UTF-8 after all: the whole text again, as code page 437.
      utf8 = false;
      reader_.rewind();
      // A UTF-16 text is refused once the input's end is seen too.
      importError_ = utf16Error(reader_.head(), options_.import);
      pass(false, false, !importError_.empty());
    } else if (!utf8) {
      pass(false, false, false);
    }

    TextBuild result;
    result.readAsUtf8 = utf8;
    if (input_.knownSize() < 0 && endsInDocumentTrailer(reader_.tail())) {
      result.holdsDocument = true;
      return result;
    }
    if (!importError_.empty()) {
      result.importError = importError_;
      return result;
    }
    static_cast<ImportCounts&>(result) = counts_;
    const PageWriter::Outcome written = writer_.finish();
    result.pageCount = writer_.pageCount();
    result.wideLines = writer_.wideLines();
    result.widest = writer_.widest();
    result.widestPage = writer_.widestPage();
    result.widestLine = writer_.widestLine();
    if (written.tooManyPages) {
      result.importError = tooManyPagesError(options_.import, static_cast<std::size_t>(writer_.pageCount()),
                                             writer_.lineCount(), writer_.formFeeds());
    } else {
      result.documentError = written.error;
    }
    return result;
  }

 private:
  // Reads the text to its end, importing it (unless `drain`: the outcome is
  // known, and only the input's end is wanted). False when a guess of UTF-8
  // proves wrong.
  bool pass(bool utf8, bool guessing, bool drain) {
    writer_.start();
    counts_ = ImportCounts();
    if (!drain) importError_.clear();
    bool failed = drain;
    std::size_t firstLine = 1;
    bool first = true;
    std::deque<Chunk*> inFlight;
    std::size_t inFlightBytes = 0;
    for (;;) {
      while (!reader_.ended() && inFlight.size() < maxInFlight_ && inFlightBytes < maxInFlightBytes_) {
        Chunk* chunk = takeChunk();
        if (!reader_.next(chunk->bytes)) {
          giveBack(chunk);
          break;
        }
        chunk->startsText = first;
        first = false;
        // After an error the text is only read on, for the limits and its
        // end; a guess of UTF-8 still depends on the rest.
        if (failed && !guessing) {
          giveBack(chunk);
          continue;
        }
        chunk->utf8 = utf8;
        chunk->guessing = guessing;
        chunk->validateOnly = failed;
        if (!workers_.started() && threads_ > 1 && !reader_.ended()) workers_.start(threads_);
        workers_.submit(*chunk);
        inFlight.push_back(chunk);
        inFlightBytes += chunk->bytes.size();
      }
      if (inFlight.empty()) return true;

      Chunk* chunk = inFlight.front();
      inFlight.pop_front();
      workers_.wait(*chunk);
      inFlightBytes -= chunk->bytes.size();
      const bool notUtf8 = chunk->validateOnly ? chunk->invalidUtf8 : chunk->imported.notUtf8;
      if (guessing && notUtf8) {
        giveBack(chunk);
        for (Chunk* other : inFlight) {
          workers_.wait(*other);
          giveBack(other);
        }
        return false;
      }
      if (!chunk->validateOnly && !failed) {
        const ImportedChunk& imported = chunk->imported;
        if (imported.failed) {
          failed = true;
          importError_ = imported.failure.message(options_.import.sourceName, firstLine);
        } else {
          writer_.add(imported);
          counts_.add(imported);
          firstLine += imported.lineEnds;
        }
      }
      giveBack(chunk);
    }
  }

  Chunk* takeChunk() {
    if (spare_.empty()) {
      chunks_.push_back(std::make_unique<Chunk>());
      return chunks_.back().get();
    }
    Chunk* chunk = spare_.back();
    spare_.pop_back();
    return chunk;
  }

  // A chunk that grew for a very long line gives its memory back.
  void giveBack(Chunk* chunk) {
    const std::size_t large = 4 * std::max<std::size_t>(options_.chunkBytes, 1);
    if (chunk->bytes.capacity() > large) chunk->bytes.release();
    if (chunk->imported.encoded.capacity() > 2 * large) std::string().swap(chunk->imported.encoded);
    spare_.push_back(chunk);
  }

  TextInput& input_;
  const TextBuildOptions& options_;
  ChunkReader reader_;
  PageWriter writer_;
  unsigned threads_ = 1;
  std::size_t maxInFlight_ = 1;
  std::size_t maxInFlightBytes_ = 1;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<Chunk*> spare_;
  ImportCounts counts_;
  std::string importError_;
  // Last, so that the threads end before the chunks they work on go.
  ChunkWorkers workers_;
};

}  // namespace

TextBuild buildTextDocument(TextInput& input, std::string_view stub, const DocumentTrailer& trailer,
                            const TextBuildOptions& options, ByteSink& sink) {
  const int linesPerPage = options.import.linesPerPage;
  if (linesPerPage < 1 || linesPerPage > maxLinesPerPage || trailer.linesPerPage != linesPerPage) {
    throw ToolError(exitUsage, "--lines-per-page must be 1 to " + std::to_string(maxLinesPerPage));
  }
  TextInputLimits limits(options.import.sourceName, linesPerPage);
  if (input.knownSize() >= 0) limits.checkSize(static_cast<uint64_t>(input.knownSize()));
  return StreamingBuild(input, limits, stub, trailer, options, sink).run();
}

}  // namespace selfdoc
