/*
 * Maps numbered DOS file operations onto POSIX descriptors or a print job. An operation on a
 * number clears the error state, then asks openSlot or freeSlot for its slot; these record the
 * error themselves, so the caller just returns on null. The opens fill a slot, seek and read move
 * its position, write feeds its descriptor or its printer, and close empties it for reuse. Callers
 * learn of failure through the error state, and reason_ adds a text when the printer is the cause.
 */
#include "services/services_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "services/far_block.h"

namespace selfdoc {

namespace {

std::string readOwnPath() {
  // readlink adds no terminator and does not tell when it cut the path, so a result that fills the
  // buffer counts as cut: 256 bytes returned for a buffer of 256 makes it 512, and the link is
  // read again.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

// The system calls take C strings and would stop at the NUL: "a\0b" would open the file "a". Both
// opens refuse such a name.
bool hasNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

}  // namespace

PosixDosServices::PosixDosServices() : programPath_(readOwnPath()) {}

PosixDosServices::PosixDosServices(int argc, char** argv, std::string programPath)
    : programPath_(programPath.empty() ? readOwnPath() : std::move(programPath)),
      commandTail_(joinCommandTail(argc, argv)) {}

// An empty programPath stays empty here; there is no fallback to the running executable.
PosixDosServices::PosixDosServices(std::string programPath, std::string commandTail)
    : programPath_(std::move(programPath)), commandTail_(commandTailFrom(commandTail)) {}

PosixDosServices::~PosixDosServices() {
  // Goes through close, not a bare descriptor close, so that a print job still being collected is
  // submitted. Slot 0 stays unused because numbers start at 1.
  for (int16_t number = 1; number <= maxFileNumber; ++number) {
    if (slots_[static_cast<std::size_t>(number)].open()) close(number);
  }
}

PosixDosServices::Slot* PosixDosServices::openSlot(int16_t number) {
  if (number < 1 || number > maxFileNumber) {
    recordError(errorBadNumber);
    return nullptr;
  }
  Slot& slot = slots_[static_cast<std::size_t>(number)];
  if (!slot.open()) {
    recordError(errorBadNumber);
    return nullptr;
  }
  return &slot;
}

PosixDosServices::Slot* PosixDosServices::freeSlot(int16_t number) {
  if (number < 1 || number > maxFileNumber) {
    recordError(errorBadNumber);
    return nullptr;
  }
  Slot& slot = slots_[static_cast<std::size_t>(number)];
  if (slot.open()) {
    recordError(errorNumberInUse);
    return nullptr;
  }
  return &slot;
}

void PosixDosServices::openBinary(std::string_view name, int16_t number) {
  clearError();
  Slot* slot = freeSlot(number);
  if (slot == nullptr) return;
  if (name.empty() || hasNul(name)) {
    recordError(errorOpenFailed);
    return;
  }
  const std::string path(name);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    recordError(errorOpenFailed);
    return;
  }
  // A read-only open of a directory succeeds, so the type is checked afterwards, on the
  // descriptor, which is sure to be the file just opened.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    recordError(errorOpenFailed);
    return;
  }
  slot->fd = fd;
  // 0 selects pread at a position kept here; -1 leaves pipes and devices to plain read, since
  // pread fails on a file that cannot seek.
  slot->position = S_ISREG(st.st_mode) ? 0 : -1;
}

bool PosixDosServices::namesOpenFile(const std::string& path) const {
  struct stat target {};
  // A name that does not exist yet cannot be open here, and devices are left out, so /dev/null may
  // be open under several numbers.
  if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return false;
  for (const Slot& slot : slots_) {
    struct stat held {};
    // Device and inode together identify a file, so links and other spellings of the path match as
    // well.
    if (slot.open() && ::fstat(slot.fd, &held) == 0 && held.st_dev == target.st_dev &&
        held.st_ino == target.st_ino) {
      return true;
    }
  }
  return false;
}

void PosixDosServices::openForOutput(std::string_view name, int16_t number) {
  clearError();
  reason_.clear();
  Slot* slot = freeSlot(number);
  if (slot == nullptr) return;
  name = withoutTrailingBlanks(name);
  if (name.empty() || hasNul(name)) {
    recordError(errorOpenFailed);
    return;
  }
  const std::string device = dosDeviceName(name);
  if (device == "PRN") {
    auto printer = std::make_unique<PrintSpool>();
    if (printer->begin()) {
      slot->printer = std::move(printer);
    } else {
      reason_ = printer->reason();
      recordError(errorOpenFailed);
    }
    return;
  }
  const std::string path = device == "NUL" ? std::string("/dev/null") : std::string(name);
  // This must come before the open, because O_TRUNC empties the file at once.
  if (namesOpenFile(path)) {
    // Emptying a file that is open here (the document being shown) would
    // destroy it; the open fails and the first write says so.
    recordError(errorOpenFailed);
    return;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    recordError(errorOpenFailed);
    return;
  }
  slot->fd = fd;
}

