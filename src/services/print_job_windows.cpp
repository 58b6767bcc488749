/*
 * Collects print output in a temporary file and at submit rewinds it and feeds it to the default
 * printer or to a command's standard input. begin settles which of the two it will be, and with it
 * whether add converts the bytes. add keeps size_ at the end of the last complete piece, and both
 * ways of sending measure the delivery against it. The calls must come in that order, as add and
 * submit fail without an open job. A failure leaves its message in reason_.
 */
#include "services/print_job_windows.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

#include "services/code_page_437.h"
#include "services/wide_text_windows.h"

namespace selfdoc {

namespace {

constexpr const wchar_t* documentName = L"selfdoc document";
constexpr DWORD chunk = 1 << 16;

HANDLE handleOf(void* job) { return static_cast<HANDLE>(job); }

// An environment variable as UTF-8, or empty.
std::string environmentValue(const wchar_t* name) {
  // With no buffer the call returns the size including the terminator, while the second call
  // returns the length without it: for "lp" 3, then 2.
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::string();
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  // A length not below size means the value grew between the two calls; it is then treated as
  // empty.
  value.resize(length < size ? length : 0);
  return utf8FromWide(value);
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// A line for the message bar from UTF-8 or system text: code page 437, '?'
// for what it lacks, no control characters, no trailing blanks.
std::string screenLine(std::wstring_view text) {
  std::string line;
  for (wchar_t c : text) {
    // Only the text before the first line break is kept, as the message has one line.
    if (c == L'\r' || c == L'\n') break;
    const int byte = c == L'\t' ? ' ' : unicodeToCp437(static_cast<char32_t>(c));
    line += byte > 0 ? static_cast<char>(byte) : '?';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string screenLine(const std::string& utf8) { return screenLine(wideFromUtf8(utf8)); }

std::string errorLine(const std::string& what, DWORD code) { return screenLine(what + ": " + windowsErrorText(code)); }

// The file for the job (or for what a command says on standard error): in
// the temporary folder, gone with its last handle.
HANDLE makeTemporaryFile(bool inheritable) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // Passing 0 makes GetTempFileNameW create an empty file to reserve the name, which is why the
  // open below uses CREATE_ALWAYS.
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"sdp", 0, name) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, inheritable ? TRUE : FALSE};
  const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  &security, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // The reserved file has no delete-on-close handle yet, so it must be removed by name here.
  if (file == INVALID_HANDLE_VALUE) DeleteFileW(name);
  return file;
}

bool seekTo(HANDLE file, int64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

int64_t positionOf(HANDLE file) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  return SetFilePointerEx(file, zero, &at, FILE_CURRENT) != 0 ? at.QuadPart : -1;
}

bool writeAll(HANDLE file, const char* data, std::size_t count) {
  while (count > 0) {
    DWORD put = 0;
    const DWORD want = count > chunk ? chunk : static_cast<DWORD>(count);
    // A write that succeeds but moves no bytes counts as a failure; otherwise the loop would never
    // end.
    if (!WriteFile(file, data, want, &put, nullptr) || put == 0) return false;
    data += put;
    count -= put;
  }
  return true;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One argument as the C run-time splits it back: quoted when it holds a
// blank or a quote, backslashes doubled only where a quote follows them.
void appendQuoted(std::wstring& line, const std::wstring& word) {
  // A backslash alone needs no quotes, so a plain path goes through unchanged. An empty word falls
  // through and becomes a pair of quotes.
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows their meaning. Before a quote, one
    // backslash becomes three: two for itself and one to escape the quote. Before any other
    // character the count stays the same.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Backslashes at the end are doubled, or the last one would escape the closing quote.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

void appendPrinterText(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\r' || c == '\n' || c == '\f') {
      out += c;
    } else {
      // One byte can become several in UTF-8, so the output may be longer than the input.
      appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(c)));
    }
  }
}

std::wstring commandLineOf(const std::string& words) {
  std::wstring line;
  // The setting is split at blanks before any quoting, so quotes inside it do not hold words
  // together.
  for (const std::string& word : splitWords(words)) {
    if (!line.empty()) line += L' ';
    appendQuoted(line, wideFromUtf8(word));
  }
  return line;
}

