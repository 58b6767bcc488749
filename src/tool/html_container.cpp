/*
 * Turns a document laid out behind a stub into a web page that carries it as base64, and reads
 * such a page back. Going out, splitHtmlTemplate cuts the viewer's page at its marker, htmlStub
 * gives the text the document has to begin with, and HtmlPageSink passes that many bytes through
 * and encodes the rest; its finish comes last, as it writes the held bytes and the page's tail.
 * Coming in, parseHtmlDocument decodes what follows the last marker, and htmlDocumentServices
 * offers the result through DosServices. Damage behind a marker is noted in the HtmlDocument,
 * while the parse still returns true.
 */
#include "tool/html_container.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tool/input_file.h"

namespace selfdoc {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 57 bytes make a line of 76 characters, as mail writes base64.
constexpr std::size_t bytesPerLine = 57;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// Base64 of a run of pieces, as if they were one, in lines of 76.
class Base64Writer {
 public:
  // Up to two bytes wait in group_ between calls, so the borders of the pieces leave no trace: "M"
  // and then "an" gives TWFu, just as "Man" does.
  void add(std::string_view bytes) {
    for (char c : bytes) {
      group_[held_++] = static_cast<uint8_t>(c);
      if (held_ == 3) emit();
    }
  }
  std::string finish() {
    if (held_ > 0) emit();
    if (lineBytes_ > 0) out_ += '\n';
    lineBytes_ = 0;
    return take();
  }
  // What is written so far, handed out and forgotten.
  std::string take() {
    // The swap empties out_ but leaves group_, held_ and lineBytes_ alone, so taking text between
    // two adds disturbs neither the grouping nor the line length.
    std::string done;
    done.swap(out_);
    return done;
  }

 private:
  // Called with three held bytes from add, or with one or two from finish. The missing ones are
  // zeroed because group_ still has the previous group's bytes; a lone "M" becomes TQ==.
  void emit() {
    const std::size_t n = held_;
    for (std::size_t i = n; i < 3; ++i) group_[i] = 0;
    const uint32_t v = (uint32_t{group_[0]} << 16) | (uint32_t{group_[1]} << 8) | group_[2];
    out_ += alphabet[(v >> 18) & 63];
    out_ += alphabet[(v >> 12) & 63];
    out_ += n > 1 ? alphabet[(v >> 6) & 63] : '=';
    out_ += n > 2 ? alphabet[v & 63] : '=';
    held_ = 0;
    // A padded group counts as three bytes too. The line length is a multiple of three, so the
    // comparison meets it exactly, and when the last group fills the line finish finds lineBytes_
    // at 0 and adds no second newline.
    lineBytes_ += 3;
    if (lineBytes_ == bytesPerLine) {
      out_ += '\n';
      lineBytes_ = 0;
    }
  }

  std::string out_;
  std::array<uint8_t, 3> group_{};
  std::size_t held_ = 0;
  std::size_t lineBytes_ = 0;
};

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Decodes the payload up to its end or the first character that does not
// belong; a group cut short at the end is dropped.
void decodePayload(std::string_view text, HtmlDocument& document) {
  uint32_t value = 0;
  int held = 0;
  int padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isBlank(c)) continue;
    // Padding may stand only third or fourth in a group; an earlier '=' falls through to
    // base64Value and is reported as damage. For TQ== the value ends as 0x4D0000 with padding at
    // 2, so the single byte 0x4D is appended.
    if (c == '=' && held >= 2) {
      ++padding;
      value <<= 6;
      ++held;
    } else {
      const int v = base64Value(c);
      if (v < 0 || padding > 0) {
        // The number counts from 1 and includes blanks. Bytes decoded before the bad character
        // stay in the document, so it can still be shown in part.
        document.problem = "the payload is damaged: character " + std::to_string(i + 1) + " of it is not base64";
        return;
      }
      value = (value << 6) | static_cast<uint32_t>(v);
      ++held;
    }
    if (held == 4) {
      document.bytes += static_cast<char>((value >> 16) & 0xFF);
      if (padding < 2) document.bytes += static_cast<char>((value >> 8) & 0xFF);
      if (padding < 1) document.bytes += static_cast<char>(value & 0xFF);
      value = 0;
      held = 0;
      if (padding > 0) padding = 3;  // nothing may follow a padded group
    }
  }
  if (held != 0) document.cutShort = true;
}

