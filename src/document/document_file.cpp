#include "document/document_file.h"

#include <vector>

#include "dos/start_up_code.h"

namespace selfdoc {

namespace {

bool pageCountInBounds(int16_t pageCount) {
  return pageCount >= 1 && pageCount <= maxPageCount;
}

bool linesPerPageInBounds(int16_t linesPerPage) {
  return linesPerPage >= 1 && linesPerPage <= maxLinesPerPage;
}

bool failOpen(DocumentFile& file) {
  file.documentOpenFailed = -1;
  return false;
}

// The DOS build reads the entries a small block at a time, so that no
// buffer of the index's full 64 KB is needed besides the index itself;
// elsewhere the whole index comes in one read.
#if defined(SELFDOC_FAR_SEGMENTS)
constexpr int32_t entriesPerRead = 64;
struct IndexBlock {
  explicit IndexBlock(int32_t) {}
  uint8_t* data() { return bytes; }
  uint8_t bytes[entriesPerRead * pageIndexEntrySize];
};
#else
constexpr int32_t entriesPerRead = maxPageCount;
struct IndexBlock {
  explicit IndexBlock(int32_t pageCount) : bytes(static_cast<std::size_t>(pageCount) * pageIndexEntrySize) {}
  uint8_t* data() { return bytes.data(); }
  std::vector<uint8_t> bytes;
};
#endif

}  // namespace

START_UP_CODE std::string findDocumentFileName(DosServices& dos, std::string_view exeFileName) {
  std::string path = dos.programPath();
  if (!path.empty()) return path;

  while (!exeFileName.empty() && (exeFileName.back() == ' ' || exeFileName.back() == '\0')) {
    exeFileName.remove_suffix(1);
  }
  if (exeFileName.empty()) return std::string();

  std::string name = dos.currentDirectory();
  // The directory text ends in a separator only at the root; without one the
  // name would run into the last directory's.
  if (!name.empty() && name.back() != '\\' && name.back() != '/') {
    const bool dosStyle = name.find('\\') != std::string::npos || name.find('/') == std::string::npos;
    name += dosStyle ? '\\' : '/';
  }
  name.append(exeFileName);
  return name;
}

bool readDocumentTrailer(DocumentFile& file, DosServices& dos) {
  file.documentOpenFailed = 0;

  dos.openBinary(file.documentFileName, documentFileNumber);
  // Going on after a failed open could read whatever file number 2 still
  // holds; stop here instead.
  if (dos.errorState() != errorNone) return failOpen(file);

  const int32_t length = dos.fileLength(documentFileNumber);
  if (dos.errorState() != errorNone || length < static_cast<int32_t>(trailerSize)) {
    return failOpen(file);
  }

  dos.seek(documentFileNumber, length - static_cast<int32_t>(trailerSize) + 1);
  if (dos.errorState() != errorNone) return failOpen(file);

  uint8_t bytes[trailerSize];
  const uint16_t got = dos.read(documentFileNumber, bytes, static_cast<uint16_t>(trailerSize));
  if (dos.errorState() != errorNone || got != trailerSize) return failOpen(file);

  const DocumentTrailer trailer = parseTrailer(bytes);
  if (trailer.magic != trailerMagic) return failOpen(file);
  if (!pageCountInBounds(trailer.pageCount) || !linesPerPageInBounds(trailer.linesPerPage)) {
    return failOpen(file);
  }
  file.trailer = trailer;
  return true;
}

bool readPageIndex(DocumentFile& file, DosServices& dos) {
  const int16_t pageCount = file.trailer.pageCount;
  if (!pageCountInBounds(pageCount)) return failOpen(file);
  if (file.pageIndex.count() != pageCount && !file.pageIndex.allocate(pageCount)) {
    return failOpen(file);
  }

  // Positions are 32-bit signed in the file services; one above that cannot
  // be reached.
  if (file.trailer.indexPosition > static_cast<uint32_t>(INT32_MAX)) {
    file.pageIndex.clear();
    return failOpen(file);
  }
  dos.seek(documentFileNumber, static_cast<int32_t>(file.trailer.indexPosition));
  if (dos.errorState() != errorNone) {
    file.pageIndex.clear();
    return failOpen(file);
  }

  IndexBlock block(pageCount);
  for (int32_t first = 1; first <= pageCount; first += entriesPerRead) {
    const int32_t left = pageCount - first + 1;
    const int32_t entries = left < entriesPerRead ? left : entriesPerRead;
    const auto want = static_cast<uint16_t>(entries * static_cast<int32_t>(pageIndexEntrySize));
    const uint16_t got = dos.read(documentFileNumber, block.data(), want);
    if (dos.errorState() != errorNone || got != want) {
      file.pageIndex.clear();
      return failOpen(file);
    }
    file.pageIndex.setEntries(first, block.data(), entries);
  }
  return true;
}

}  // namespace selfdoc
