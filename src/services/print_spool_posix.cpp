#include "services/print_spool_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "services/code_page_437.h"

extern char** environ;

namespace selfdoc {

namespace {

constexpr const char* defaultPrintCommand = "lp";
// CUPS guesses the type of a job that does not say: a text starting with
// "P1 " is taken for a bitmap and refused.
constexpr const char* textFormat = "document-format=text/plain;charset=utf-8";

// What the text printer (CUPS's texttopdf) fits on a sheet at its defaults,
// 6 lines and 10 characters per inch, on both Letter and A4 with the usual
// margins: 10 inches of lines (Letter's 11 less half an inch at the top and
// the bottom) and 7.76 inches of columns (A4's 595 points less 18 at each
// side, 559 points).
constexpr int32_t sheetHeightInches = 10;
constexpr int32_t sheetWidthPoints = 559;
constexpr int32_t defaultRows = 60;
constexpr int32_t defaultColumns = 77;

bool isPageControl(uint8_t byte) { return byte == '\r' || byte == '\n' || byte == '\f'; }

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

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Hundredths as "6.75".
std::string decimal(int32_t hundredths) {
  std::string text = std::to_string(hundredths / 100) + ".";
  const int32_t rest = hundredths % 100;
  if (rest < 10) text += '0';
  return text + std::to_string(rest);
}

// One UTF-8 sequence at text[i]: its code point, or U+FFFD for a byte that
// starts none; `i` moves past it.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<uint8_t>(text[i++]);
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (lead >= 0x80 && extra == 0) return 0xFFFD;
  char32_t code = lead & (0x7Fu >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size() || (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (static_cast<uint8_t>(text[i++]) & 0x3Fu);
  }
  return code;
}

// The spooler's first line of standard error for the screen: code page 437,
// '?' for what has no glyph there, no control characters, no trailing blanks.
std::string firstLine(int fd) {
  char buffer[256];
  const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
  const std::string_view text(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
  std::string line;
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\n') {
    const char32_t code = nextCodePoint(text, i);
    if (code == '\r') continue;
    const int byte = code == '\t' ? ' ' : unicodeToCp437(code);
    line += byte > 0 ? static_cast<char>(byte) : '?';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// An unnamed file for the job in the temporary folder, whose file system
// bounds it (a memory file is bounded by nothing but the machine's memory),
// or a memory file where the folder cannot hold one.
int makeJobFile() {
  const char* folder = std::getenv("TMPDIR");
  int fd = ::open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) fd = ::memfd_create("selfdoc print job", MFD_CLOEXEC);
  return fd;
}

}  // namespace

void appendPrinterText(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (isPageControl(byte)) {
      out += c;
    } else {
      appendUtf8(out, cp437ToUnicode(byte));
    }
  }
}

void ShapeMeter::add(std::string_view bytes) {
  for (char c : bytes) {
    switch (c) {
      case '\n':
        ++pageLines_;
        lineColumns_ = 0;
        break;
      case '\r':
        lineColumns_ = 0;
        break;
      case '\f':
        shape_ = shape();
        pageLines_ = 0;
        lineColumns_ = 0;
        break;
      default:
        ++lineColumns_;
        if (lineColumns_ > shape_.lineWidth) shape_.lineWidth = lineColumns_;
    }
  }
}

PrintedShape ShapeMeter::shape() const {
  PrintedShape now = shape_;
  const int32_t onPage = pageLines_ + (lineColumns_ > 0 ? 1 : 0);
  if (onPage > now.pageLines) now.pageLines = onPage;
  return now;
}

std::vector<std::string> lpOptions(const PrintedShape& shape) {
  std::vector<std::string> options = {"-o", textFormat};
  // The text printer starts a new sheet when the line after the last one
  // is full, and the form feed then starts another, empty one: a page needs
  // one row more than it has lines. Half a row to spare, so that the
  // printer's own rounding down keeps every row.
  const int32_t rows = shape.pageLines + 1;
  if (rows > defaultRows) {
    // (rows + 0.5) / 10 inches, in hundredths.
    options.insert(options.end(), {"-o", "lpi=" + decimal((rows * 2 + 1) * 100 / (2 * sheetHeightInches))});
  }
  if (shape.lineWidth > defaultColumns) {
    // Hundredths of characters per inch: (columns + 0.5) x 72 / 559 points.
    const int64_t scaled = (int64_t{shape.lineWidth} * 2 + 1) * 3600;
    const auto hundredths = static_cast<int32_t>((scaled + sheetWidthPoints - 1) / sheetWidthPoints);
    options.insert(options.end(), {"-o", "cpi=" + decimal(hundredths)});
  }
  return options;
}

std::vector<std::string> spoolerCommand(const PrintedShape& shape) {
  const char* configured = std::getenv("SELFDOC_PRINT_COMMAND");
  std::vector<std::string> words = splitWords(configured ? configured : "");
  if (words.empty()) words.emplace_back(defaultPrintCommand);
  if (baseName(words.front()) == defaultPrintCommand) {
    const std::vector<std::string> options = lpOptions(shape);
    words.insert(words.begin() + 1, options.begin(), options.end());
  }
  return words;
}

PrintSpool::~PrintSpool() { release(); }

void PrintSpool::release() {
  if (job_ >= 0) ::close(job_);
  job_ = -1;
  size_ = 0;
  meter_ = ShapeMeter();
}

bool PrintSpool::begin() {
  release();
  reason_.clear();
  job_ = makeJobFile();
  if (job_ < 0) {
    reason_ = std::string("cannot hold a print job: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool PrintSpool::add(const uint8_t* bytes, std::size_t count) {
  reason_.clear();
  if (job_ < 0) {
    reason_ = "no print job is open";
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes), count);
  std::string converted;
  appendPrinterText(converted, text);
  if (size_ + static_cast<int64_t>(converted.size()) > largestJob_) {
    reason_ = "the print job would be larger than " + std::to_string(largestJob_ >> 20) + " MB";
    return false;
  }
  std::size_t done = 0;
  while (done < converted.size()) {
    const ssize_t n = ::write(job_, converted.data() + done, converted.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason_ = std::string("cannot hold the print job: ") + std::strerror(n < 0 ? errno : ENOSPC);
      // No half line in the job: the engine writes the whole line again.
      if (::ftruncate(job_, size_) != 0 || ::lseek(job_, size_, SEEK_SET) < 0) release();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += static_cast<int64_t>(done);
  meter_.add(text);
  return true;
}

bool PrintSpool::submit() {
  reason_.clear();
  if (job_ < 0) {
    reason_ = "no print job is open";
    return false;
  }
  if (size_ == 0) {
    release();
    return true;
  }
  const std::vector<std::string> words = spoolerCommand(meter_.shape());
  const std::string name = baseName(words.front());
  std::vector<char*> args;
  for (const std::string& w : words) args.push_back(const_cast<char*>(w.c_str()));
  args.push_back(nullptr);

  const int errors = ::memfd_create("selfdoc print errors", MFD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, job_, 0);
  // The spooler's chatter ("request id is ...") must not land on the
  // viewer's screen; what it says on standard error is kept for the message.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (errors >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
  } else {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  // The resident copy ignores broken pipes; the spooler must not inherit
  // that, nor a signal mask of the viewer's.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t child = -1;
  int failed = ::lseek(job_, 0, SEEK_SET) == 0 ? 0 : errno;
  if (failed == 0) failed = ::posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  bool printed = false;
  if (failed == ENOENT) {
    reason_ = "no print spooler (" + name + ") found";
  } else if (failed != 0) {
    reason_ = "cannot start the print spooler (" + name + "): " + std::strerror(failed);
  } else {
    int status = 0;
    pid_t waited;
    do {
      waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // The spooler read the job through the descriptor it shares with us,
    // so the file position tells how much of it it took.
    const off_t taken = ::lseek(job_, 0, SEEK_CUR);
    const std::string said = errors >= 0 ? firstLine(errors) : std::string();
    if (waited != child) {
      reason_ = "lost track of the print spooler (" + name + ")";
    } else if (WIFSIGNALED(status)) {
      reason_ = said.empty() ? name + " was ended by signal " + std::to_string(WTERMSIG(status)) : said;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      reason_ = said.empty() ? name + " ended with exit status " + std::to_string(WEXITSTATUS(status)) : said;
    } else if (taken < size_) {
      reason_ = name + " read only " + std::to_string(taken < 0 ? 0 : taken) + " of " + std::to_string(size_) +
                " bytes of the job";
    } else {
      printed = true;
    }
  }
  if (errors >= 0) ::close(errors);
  release();
  return printed;
}

}  // namespace selfdoc
