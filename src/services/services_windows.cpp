/*
 * Maps small file numbers to Windows handles or print jobs, one slot for each number. A slot is
 * open while it holds either of the two, and the file calls tell them apart by testing the printer
 * pointer first. Each file operation clears the error state, looks up its slot and records an
 * error code if something goes wrong. For the printer, reason_ also keeps the text of the failure
 * until the next open for output, write or close. Files are written at once, while a print job is
 * submitted only when its number is closed.
 */
#include "services/services_windows.h"

#include <windows.h>

#include <utility>

#include "services/code_page_437.h"
#include "services/far_block.h"
#include "services/wide_text_windows.h"

namespace selfdoc {

namespace {

HANDLE handleOf(void* handle) { return static_cast<HANDLE>(handle); }

// Paths reach the API as zero-terminated strings, so a name with a zero inside would open whatever
// its first part names. The open calls refuse such names.
bool hasNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

// GetConsoleMode fails for a file or a pipe, which is how redirected output is told from a
// console.
bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

// The system cuts a path that doesn't fit and returns the full buffer size, so only a length below
// the size proves the path is whole. Otherwise the buffer doubles, 260 to 520 and so on, and the
// call is repeated.
std::string ownProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    if (length < path.size()) {
      path.resize(length);
      return utf8FromWide(path);
    }
    path.resize(path.size() * 2);
  }
}

// A quoted name ends right after its closing quote, so "C:\a b\x.exe"TSR:3 leaves TSR:3 with no
// blank needed between them. When the quote is never closed, the whole line counts as the name and
// the tail is empty.
std::string commandTailOf(std::wstring_view line) {
  std::size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    i = close == std::wstring_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  }
  return commandTailFrom(utf8FromWide(line.substr(i)));
}

WindowsDosServices::WindowsDosServices()
    : programPath_(ownProgramPath()), commandTail_(commandTailOf(GetCommandLineW())) {}

WindowsDosServices::WindowsDosServices(int argc, char** argv, std::string programPath)
    : programPath_(programPath.empty() ? ownProgramPath() : std::move(programPath)),
      commandTail_(joinCommandTail(argc, argv)) {}

WindowsDosServices::WindowsDosServices(std::string programPath, std::string commandTail)
    : programPath_(std::move(programPath)), commandTail_(commandTailFrom(commandTail)) {}

// Closing a number submits its print job, so a job still open here is printed, not dropped. The
// error mode belongs to a thread, so the object should end on the thread that installed the
// handler.
WindowsDosServices::~WindowsDosServices() {
  for (int16_t number = 1; number <= maxFileNumber; ++number) {
    if (slots_[static_cast<std::size_t>(number)].open()) close(number);
  }
  restoreCriticalErrorHandler();
}

// Records errorBadNumber and returns null for a number out of range or not open. It doesn't clear
// an earlier error; each caller does that first.
WindowsDosServices::Slot* WindowsDosServices::openSlot(int16_t number) {
  if (number < 1 || number > maxFileNumber || !slots_[static_cast<std::size_t>(number)].open()) {
    recordError(errorBadNumber);
    return nullptr;
  }
  return &slots_[static_cast<std::size_t>(number)];
}

// The slot comes back still closed. It counts as open only once the caller stores a handle or a
// print job in it, so a failed open needs no undoing.
WindowsDosServices::Slot* WindowsDosServices::freeSlot(int16_t number) {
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

// Compares volume serial number and file index instead of names, so another spelling of the path
// or a hard link to the same file is recognised too. A path that can't be opened, such as a file
// that doesn't exist yet, gives false and leaves the open for output to go on.
bool WindowsDosServices::namesOpenFile(const std::wstring& path) const {
  // Access 0 asks only for the file's attributes, so the check neither reads nor changes the file.
  const HANDLE target = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION wanted{};
  const bool known = GetFileType(target) == FILE_TYPE_DISK && GetFileInformationByHandle(target, &wanted);
  CloseHandle(target);
  if (!known) return false;
  for (const Slot& slot : slots_) {
    BY_HANDLE_FILE_INFORMATION held{};
    if (slot.handle != nullptr && GetFileInformationByHandle(handleOf(slot.handle), &held) &&
        held.dwVolumeSerialNumber == wanted.dwVolumeSerialNumber && held.nFileIndexHigh == wanted.nFileIndexHigh &&
        held.nFileIndexLow == wanted.nFileIndexLow) {
      return true;
    }
  }
  return false;
}

void WindowsDosServices::openBinary(std::string_view name, int16_t number) {
  clearError();
  Slot* slot = freeSlot(number);
  if (slot == nullptr) return;
  if (name.empty() || hasNul(name)) {
    recordError(errorOpenFailed);
    return;
  }
  // Shared for everything, as a POSIX file is: the document may be
  // rewritten or replaced while it is shown, and is read afresh at every
  // activation.
  const HANDLE file = CreateFileW(wideFileName(name).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    recordError(errorOpenFailed);
    return;
  }
  // Only a file on a disk: not a device such as CON, whose reads would wait.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    recordError(errorOpenFailed);
    return;
  }
  slot->handle = file;
}

// The order matters: blanks are trimmed before the device name is looked up, and the test for a
// file already open comes before CREATE_ALWAYS, which empties an existing file as it opens it.
void WindowsDosServices::openForOutput(std::string_view name, int16_t number) {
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
    auto printer = std::make_unique<PrintJob>();
    if (printer->begin()) {
      slot->printer = std::move(printer);
    } else {
      // The print job is destroyed at the end of this block, so its reason is copied out first.
      reason_ = printer->reason();
      recordError(errorOpenFailed);
    }
    return;
  }
  const std::wstring path = device == "NUL" ? std::wstring(L"NUL") : wideFileName(name);
  if (namesOpenFile(path)) {
    // Emptying a file that is open here (the document being shown) would
    // destroy it; the open fails and the first write says so.
    recordError(errorOpenFailed);
    return;
  }
  // Others may read the file while it is being written, but not open it for writing.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    recordError(errorOpenFailed);
    return;
  }
  slot->handle = file;
}

