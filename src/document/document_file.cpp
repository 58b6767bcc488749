/*
 * Works out the document's file name, then reads its trailer and its page index through
 * DosServices. readPageIndex depends on readDocumentTrailer having run: it reads from the file
 * number left open there and takes the page count and the index position from the trailer stored
 * there. Both report failure through failOpen, and neither closes the file.
 */
#include "document/document_file.h"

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


}  // namespace

START_UP_CODE std::string findDocumentFileName(DosServices& dos, std::string_view exeFileName) {
  std::string path = dos.programPath();
  if (!path.empty()) return path;

  // Padding goes first, so a twelve-character field holding GUIDE.EXE and three blanks gives nine
  // characters, and a field of nothing but NULs counts as no name.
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

  // Positions count from 1: in a file of 1000 bytes the 112-byte trailer starts at 1000 - 112 + 1
  // = 889.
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
  // Stored only after the checks above, so a failed open leaves the earlier trailer whole.
  file.trailer = trailer;
  return true;
}

bool readPageIndex(DocumentFile& file, DosServices& dos) {
  const int16_t pageCount = file.trailer.pageCount;
  // The trailer is still all zero if no open has succeeded, and a count of 0 must stop here
  // because allocate accepts it.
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

  // failOpen returns false, so a failed read sets the mark and the result stays false.
  return file.pageIndex.readEntries(dos, documentFileNumber) || failOpen(file);
}

}  // namespace selfdoc
