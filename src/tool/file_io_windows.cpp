// The Windows half of the tool's file handling: the atomic write with its
// temporary file (ReplaceFileW over an existing file, MoveFileExW where
// there is none), the scratch file, the comparison of files by volume and
// file index, and the program's own path. Names are UTF-8 here and UTF-16
// at the API.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "services/services_windows.h"
#include "services/wide_text_windows.h"
#include "tool/file_io.h"
#include "tool/input_file.h"
#include "tool/options.h"
#include "tool/output_target.h"

namespace selfdoc {

namespace {

std::string lastErrorText() { return windowsErrorText(GetLastError()); }

// The temporary output, for the console handler: Ctrl+C, Ctrl+Break or a
// closed window while the file is being written must not leave it behind.
// The file is open with delete sharing, so the name goes at once and the
// file with the process.
wchar_t pendingTemp[32768];
std::atomic<bool> pendingArmed{false};

BOOL WINAPI removePendingTemp(DWORD) {
  if (pendingArmed.exchange(false)) DeleteFileW(pendingTemp);
  return FALSE;
}

// `stem` and six letters from the clock, the process and a count: a name
// no one else is likely to have. The caller tries again while it is taken.
std::wstring candidateName(const std::string& stem) {
  static std::atomic<unsigned> counter{0};
  unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                            (static_cast<unsigned long long>(++counter) * 0x9E3779B97F4A7C15ull);
  std::string name = stem;
  for (int k = 0; k < 6; ++k, seed /= 26) name += static_cast<char>('a' + seed % 26);
  return wideFromUtf8(name);
}

bool nameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

constexpr int nameAttempts = 100;

class TempFile {
 public:
  explicit TempFile(const std::string& stem) {
    for (int attempt = 0; attempt < nameAttempts && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
      path_ = candidateName(stem);
      if (path_.size() >= std::size(pendingTemp)) {
        error_ = ERROR_FILENAME_EXCED_RANGE;
        return;
      }
      std::memcpy(pendingTemp, path_.c_str(), (path_.size() + 1) * sizeof(wchar_t));
      pendingArmed = true;
      handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
      error_ = handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
      if (handle_ == INVALID_HANDLE_VALUE) pendingArmed = false;
      if (error_ != 0 && !nameTaken(error_)) return;
    }
  }
  ~TempFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!kept_ && pendingArmed.exchange(false)) DeleteFileW(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  HANDLE handle() const { return handle_; }
  DWORD error() const { return error_; }
  const std::wstring& path() const { return path_; }
  // Closes now, so that the error of the close itself is seen.
  bool close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }
  void keep() {
    kept_ = true;
    pendingArmed = false;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
  std::wstring path_;
  bool kept_ = false;
};

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(pathSeparators);
  if (slash == std::string::npos) return ".";
  if (path[slash] == ':') return path.substr(0, slash + 1);  // C:notes
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);  // \notes, C:\notes
  return path.substr(0, slash);
}

struct FileIdentity {
  bool known = false;
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const FileIdentity& o) const {
    return known && o.known && volume == o.volume && high == o.high && low == o.low;
  }
};