PrintJob::~PrintJob() { release(); }

void PrintJob::release() {
  // Closing our handle also deletes the file, unless a process that inherited it still has it
  // open.
  if (job_ != nullptr) CloseHandle(handleOf(job_));
  job_ = nullptr;
  size_ = 0;
}

bool PrintJob::begin() {
  // Beginning again silently drops a job that was not submitted.
  release();
  reason_.clear();
  command_ = environmentValue(L"SELFDOC_PRINT_COMMAND");
  // A setting of blanks alone counts as unset. This also guarantees toCommand at least one word to
  // take as the program.
  if (splitWords(command_).empty()) command_.clear();
  // Fixed here for the whole job, so that a change in the environment before submit cannot mix
  // converted and raw bytes.
  utf8_ = !command_.empty();
  const HANDLE file = makeTemporaryFile(false);
  if (file == INVALID_HANDLE_VALUE) {
    reason_ = errorLine("cannot hold a print job", GetLastError());
    return false;
  }
  job_ = file;
  return true;
}

bool PrintJob::add(const uint8_t* bytes, std::size_t count) {
  reason_.clear();
  if (job_ == nullptr) {
    reason_ = "no print job is open";
    return false;
  }
  std::string text(reinterpret_cast<const char*>(bytes), count);
  if (utf8_) {
    std::string converted;
    appendPrinterText(converted, text);
    text = std::move(converted);
  }
  // The limit applies to the text as stored, after conversion. The default of 1 << 30 bytes is
  // reported as 1024 MB.
  if (size_ + static_cast<int64_t>(text.size()) > largestJob_) {
    reason_ = "the print job would be larger than " + std::to_string(largestJob_ >> 20) + " MB";
    return false;
  }
  if (!writeAll(handleOf(job_), text.data(), text.size())) {
    reason_ = errorLine("cannot hold the print job", GetLastError());
    // No half line in the job: the engine writes the whole line again.
    if (!seekTo(handleOf(job_), size_) || !SetEndOfFile(handleOf(job_))) release();
    return false;
  }
  // Raised only after the whole text is written, so size_ is the point to which a failed write is
  // cut back.
  size_ += static_cast<int64_t>(text.size());
  return true;
}

bool PrintJob::submit() {
  reason_.clear();
  if (job_ == nullptr) {
    reason_ = "no print job is open";
    return false;
  }
  bool printed = true;
  // Adding leaves the file position at the end, so the job must be rewound before either reader
  // starts. An empty job skips this and counts as printed.
  if (size_ > 0) printed = seekTo(handleOf(job_), 0) && (utf8_ ? toCommand(command_) : toPrinter());
  // Both ways of sending give their own reason, so an empty one here means the rewind failed.
  if (!printed && reason_.empty()) reason_ = errorLine("cannot read the print job back", GetLastError());
  // The job goes even after a failure; another try needs begin and all the bytes again.
  release();
  return printed;
}

