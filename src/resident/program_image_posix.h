// The program the hot key runs: a private copy of this program's own
// executable, without the document appended to it.
//
// The hot key must start the pop-up client even when the document file has
// been deleted, moved or rebuilt since the install (the resident copy then
// sounds its two beeps, and the user is back in the program), and no file
// name a user chose may end up in a tmux command. So the binding names a
// copy in the resident copy's own folder. The document behind the program
// is not needed there: the copy ends where the executable's own contents
// end, which the ELF header tells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace selfdoc {

// The length of the ELF executable at the start of `bytes` (the end of its
// furthest segment or section header table), or 0 when `bytes` does not
// begin with a 64-bit little-endian ELF header whose tables lie inside
// fileSize bytes. Only the first 64 bytes (the header) and, for the
// segments, the program header table are read; `bytes` holds what is known
// of the file from its start.
uint64_t elfImageLength(std::string_view bytes, uint64_t fileSize);

// Whether the file at `path` is such an executable with nothing behind it:
// a viewer that carries no document.
bool nothingBehindProgramImage(const std::string& path);

// Copies the executable part of `from` to `to` (mode 0700; written to a
// temporary name first, so a half-written copy is never run). False, with
// the reason in `error`, when `from` is not such an executable or a write
// fails.
bool copyProgramImage(const std::string& from, const std::string& to, std::string& error);

}  // namespace selfdoc