FileIdentity identityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return {};
  return {true, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

FileIdentity identityOf(const std::string& path) {
  const HANDLE file = CreateFileW(wideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = GetFileType(file) == FILE_TYPE_DISK ? identityOf(file) : FileIdentity{};
  CloseHandle(file);
  return identity;
}

// Writes all of the bytes at the file's current position; false with the
// system's error when that fails.
bool writeAll(HANDLE file, const char* data, std::size_t count) {
  while (count > 0) {
    DWORD put = 0;
    const DWORD want = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    if (!WriteFile(file, data, want, &put, nullptr)) return false;
    if (put == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += put;
    count -= put;
  }
  return true;
}

}  // namespace

struct AtomicFile::State {
  std::string path;
  std::string target;
  std::unique_ptr<TempFile> temp;
};

AtomicFile::AtomicFile(const std::string& path) : state_(std::make_unique<State>()) {
  static const bool handlerSet = SetConsoleCtrlHandler(removePendingTemp, TRUE) != 0;
  (void)handlerSet;
  State& s = *state_;
  s.path = path;
  s.target = replaceableFile(path);
  const std::string folder = folderOf(s.target);
  const std::size_t slash = s.target.find_last_of(pathSeparators);
  // The temporary name must stay within the file name limit of the folder.
  const std::string name = (slash == std::string::npos ? s.target : s.target.substr(slash + 1)).substr(0, 200);
  const bool bare = folder.back() == '\\' || folder.back() == '/' || folder.back() == ':';
  s.temp = std::make_unique<TempFile>(folder + (bare ? "" : "\\") + "." + name + ".");
  if (s.temp->handle() == INVALID_HANDLE_VALUE) {
    fail(exitCannotCreate, path + ": cannot create a file in " + folder + ": " + windowsErrorText(s.temp->error()));
  }
}

AtomicFile::~AtomicFile() = default;

bool AtomicFile::write(std::string_view bytes) {
  State& s = *state_;
  if (failureCode_ != 0) return false;
  if (!writeAll(s.temp->handle(), bytes.data(), bytes.size())) {
    return fail(exitIoError, s.path + ": error writing: " + lastErrorText());
  }
  return true;
}

bool AtomicFile::restart() {
  State& s = *state_;
  if (failureCode_ != 0) return false;
  if (!SetFilePointerEx(s.temp->handle(), LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(s.temp->handle())) {
    return fail(exitIoError, s.path + ": error writing: " + lastErrorText());
  }
  return true;
}

// Windows keeps no mode bits: a document runs by its name, .exe.
void AtomicFile::commit(mode_t) {
  State& s = *state_;
  const std::string& path = s.path;
  if (failureCode_ != 0) throw ToolError(failureCode_, failure_);
  if (!FlushFileBuffers(s.temp->handle())) throw ToolError(exitIoError, path + ": error writing: " + lastErrorText());
  if (!s.temp->close()) throw ToolError(exitIoError, path + ": error writing: " + lastErrorText());
  // Once more just before the replace, which would replace whatever is
  // there by then.
  if (replaceableFile(path) != s.target) {
    throw ToolError(exitCannotCreate, path + ": it changed while the document was written; not replaced");
  }
  const std::wstring wideTarget = wideFromUtf8(s.target);
  // ReplaceFileW keeps what the old file had of its own (its security, its
  // attributes); MoveFileExW puts a file where there is none, or where the
  // old one cannot be replaced that way (a file system that lacks it).
  const bool exists = GetFileAttributesW(wideTarget.c_str()) != INVALID_FILE_ATTRIBUTES;
  bool placed = exists && ReplaceFileW(wideTarget.c_str(), s.temp->path().c_str(), nullptr,
                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
  if (!placed) {
    placed = MoveFileExW(s.temp->path().c_str(), wideTarget.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!placed) throw ToolError(exitCannotCreate, path + ": cannot put the new file in place: " + lastErrorText());
  s.temp->keep();
}

const char* const scratchFolderVariable = "TMP";

// Deleted when its handle closes, which the system does when the process
// ends in any way; shared with no one meanwhile.
ScratchFile::ScratchFile() {
  wchar_t folder[MAX_PATH + 2];
  const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(folder)), folder);
  if (length == 0 || length >= std::size(folder)) {
    folder_ = "the folder for temporary files";
    error_ = lastErrorText();
    return;
  }
  folder_ = utf8FromWide(std::wstring_view(folder, length));
  DWORD error = 0;
  for (int attempt = 0; attempt < nameAttempts; ++attempt) {
    const HANDLE file = CreateFileW(candidateName(folder_ + "selfdoc-spool-").c_str(), GENERIC_READ | GENERIC_WRITE,
                                    0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = file;
      open_ = true;
      break;
    }
    error = GetLastError();
    if (!nameTaken(error)) break;
  }
  if (!open_) error_ = windowsErrorText(error);
  if (folder_.size() > 1 && (folder_.back() == '\\' || folder_.back() == '/')) folder_.pop_back();
}

ScratchFile::~ScratchFile() {
  if (open_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool ScratchFile::append(const char* data, std::size_t count) {
  // At the end it has, wherever the last read left the file's position.
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size_);
  if (!SetFilePointerEx(static_cast<HANDLE>(handle_), end, nullptr, FILE_BEGIN) ||
      !writeAll(static_cast<HANDLE>(handle_), data, count)) {
    error_ = lastErrorText();
    return false;
  }
  size_ += count;
  return true;
}

bool ScratchFile::readAt(uint64_t offset, char* data, std::size_t count) {
  return readFileAt(handle_, offset, data, count, error_);
}

bool sameFile(const std::string& a, const std::string& b) { return identityOf(a) == identityOf(b); }

bool isStandardInput(const std::string& path) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE || GetFileType(in) != FILE_TYPE_DISK) return false;
  return identityOf(in) == identityOf(path);
}

std::string selfExecutablePath() { return ownProgramPath(); }

}  // namespace selfdoc