bool PrintJob::toPrinter() {
  DWORD needed = 0;
  // This call is expected to fail: it only fetches the length of the name, terminator included.
  GetDefaultPrinterW(nullptr, &needed);
  std::wstring name(needed, L'\0');
  if (needed == 0 || !GetDefaultPrinterW(name.data(), &needed)) {
    const DWORD error = GetLastError();
    reason_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_NAME || needed == 0
                  ? std::string("no default printer is set")
                  : errorLine("cannot find the default printer", error);
    return false;
  }
  // The reported length counts the terminator, which must not end up in the messages built from
  // the name.
  name.resize(needed > 0 ? needed - 1 : 0);
  const std::string printerName = utf8FromWide(name);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) {
    reason_ = errorLine("cannot open the printer " + printerName, GetLastError());
    return false;
  }
  DOC_INFO_1W document{const_cast<wchar_t*>(documentName), nullptr, const_cast<wchar_t*>(L"RAW")};
  bool done = StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&document)) != 0;
  if (!done) reason_ = errorLine("the printer " + printerName + " refused the job", GetLastError());
  if (done) {
    std::vector<char> buffer(chunk);
    int64_t left = size_;
    while (done && left > 0) {
      DWORD got = 0;
      // A job of 150000 bytes goes out in pieces of 65536, 65536 and 18928.
      const DWORD want = left > chunk ? chunk : static_cast<DWORD>(left);
      // Reaching the end of the file while bytes are still due is an error too, as size_ promised
      // more.
      if (!ReadFile(handleOf(job_), buffer.data(), want, &got, nullptr) || got == 0) {
        reason_ = errorLine("cannot read the print job back", GetLastError());
        done = false;
        break;
      }
      DWORD written = 0;
      // A partial write is not continued; it fails the job, which is then aborted below.
      if (!WritePrinter(printer, buffer.data(), got, &written) || written != got) {
        reason_ = errorLine("the printer " + printerName + " did not take the job", GetLastError());
        done = false;
      }
      left -= got;
    }
    // A job that did not get all its bytes is taken back from the queue.
    if (done) {
      // The job can still be refused at this last step, so its result decides the outcome.
      done = EndDocPrinter(printer) != 0;
      if (!done) reason_ = errorLine("the printer " + printerName + " refused the job", GetLastError());
    } else {
      AbortPrinter(printer);
    }
  }
  ClosePrinter(printer);
  return done;
}

bool PrintJob::toCommand(const std::string& command) {
  std::wstring line = commandLineOf(command);
  const std::string name = baseName(splitWords(command).front());
  // Inheritable, since the command writes its standard error here. If no file can be made, that
  // output goes to NUL and messages fall back on the exit status.
  const HANDLE errors = makeTemporaryFile(true);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // The spooler's chatter must not land on the viewer's screen.
  const HANDLE nothing = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                     nullptr);
  // The job's handle is inheritable only around the start of the command. Left on, a process
  // started later could inherit it and keep the temporary file alive.
  SetHandleInformation(handleOf(job_), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handleOf(job_);
  startup.hStdOutput = nothing;
  startup.hStdError = errors != INVALID_HANDLE_VALUE ? errors : nothing;
  PROCESS_INFORMATION process{};
  // With no application name given, the program is taken from the first word of the line. The line
  // must be a writable buffer, because CreateProcessW may change it.
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                      &startup, &process);
  // Saved at once, before the calls below can overwrite the last error.
  const DWORD startError = GetLastError();
  SetHandleInformation(handleOf(job_), HANDLE_FLAG_INHERIT, 0);
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);

  bool printed = false;
  if (!started) {
    reason_ = startError == ERROR_FILE_NOT_FOUND || startError == ERROR_PATH_NOT_FOUND
                  ? screenLine("no print spooler (" + name + ") found")
                  : errorLine("cannot start the print spooler (" + name + ")", startError);
  } else {
    // There is no time limit: submit blocks for as long as the command runs.
    WaitForSingleObject(process.hProcess, INFINITE);
    // Starts as a failure, so an exit status that cannot be read does not pass for success.
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The spooler read the job through the handle it shares with us, so
    // the position tells how much it took.
    const int64_t taken = positionOf(handleOf(job_));
    std::string said;
    // The command's writing moved the position this handle shares, so the file is rewound before
    // reading. Only its first 256 bytes are looked at.
    if (errors != INVALID_HANDLE_VALUE && seekTo(errors, 0)) {
      char buffer[256];
      DWORD got = 0;
      if (ReadFile(errors, buffer, sizeof buffer, &got, nullptr)) said = screenLine(std::string(buffer, got));
    }
    // The exit status is judged before the amount read, so a command that failed early is reported
    // in its own words rather than as a short read.
    if (status != 0) {
      reason_ = said.empty() ? screenLine(name + " ended with exit status " + std::to_string(status)) : said;
    } else if (taken < size_) {
      // Status 0 is not enough: a command that stops reading early fails the job. An unknown
      // position, -1, is shown as 0 bytes.
      reason_ = screenLine(name + " read only " + std::to_string(taken < 0 ? 0 : taken) + " of " +
                           std::to_string(size_) + " bytes of the job");
    } else {
      printed = true;
    }
  }
  if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
  return printed;
}

}  // namespace selfdoc