int32_t WindowsDosServices::fileLength(int16_t number) {
  clearError();
  Slot* slot = openSlot(number);
  if (slot == nullptr) return -1;
  LARGE_INTEGER size{};
  // A printer has no length, and a file over 2,147,483,647 bytes doesn't fit the result; both
  // count as failures.
  if (slot->printer || !GetFileSizeEx(handleOf(slot->handle), &size) || size.QuadPart > INT32_MAX) {
    recordError(errorSeekFailed);
    return -1;
  }
  return static_cast<int32_t>(size.QuadPart);
}

void WindowsDosServices::seek(int16_t number, int32_t position) {
  clearError();
  Slot* slot = openSlot(number);
  if (slot == nullptr) return;
  LARGE_INTEGER to;
  // Positions count from 1, file offsets from 0. Widening before the subtraction keeps the lowest
  // int32_t from overflowing.
  to.QuadPart = static_cast<LONGLONG>(position) - 1;
  if (position < 1 || slot->printer || !SetFilePointerEx(handleOf(slot->handle), to, nullptr, FILE_BEGIN)) {
    recordError(errorSeekFailed);
  }
}

// Repeats ReadFile until the count is met, since one call may return less. Zero bytes mean the end
// of the file. A printer skips the loop, so asking it for one byte or more records errorShortRead.
uint16_t WindowsDosServices::read(int16_t number, uint8_t* buffer, uint16_t count) {
  clearError();
  Slot* slot = openSlot(number);
  if (slot == nullptr) return 0;
  DWORD got = 0;
  while (!slot->printer && got < count) {
    DWORD n = 0;
    if (!ReadFile(handleOf(slot->handle), buffer + got, count - got, &n, nullptr) || n == 0) break;
    got += n;
  }
  if (got < count) recordError(errorShortRead);
  return static_cast<uint16_t>(got);
}

uint16_t WindowsDosServices::readInto(int16_t number, FarBlock& block, uint16_t count) {
  // The count is cut to the block's size so the read can't run past its end. A cut request that is
  // filled records no error: for a 100-byte block and a count of 300, the result is 100 with
  // errorNone, so callers should look at the returned count.
  if (count > block.size()) count = static_cast<uint16_t>(block.size());
  // A flat block's place is the address of its first byte.
  return read(number, reinterpret_cast<uint8_t*>(block.place()), count);
}

void WindowsDosServices::write(int16_t number, const uint8_t* bytes, uint16_t count) {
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
  DWORD done = 0;
  // WriteFile may take only part of the bytes, so the rest is offered again until it fails or
  // takes none.
  while (done < count) {
    DWORD n = 0;
    if (!WriteFile(handleOf(slot->handle), bytes + done, count - done, &n, nullptr) || n == 0) break;
    done += n;
  }
  if (done < count) recordError(errorWriteFailed);
}

// The slot is freed even when the submit or CloseHandle fails, so the number can be used again and
// the job isn't sent twice.
void WindowsDosServices::close(int16_t number) {
  clearError();
  reason_.clear();
  Slot* slot = openSlot(number);
  if (slot == nullptr) return;
  bool failed = false;
  if (slot->printer) {
    // The job goes to the printer now; it may still be refused.
    failed = !slot->printer->submit();
    // The reason has to be copied before reset destroys the job that holds it.
    if (failed) reason_ = slot->printer->reason();
    slot->printer.reset();
  } else {
    failed = CloseHandle(handleOf(slot->handle)) == 0;
    slot->handle = nullptr;
  }
  if (failed) recordError(errorWriteFailed);
}

// A second install returns at once. Otherwise it would save the mode set by the first, and the
// thread's original mode would be lost.
void WindowsDosServices::installCriticalErrorHandler() {
  if (errorModeSet_) return;
  DWORD old = 0;
  // A drive that is not ready fails the call; no window asks the user.
  if (SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old)) {
    savedErrorMode_ = old;
    errorModeSet_ = true;
  }
}

void WindowsDosServices::restoreCriticalErrorHandler() {
  if (!errorModeSet_) return;
  SetThreadErrorMode(savedErrorMode_, nullptr);
  errorModeSet_ = false;
}

void WindowsDosServices::writeStandardOutput(std::string_view text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  if (isConsole(out)) {
    // A console shows the glyphs, whatever its code page.
    std::wstring wide;
    for (char c : text) {
      const auto byte = static_cast<uint8_t>(c);
      // Bytes below 0x20 pass unchanged so that carriage returns and line feeds still act as such;
      // the others become their glyphs, 0x82 for example an é.
      wide += byte < 0x20 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(cp437ToUnicode(byte));
    }
    DWORD written = 0;
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // Redirected: the bytes as they are, as on DOS.
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    if (!WriteFile(out, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr) || n == 0) break;
    done += n;
  }
}

std::string WindowsDosServices::programPath() { return programPath_; }

// The first call returns the size with the terminating zero, the second the length without it. If
// the folder changed to a longer one in between, the length is not below the size and the result
// is empty.
std::string WindowsDosServices::currentDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::string();
  std::wstring folder(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, folder.data());
  folder.resize(length < size ? length : 0);
  return utf8FromWide(folder);
}

std::string WindowsDosServices::commandTail() { return commandTail_; }

}  // namespace selfdoc
