/*
 * Finds where an ELF executable ends by its own header tables, so that bytes appended behind it
 * can be recognised and left out of a copy. readTables checks the header and takes the table
 * positions from it; elfImageLength then walks both tables and returns the furthest end it meets,
 * with 0 standing for every refusal. For a file on disk, imageLength reads the header first, then
 * as far as the tables reach, and passes those bytes on. Both public functions that take a path
 * depend on that length.
 */
#include "resident/program_image_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace selfdoc {

namespace {

constexpr std::size_t headerLength = 64;
constexpr uint32_t sectionWithoutBytes = 8;  // SHT_NOBITS: .bss takes no room in the file

// Goes from the last byte down to the first, so the result does not depend on the host's byte
// order: the bytes 34 12 give 0x12, then 0x1234. Nothing is checked here; the caller must know
// that at + width lies inside `bytes`.
uint64_t little(std::string_view bytes, std::size_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

struct Tables {
  uint64_t programAt = 0, programEntry = 0, programCount = 0;
  uint64_t sectionAt = 0, sectionEntry = 0, sectionCount = 0;
  // The header counts as well, so the result is at least 64 even without tables. Each product of
  // two 16-bit fields stays below 2^32, so with positions below 2^48 neither sum can wrap.
  uint64_t end() const {
    return std::max({uint64_t{headerLength}, programAt + programEntry * programCount, sectionAt + sectionEntry * sectionCount});
  }
};

bool readTables(std::string_view bytes, Tables& tables) {
  if (bytes.size() < headerLength || bytes.substr(0, 4) != std::string_view("\x7f" "ELF", 4) || bytes[4] != 2 ||
      bytes[5] != 1)
    return false;
  tables.programAt = little(bytes, 0x20, 8);
  tables.sectionAt = little(bytes, 0x28, 8);
  tables.programEntry = little(bytes, 0x36, 2);
  tables.programCount = little(bytes, 0x38, 2);
  tables.sectionEntry = little(bytes, 0x3A, 2);
  tables.sectionCount = little(bytes, 0x3C, 2);
  // Entries shorter than the 64-bit layouts would be read past their end.
  if (tables.programCount != 0 && tables.programEntry < 56) return false;
  if (tables.sectionCount != 0 && tables.sectionEntry < 64) return false;
  // Table positions near the top of the range would wrap the sums below.
  return tables.programAt < (uint64_t{1} << 48) && tables.sectionAt < (uint64_t{1} << 48);
}

// pread leaves the descriptor's own position alone, so the header, the tables and the copy can
// each be read from their own place. A file that ends before `count` bytes is a failure, not a
// short result.
bool readAll(int fd, char* into, std::size_t count, uint64_t at) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, into + done, count - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The length of the executable open at `in`, or 0 when it is not one.
uint64_t imageLength(int in, uint64_t fileSize) {
  std::string bytes(headerLength, '\0');
  Tables tables;
  // Comparing with the file size before the resize keeps a header that names a far-off table from
  // demanding a buffer larger than the file.
  if (!readAll(in, bytes.data(), headerLength, 0) || !readTables(bytes, tables) || tables.end() > fileSize) return 0;
  // The tables lie inside the executable, so what is read here is part of
  // it anyway.
  bytes.resize(static_cast<std::size_t>(tables.end()));
  if (!readAll(in, bytes.data() + headerLength, bytes.size() - headerLength, headerLength)) return 0;
  return elfImageLength(bytes, fileSize);
}

}  // namespace

uint64_t elfImageLength(std::string_view bytes, uint64_t fileSize) {
  Tables tables;
  if (!readTables(bytes, tables)) return 0;
  uint64_t end = tables.end();
  // The loops below index the tables without further checks, so both must lie wholly inside
  // `bytes`.
  if (end > fileSize || end > bytes.size()) return 0;
  for (uint64_t i = 0; i < tables.programCount; ++i) {
    const std::size_t at = static_cast<std::size_t>(tables.programAt + i * tables.programEntry);
    const uint64_t offset = little(bytes, at + 8, 8), size = little(bytes, at + 32, 8);
    // Subtracting avoids a sum that could wrap: in a file of 1000 bytes, offset 900 leaves 100, so
    // size 200 is refused.
    if (offset > fileSize || size > fileSize - offset) return 0;
    end = std::max(end, offset + size);
  }
  for (uint64_t i = 0; i < tables.sectionCount; ++i) {
    const std::size_t at = static_cast<std::size_t>(tables.sectionAt + i * tables.sectionEntry);
    if (little(bytes, at + 4, 4) == sectionWithoutBytes) continue;
    const uint64_t offset = little(bytes, at + 24, 8), size = little(bytes, at + 32, 8);
    if (offset > fileSize || size > fileSize - offset) return 0;
    end = std::max(end, offset + size);
  }
  return end;
}

bool nothingBehindProgramImage(const std::string& path) {
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat status;
  // An empty file is ruled out first, because imageLength's 0 for a refusal would otherwise equal
  // its size.
  const bool bare = fstat(in, &status) == 0 && status.st_size > 0 &&
                    imageLength(in, static_cast<uint64_t>(status.st_size)) == static_cast<uint64_t>(status.st_size);
  close(in);
  return bare;
}

bool copyProgramImage(const std::string& from, const std::string& to, std::string& error) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = from + ": " + std::strerror(errno);
    return false;
  }
  struct stat status;
  const uint64_t length = fstat(in, &status) == 0 ? imageLength(in, static_cast<uint64_t>(status.st_size)) : 0;
  bool ok = length != 0;
  if (!ok) {
    close(in);
    error = from + ": not an executable this program can copy";
    return false;
  }
  const std::string temporary = to + ".new";
  // A temporary file left by an interrupted copy would make the O_EXCL open below fail.
  unlink(temporary.c_str());
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (out < 0) {
    close(in);
    error = temporary + ": " + std::strerror(errno);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  uint64_t done = 0;
  while (ok && done < length) {
    // The last step is cut to what remains, so nothing behind the image is copied: 70000 bytes go
    // as 65536 and then 4464.
    const std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), length - done));
    ok = readAll(in, buffer.data(), step, done) && writeAll(out, buffer.data(), step);
    done += step;
  }
  close(in);
  // Closing can still report a failed write, so it must come before the rename that puts the copy
  // in place.
  if (close(out) != 0) ok = false;
  if (!ok || rename(temporary.c_str(), to.c_str()) != 0) {
    error = to + ": " + std::strerror(errno != 0 ? errno : EIO);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace selfdoc