// Presents the document as one file, path_, under one number, with positions that start at 1 as
// the callers of DosServices count them. The document is held by reference and must outlive this
// object.
class HtmlDocumentServices : public DosServices {
 public:
  HtmlDocumentServices(std::string path, const HtmlDocument& document)
      : path_(std::move(path)), document_(document) {}

  void openBinary(std::string_view name, int16_t number) override {
    clearError();
    if (number != documentFileNumber || open_ || name != path_) {
      recordError(number == documentFileNumber && open_ ? errorNumberInUse : errorOpenFailed);
      return;
    }
    open_ = true;
    position_ = 1;
  }
  void openForOutput(std::string_view, int16_t) override { recordError(errorOpenFailed); }
  int32_t fileLength(int16_t number) override {
    if (!check(number)) return -1;
    return static_cast<int32_t>(std::min<uint64_t>(document_.size(), INT32_MAX));
  }
  void seek(int16_t number, int32_t position) override {
    if (!check(number)) return;
    if (position < 1) {
      recordError(errorSeekFailed);
      return;
    }
    // A position behind the end is accepted here; the next read then finds nothing available and
    // records a short read.
    position_ = static_cast<uint64_t>(position);
  }
  uint16_t read(int16_t number, uint8_t* buffer, uint16_t count) override {
    if (!check(number)) return 0;
    const uint64_t offset = position_ - 1;
    // The comparison comes first because the unsigned subtraction would wrap for an offset behind
    // the end. With 100 bytes, position 91 and a count of 20, 10 are available: they are
    // delivered, the position becomes 101 and a short read is recorded.
    const uint64_t available = offset < document_.size() ? document_.size() - offset : 0;
    const auto got = static_cast<uint16_t>(std::min<uint64_t>(count, available));
    document_.readAt(offset, buffer, got);
    position_ += got;
    if (got < count) recordError(errorShortRead);
    return got;
  }
  void write(int16_t, const uint8_t*, uint16_t) override { recordError(errorWriteFailed); }
  void close(int16_t number) override {
    if (check(number)) open_ = false;
  }
  void writeStandardOutput(std::string_view) override {}
  std::string programPath() override { return path_; }
  std::string currentDirectory() override { return std::string(); }
  std::string commandTail() override { return std::string(); }

 private:
  bool check(int16_t number) {
    clearError();
    if (number == documentFileNumber && open_) return true;
    recordError(errorBadNumber);
    return false;
  }

  std::string path_;
  const HtmlDocument& document_;
  bool open_ = false;
  uint64_t position_ = 1;
};

}  // namespace

bool looksLikeHtml(std::string_view firstBytes) {
  if (firstBytes.substr(0, 3) == "\xEF\xBB\xBF") firstBytes.remove_prefix(3);
  while (!firstBytes.empty() && isBlank(firstBytes.front())) firstBytes.remove_prefix(1);
  return startsWithIgnoringCase(firstBytes, "<!doctype html") || startsWithIgnoringCase(firstBytes, "<html");
}

bool splitHtmlTemplate(std::string_view page, HtmlTemplate& parts, std::string& error) {
  const std::size_t at = page.find(htmlDocumentMarker);
  if (at == std::string_view::npos) {
    error = "it holds no document marker: it is not the web viewer's page";
    return false;
  }
  // Searching on from at + 1 finds a second marker wherever it stands.
  if (page.find(htmlDocumentMarker, at + 1) != std::string_view::npos) {
    error = "it holds more than one document marker: it is a document already, not the web viewer's page";
    return false;
  }
  const std::size_t count = at + htmlDocumentMarker.size();
  const std::string empty = std::string(htmlCountDigits, '0') + "\">" + std::string(htmlMarkerEnd);
  if (page.substr(count, empty.size()) != empty) {
    error = "its document marker is not empty: it is a document already, not the web viewer's page";
    return false;
  }
  // Both parts are views into the page, so its text must outlive them. The head ends with the
  // attribute's opening quote; the 2 skips the quote and bracket after the digits, so the tail
  // begins with the closing tag.
  parts.head = page.substr(0, count);
  parts.tail = page.substr(count + htmlCountDigits + 2);
  return true;
}

std::string htmlStub(const HtmlTemplate& page) {
  // The fixed width of the count lets the text state its own length: a head of 200 characters
  // gives 200 + 10 + 2 = 212, written as 0000000212.
  const std::size_t length = page.head.size() + htmlCountDigits + 2;
  std::string digits = std::to_string(length);
  digits.insert(0, htmlCountDigits - digits.size(), '0');
  return std::string(page.head) + digits + "\">";
}

