/*
 * Serves one read-only document and gathers output in memory, with JavaScript functions as the way
 * out to the page. A number from 1 to maxFileNumber picks a slot, and the slot's kind decides what
 * a read, a write or a close does with it. Written bytes stay in the slot until close hands them
 * over in one piece as a print job or a download. Calls that take a number pass through openSlot
 * or freeSlot first, which clear the error state, so the error seen afterwards belongs to the
 * latest such call.
 */
#include "services/services_web.h"

#include <emscripten/emscripten.h>

#include <cstdlib>

#include "services/code_page_437.h"
#include "services/dos_names.h"

namespace selfdoc {

namespace {

// clang-format off
EM_JS(int, pageDocumentLength, (), { return selfdocPage.documentLength(); });
// subarray is a view of the program's memory, not a copy, so what the page stores there lands
// directly in the caller's buffer.
EM_JS(int, pageReadDocument, (int offset, uint8_t* buffer, int count), {
  return selfdocPage.readDocument(offset, HEAPU8.subarray(buffer, buffer + count));
});
// Returns a block from malloc that the caller must free. lengthBytesUTF8 leaves out the
// terminating zero, hence the extra byte.
EM_JS(char*, pageDocumentName, (), {
  const name = selfdocPage.documentName();
  const size = lengthBytesUTF8(name) + 1;
  const text = _malloc(size);
  stringToUTF8(name, text, size);
  return text;
});
// slice copies the bytes, so the page may keep them after the caller's buffer is gone.
EM_JS(void, pageStandardOutput, (const char* bytes, int count), {
  selfdocPage.standardOutput(HEAPU8.slice(bytes, bytes + count));
});
EM_JS(void, pagePrint, (const char* bytes, int count), {
  selfdocPage.printJob(HEAPU8.slice(bytes, bytes + count));
});
EM_JS(void, pageDownload, (const char* name, const char* bytes, int count), {
  selfdocPage.download(UTF8ToString(name), HEAPU8.slice(bytes, bytes + count));
});
// clang-format on

int32_t documentLength() {
  const int length = pageDocumentLength();
  return length < 0 ? -1 : static_cast<int32_t>(length);
}

}  // namespace

// Works on the raw bytes and converts last: "C:\OUT\NOTES.TXT  " loses its blanks, is cut after
// the last backslash and gives "NOTES.TXT". "C:" leaves nothing after the colon and gives
// "print.txt".
std::string downloadFileName(std::string_view outputName) {
  std::string_view name = withoutTrailingBlanks(outputName);
  const std::size_t cut = name.find_last_of("/\\:");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  if (name.empty() || name == "." || name == "..") return "print.txt";
  return cp437ToUtf8(name);
}

WebDosServices::WebDosServices() {
  char* name = pageDocumentName();
  programPath_ = name;
  // programPath_ holds its own copy by now, so the block can go.
  std::free(name);
  if (programPath_.empty()) programPath_ = "document";
}

// The range is tested before the array is indexed; a null return means the error is already
// recorded.
WebDosServices::Slot* WebDosServices::openSlot(int16_t number) {
  clearError();
  if (number < 1 || number > maxFileNumber || slots_[static_cast<std::size_t>(number)].kind == Kind::closed) {
    recordError(errorBadNumber);
    return nullptr;
  }
  return &slots_[static_cast<std::size_t>(number)];
}

WebDosServices::Slot* WebDosServices::freeSlot(int16_t number) {
  clearError();
  if (number < 1 || number > maxFileNumber) {
    recordError(errorBadNumber);
    return nullptr;
  }
  Slot& slot = slots_[static_cast<std::size_t>(number)];
  if (slot.kind != Kind::closed) {
    recordError(errorNumberInUse);
    return nullptr;
  }
  // A fresh Slot puts the position back to 1 and empties the bytes of any earlier use.
  slot = Slot{};
  return &slot;
}

// The name must match programPath_ byte for byte, letter case included. On failure the slot keeps
// its closed kind, so the number stays free.
void WebDosServices::openBinary(std::string_view name, int16_t number) {
  Slot* slot = freeSlot(number);
  if (slot == nullptr) return;
  // The page carries one file: its document.
  if (name != programPath_ || documentLength() < 0) {
    recordError(errorOpenFailed);
    return;
  }
  slot->kind = Kind::document;
}

void WebDosServices::openForOutput(std::string_view name, int16_t number) {
  Slot* slot = freeSlot(number);
  if (slot == nullptr) return;
  const std::string device = dosDeviceName(name);
  if (device == "PRN") {
    slot->kind = Kind::printer;
  } else if (device == "NUL") {
    slot->kind = Kind::discard;
  } else {
    slot->kind = Kind::download;
    slot->downloadName = downloadFileName(name);
  }
}

int32_t WebDosServices::fileLength(int16_t number) {
  Slot* slot = openSlot(number);
  if (slot == nullptr) return -1;
  // An output's length is what has been gathered so far; for a discarded output that is 0.
  if (slot->kind != Kind::document) return static_cast<int32_t>(slot->bytes.size());
  return documentLength();
}

// A position past the end is accepted here; it is the next read that comes up short.
void WebDosServices::seek(int16_t number, int32_t position) {
  Slot* slot = openSlot(number);
  if (slot == nullptr) return;
  if (position < 1) {
    recordError(errorSeekFailed);
    return;
  }
  slot->position = position;
}

uint16_t WebDosServices::read(int16_t number, uint8_t* buffer, uint16_t count) {
  Slot* slot = openSlot(number);
  if (slot == nullptr) return 0;
  if (slot->kind != Kind::document) {
    recordError(errorShortRead);
    return 0;
  }
  // Positions count from 1 and the page's offsets from 0. With position 8 in a 10-byte document, a
  // read of 4 asks for offset 7, gets 3 bytes, moves the position to 11 and records
  // errorShortRead.
  const int got = count == 0 ? 0 : pageReadDocument(slot->position - 1, buffer, count);
  const auto arrived = static_cast<uint16_t>(got < 0 ? 0 : got);
  slot->position += arrived;
  if (arrived < count) recordError(errorShortRead);
  return arrived;
}

void WebDosServices::write(int16_t number, const uint8_t* bytes, uint16_t count) {
  Slot* slot = openSlot(number);
  if (slot == nullptr) return;
  if (slot->kind == Kind::document) {
    recordError(errorWriteFailed);
    return;
  }
  if (slot->kind != Kind::discard) slot->bytes.append(reinterpret_cast<const char*>(bytes), count);
}

void WebDosServices::close(int16_t number) {
  Slot* slot = openSlot(number);
  if (slot == nullptr) return;
  // The slot is emptied before the page is called, so the number is already free while the page
  // handles the output.
  const Slot done = std::move(*slot);
  *slot = Slot{};
  const int size = static_cast<int>(done.bytes.size());
  if (done.kind == Kind::printer) pagePrint(done.bytes.data(), size);
  if (done.kind == Kind::download) pageDownload(done.downloadName.c_str(), done.bytes.data(), size);
}

void WebDosServices::writeStandardOutput(std::string_view text) {
  pageStandardOutput(text.data(), static_cast<int>(text.size()));
}

}  // namespace selfdoc
