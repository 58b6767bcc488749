// The open document: its file name, the trailer read from its last 112 bytes
// and the in-memory page index, with the routines that find the file, check
// its trailer and read its index. The format is described in doc/format.md.
//
// These routines only report: they return false and set documentOpenFailed;
// telling the user (the bell, the message, the key wait) is the caller's job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/format.h"
#include "document/page_index.h"
#include "services/dos_services.h"

namespace selfdoc {

struct DocumentFile {
  std::string documentFileName;
  int16_t documentOpenFailed = 0;  // 0 after a good open, -1 after a failed one
  DocumentTrailer trailer;         // all zero until the first good open
  PageIndex pageIndex;
};

// The program's own file. Where the platform cannot tell the program's path,
// the name is `exeFileName` (trailing blanks and NULs removed) in the current
// directory, joined with a separator; with no name either the result is empty
// and the open fails like that of any unreadable file.
std::string findDocumentFileName(DosServices& dos, std::string_view exeFileName = {});

// Opens documentFileName as file number 2 and reads and checks the trailer.
// The open fails, and the trailer held so far is kept, when the file cannot
// be opened, is shorter than 112 bytes, the trailer cannot be read in full,
// its magic is not 0xFFEE, its pageCount is outside 1 to 8190 or its
// linesPerPage outside 1 to 510. On failure number 2 may be left open; the
// caller closes it on its way out.
bool readDocumentTrailer(DocumentFile& file, DosServices& dos);

// Reads the trailer's pageCount entries at indexPosition into elements 1 to
// pageCount. When the index was allocated for a different count (the file
// was replaced while the program stayed resident) it is allocated anew for
// the trailer's. An index that cannot be read in full leaves every element
// zero, sets documentOpenFailed and returns false: the open has failed.
bool readPageIndex(DocumentFile& file, DosServices& dos);

}  // namespace selfdoc