class HtmlPageSink::Base64 : public Base64Writer {};

HtmlPageSink::HtmlPageSink(const HtmlTemplate& page, ByteSink& out)
    : page_(page), out_(out), stubLeft_(htmlStub(page).size()), payload_(std::make_unique<Base64>()) {}

// Defined here, where Base64 is complete, because the unique_ptr has to delete one.
HtmlPageSink::~HtmlPageSink() = default;

bool HtmlPageSink::write(std::string_view bytes) {
  // The stub is told apart by count, not by content. With 212 stub bytes left, a write of 300
  // passes 212 through unchanged and encodes the other 88.
  const std::size_t stubPart = std::min(stubLeft_, bytes.size());
  if (stubPart > 0 && !out_.write(bytes.substr(0, stubPart))) return false;
  stubLeft_ -= stubPart;
  bytes.remove_prefix(stubPart);
  if (bytes.empty()) return true;
  if (!payloadBegun_) {
    payloadBegun_ = true;
    if (!out_.write("\n")) return false;
  }
  payload_->add(bytes);
  return out_.write(payload_->take());
}

bool HtmlPageSink::restart() {
  stubLeft_ = htmlStub(page_).size();
  payloadBegun_ = false;
  // A fresh encoder drops bytes still held from the abandoned attempt, which would otherwise shift
  // every group of the new one.
  payload_ = std::make_unique<Base64>();
  return out_.restart();
}

bool HtmlPageSink::finish() {
  // Without any payload the newline is still missing, so it is written here.
  if (!payloadBegun_) {
    payloadBegun_ = true;
    if (!out_.write("\n")) return false;
  }
  return out_.write(payload_->finish()) && out_.write(page_.tail);
}

bool HtmlDocument::readAt(uint64_t offset, void* buffer, std::size_t count) const {
  auto* out = static_cast<char*>(buffer);
  const uint64_t end = offset + count;
  if (end > size()) return false;
  // Positions the page only counts read as zeros. With before at 212, reading 5 bytes from offset
  // 210 gives two zeros and then the first three payload bytes.
  for (uint64_t p = offset; p < end && p < before; ++p) *out++ = '\0';
  if (end > before) {
    const uint64_t from = std::max(offset, before) - before;
    std::memcpy(out, bytes.data() + from, static_cast<std::size_t>(end - before - from));
  }
  return true;
}

bool parseHtmlDocument(std::string_view page, HtmlDocument& document) {
  const std::size_t at = page.rfind(htmlDocumentMarker);
  if (at == std::string_view::npos) return false;
  document = HtmlDocument{};
  std::string_view rest = page.substr(at + htmlDocumentMarker.size());
  const std::string_view digits = rest.substr(0, htmlCountDigits);
  if (digits.size() != htmlCountDigits || digits.find_first_not_of("0123456789") != std::string_view::npos ||
      rest.substr(htmlCountDigits, 2) != "\">") {
    document.problem = "the document marker's count is damaged";
    document.cutShort = rest.size() < htmlCountDigits + 2;
    return true;
  }
  // The checks above leave exactly ten digits, so stoull can neither throw nor overflow 64 bits.
  document.before = std::stoull(std::string(digits));
  rest.remove_prefix(htmlCountDigits + 2);
  // '<' is no base64 character, so the first one ends the payload. If it is missing, the substr
  // below takes all the rest, and what is there still gets decoded.
  const std::size_t end = rest.find('<');
  if (end == std::string_view::npos || rest.substr(end, htmlMarkerEnd.size()) != htmlMarkerEnd) {
    document.cutShort = true;
  }
  decodePayload(rest.substr(0, end), document);
  return true;
}

bool loadHtmlDocument(const std::string& path, HtmlDocument& document, std::string& error) {
  error.clear();
  InputFile file(path, false);
  if (!file.isOpen()) return false;
  std::string bytes;
  char chunk[65536];
  bool html = false;
  for (;;) {
    const int64_t got = file.read(chunk, sizeof chunk);
    if (got < 0) {
      error = file.error();
      break;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (!html) {
      // The first chunk decides, so a large file of another kind is given up after at most 65536
      // bytes.
      if (!looksLikeHtml(bytes)) break;
      html = true;
    }
  }
  if (!html || !error.empty()) return false;
  return parseHtmlDocument(bytes, document);
}

std::unique_ptr<DosServices> htmlDocumentServices(const std::string& path, const HtmlDocument& document) {
  return std::make_unique<HtmlDocumentServices>(path, document);
}

}  // namespace selfdoc
