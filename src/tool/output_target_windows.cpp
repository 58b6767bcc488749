// Where `build` may put a new document on Windows: nothing there or a
// regular file is replaced; a symbolic link (or junction) to a regular file
// is followed, so that the file it names gets the document and the link
// stays; a folder, a device (CON, COM1, NUL) or a link to nothing is refused.
#include <windows.h>

#include <string>

#include "services/wide_text_windows.h"
#include "tool/options.h"
#include "tool/output_target.h"

namespace selfdoc {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw ToolError(exitCannotCreate, path + ": cannot write the document there: " + why);
}

// The final path of an open file, without the "\\?\" the system puts in
// front.
std::string finalPath(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return std::string();
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return "\\\\" + utf8FromWide(path.substr(8));
  if (path.rfind(L"\\\\?\\", 0) == 0) return utf8FromWide(path.substr(4));
  return utf8FromWide(path);
}

}  // namespace

std::string replaceableFile(const std::string& path) {
  const std::wstring wide = wideFromUtf8(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (link) refuse(path, "it is a symbolic link to a file that does not exist (remove the link, or create the file first)");
    // Nothing there (or a folder on the way that is missing, which creating
    // the temporary file reports with its reason).
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return path;
    refuse(path, windowsErrorText(error));
  }
  const DWORD type = GetFileType(file);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  const std::string resolved = link ? finalPath(file) : std::string();
  CloseHandle(file);
  if (type != FILE_TYPE_DISK) refuse(path, "it is a device, not a regular file (choose another OUTPUT)");
  if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    refuse(path, std::string(link ? "it is a link to a folder" : "it is a folder") +
                     ", not a regular file (choose another OUTPUT)");
  }
  if (!link) return path;
  if (resolved.empty()) refuse(path, "cannot follow the symbolic link: " + windowsErrorText(GetLastError()));
  return resolved;
}

}  // namespace selfdoc