int32_t PosixDosServices::fileLength(int16_t number) {
  clearError();
  Slot* slot = openSlot(number);
  if (slot == nullptr) return -1;
  struct stat st {};
  // A printer slot has no descriptor, so fstat fails and its length is an error. A size above
  // INT32_MAX is refused too, as the cast would change it.
  if (::fstat(slot->fd, &st) != 0 || st.st_size < 0 || st.st_size > INT32_MAX) {
    recordError(errorSeekFailed);
    return -1;
  }
  return static_cast<int32_t>(st.st_size);
}

void PosixDosServices::seek(int16_t number, int32_t position) {
  clearError();
  Slot* slot = openSlot(number);
  if (slot == nullptr) return;
  // Positions count from 1: position 3 becomes offset 2. The length is not checked; a seek past
  // the end succeeds and the next read comes up short.
  if (position >= 1 && slot->position >= 0) {
    slot->position = static_cast<off_t>(position) - 1;
    return;
  }
  if (position < 1 || ::lseek(slot->fd, static_cast<off_t>(position) - 1, SEEK_SET) < 0) {
    recordError(errorSeekFailed);
  }
}

uint16_t PosixDosServices::read(int16_t number, uint8_t* buffer, uint16_t count) {
  clearError();
  Slot* slot = openSlot(number);
  if (slot == nullptr) return 0;
  std::size_t got = 0;
  // One call may deliver less than asked, so the loop runs until count is reached, the file ends
  // or an error occurs. Six bytes wanted at offset 4 of a 6-byte file: the first pread gives 2,
  // the next gives 0, and the result is 2 with errorShortRead and the position at 6.
  while (got < count) {
    const ssize_t n = slot->position >= 0
                          ? ::pread(slot->fd, buffer + got, count - got, slot->position + static_cast<off_t>(got))
                          : ::read(slot->fd, buffer + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (slot->position >= 0) slot->position += static_cast<off_t>(got);
  if (got < count) recordError(errorShortRead);
  return static_cast<uint16_t>(got);
}

uint16_t PosixDosServices::readInto(int16_t number, FarBlock& block, uint16_t count) {
  // The request is cut to the block so that the read cannot run past it; errorShortRead then
  // refers to the reduced count.
  if (count > block.size()) count = static_cast<uint16_t>(block.size());
  // A flat block's place is the address of its first byte.
  return read(number, reinterpret_cast<uint8_t*>(block.place()), count);
}

void PosixDosServices::write(int16_t number, const uint8_t* bytes, uint16_t count) {
  clearError();
  reason_.clear();
  Slot* slot = openSlot(number);
  if (slot == nullptr) return;
  if (slot->printer) {
    if (!slot->printer->add(bytes, count)) {
      reason_ = slot->printer->reason();
      recordError(errorWriteFailed);
    }
    return;
  }
  // A partial write goes on from where it stopped. With count 0 the loop is skipped, so bytes may
  // then be null.
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(slot->fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done < count) recordError(errorWriteFailed);
}

void PosixDosServices::close(int16_t number) {
  clearError();
  reason_.clear();
  Slot* slot = openSlot(number);
  if (slot == nullptr) return;
  bool failed = false;
  if (slot->printer) {
    // The job goes to the spooler now; it may still refuse it.
    failed = !slot->printer->submit();
    if (failed) reason_ = slot->printer->reason();
    slot->printer.reset();
  } else {
    // An interrupted close is not repeated: on Linux the descriptor is already released, and a
    // second close could hit one opened since. The slot is emptied even on failure, so the number
    // is free again.
    failed = ::close(slot->fd) != 0 && errno != EINTR;
    slot->fd = -1;
  }
  slot->position = -1;
  if (failed) recordError(errorWriteFailed);
}

// Leaves the error state alone: what cannot be written is dropped without a report.
void PosixDosServices::writeStandardOutput(std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

std::string PosixDosServices::programPath() { return programPath_; }

std::string PosixDosServices::currentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    // ERANGE means only that the buffer is too small. Other errors, such as a working directory
    // that was deleted, end with an empty string.
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string PosixDosServices::commandTail() { return commandTail_; }

}  // namespace selfdoc
