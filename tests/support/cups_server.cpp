/*
 * Runs a private cupsd as a child process and drives it by spawning the ordinary CUPS command line
 * clients. The constructor checks that the programs exist, then start() writes the configuration,
 * spawns the daemon and polls it until a client gets an answer. Later requests go through
 * client(), which points one child at the private socket and collects its status and output; the
 * queue methods repeat it through administer(), and waitUntilDone() polls with it. A failed start
 * leaves its reason in unavailable_, which makes administer() refuse at once. pid_ is positive
 * only while there is a child to stop.
 */
#include "support/cups_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace selfdoc {

namespace {

constexpr const char* packages = "Debian's cups, cups-bsd, cups-filters and poppler-utils";
// The waiting loops look at the clock between two pauses, so a deadline can be overrun by one
// pause and the call in progress.
constexpr auto pollInterval = std::chrono::milliseconds(100);

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (const std::string& dir : {std::string("/usr/sbin"), std::string("/sbin")}) dirs += ":" + dir;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    // After the last colon find gives npos, which min turns into the end of the string, so the
    // last folder is tried too. For "/bin:/sbin" the pieces are 0 to 4 and 5 to 10; start then
    // becomes 11, past the size of 10, and the loop ends.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The job is typed by cupsd, texttopdf is not asked: a PPD whose filters
// pass text and anything else through unchanged.
constexpr const char* rawPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "RAWFILE.PPD"
*Manufacturer: "selfdoc tests"
*Product: "(raw file)"
*ModelName: "Raw file"
*ShortNickName: "Raw file"
*NickName: "Raw file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsFilter: "text/plain 0 gziptoany"
*cupsFilter: "application/octet-stream 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: Letter
*PageSize Letter: ""
*CloseUI: *PageSize
*DefaultImageableArea: Letter
*ImageableArea Letter: "18 36 594 756"
*DefaultPaperDimension: Letter
*PaperDimension Letter: "612 792"
)ppd";

}  // namespace

CupsServer::CupsServer() {
  if (!onPath("cupsd") || !onPath("lpadmin") || !onPath("lp") || !onPath("lpstat")) {
    unavailable_ = std::string("cupsd, lpadmin, lp or lpstat is missing: install ") + packages;
    return;
  }
  // start() gives its own reason when it can name one; the log stands in for a daemon that exited
  // early or never answered.
  if (!start() && unavailable_.empty()) unavailable_ = "cupsd did not start: " + log();
}

CupsServer::~CupsServer() {
  // With 0 or -1, kill would signal a whole set of processes instead of one child.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  // 0 means the child still runs; its id, once reaped, or -1 on an error ends the loop. dir_ is
  // destroyed after this body, so the daemon is stopped before its folder goes.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(pollInterval);
  }
}

// On false pid_ is -1 when no child is left; after the 30 second timeout it keeps the child's id,
// so that the destructor ends it.
bool CupsServer::start() {
  const std::string& root = dir_.path();
  // The filters run as the lp user: the folder must be open to them, and
  // their temporary folder writable by all.
  ::chmod(root.c_str(), 0755);
  for (const char* sub : {"spool", "cache", "state", "log", "ppd"}) ::mkdir(file(sub).c_str(), 0755);
  ::mkdir(file("tmp").c_str(), 0755);
  ::chmod(file("tmp").c_str(), 01777);
  // Set before the first client() call, which passes it on in CUPS_SERVER.
  socket_ = file("cups.sock");
  // FileDevice Yes lets the queues below use file: device URIs, which cupsd refuses by default.
  const std::string files = "ServerRoot " + root + "\nRequestRoot " + file("spool") + "\nCacheDir " + file("cache") +
                            "\nStateDir " + file("state") + "\nTempDir " + file("tmp") + "\nAccessLog " +
                            file("log/access_log") + "\nErrorLog " + file("log/error_log") + "\nPageLog " +
                            file("log/page_log") + "\nPrintcap " + file("printcap") +
                            "\nFileDevice Yes\n" + (::getuid() == 0 ? "SystemGroup root\n" : "");
  const std::string config = "Listen " + socket_ +
                             "\nBrowsing No\nWebInterface No\nLogLevel debug\n"
                             "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n";
  if (!writeFile(file("cups-files.conf"), files) || !writeFile(file("cupsd.conf"), config) ||
      !writeFile(file("raw.ppd"), rawPpd)) {
    unavailable_ = "cannot write the scheduler's configuration in " + root;
    return false;
  }

  // -f keeps cupsd in the foreground, so the spawned id stays that of the daemon and can be
  // signalled and waited for.
  std::vector<std::string> argv = {"cupsd", "-f", "-c", file("cupsd.conf"), "-s", file("cups-files.conf")};
  // The pointers reach into argv's strings, so argv must stay unchanged until the spawn has
  // returned.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, file("log/cupsd.out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in the order they were added: this must follow the open above, or standard error
  // would copy the test's own output.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") +
                           ":/usr/sbin:/sbin";
  std::vector<char*> env = {const_cast<char*>(path.c_str()), nullptr};
  const int spawned = ::posix_spawnp(&pid_, "cupsd", &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // The id is unspecified after a failed spawn; -1 keeps the destructor away from it.
    pid_ = -1;
    unavailable_ = std::string("cupsd cannot be started: install ") + packages;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (client({"lpstat", "-r"}).status == 0) return true;
    int status = 0;
    // The daemon ended by itself and is now reaped. Its id may be used again by the system, so it
    // is forgotten, and the rest of the 30 seconds is not waited out.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(pollInterval);
  }
  return false;
}

// argv must hold at least the program's name. Status stays -1 when the pipe or the spawn fails and
// is -1 for a client ended by a signal, so 0 means a normal exit. The call has no timeout of its
// own: it returns when the output is closed and the client has ended.
CupsServer::Ran CupsServer::client(const std::vector<std::string>& argv) const {
  Ran ran;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return ran;
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& a : words) args.push_back(a.data());
  args.push_back(nullptr);
  // Only what a client needs: no LPDEST or PRINTER of the caller's.
  const std::string server = "CUPS_SERVER=" + socket_;
  const std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") +
                           ":/usr/sbin:/sbin";
  std::vector<char*> env = {const_cast<char*>(server.c_str()), const_cast<char*>(path.c_str()),
                            const_cast<char*>("LANG=C"), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // The parent's write end is closed by now; left open, read would never report the end of the
  // output.
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n;
    // Reading comes before waitpid, since a client with more output than the pipe holds would
    // block and never exit.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n > 0) ran.output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(out[0]);
  return ran;
}

// A scheduler that answers lpstat may still be busy with its first reload
// on a loaded machine, and lpadmin is then refused for a moment: it is asked
// again for a while before the queue counts as not made.
bool CupsServer::administer(const std::vector<std::string>& argv) {
  if (!unavailable_.empty()) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const Ran ran = client(argv);
    adminOutput_ = ran.output;
    if (ran.status == 0) return true;
    // Looked at after the attempt, so at least one is made.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pollInterval);
  }
}

bool CupsServer::addPdfQueue(const std::string& name, const std::string& output, const std::string& pageSize) {
  // -E after -p enables the queue and lets it accept jobs; before -p it would ask for encryption
  // instead.
  return administer({"lpadmin", "-p", name, "-E", "-v", "file:" + output, "-m",
                     "lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd", "-o", "PageSize=" + pageSize});
}

bool CupsServer::addRawQueue(const std::string& name, const std::string& output) {
  return administer({"lpadmin", "-p", name, "-E", "-v", "file:" + output, "-P", file("raw.ppd")});
}

// An empty queue alone proves nothing, as it is empty before the job arrives too, and a file alone
// may still be growing. Use a fresh output path for each wait: a non-empty file already there
// counts.
bool CupsServer::waitUntilDone(const std::string& queue, const std::string& output, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    struct stat st {};
    const Ran pending = client({"lpstat", "-o", queue});
    // A failed lpstat may also leave the output empty, hence the check of its status.
    if (pending.status == 0 && pending.output.empty() && ::stat(output.c_str(), &st) == 0 && st.st_size > 0) {
      return true;
    }
    std::this_thread::sleep_for(pollInterval);
  }
  return false;
}

std::string CupsServer::log() const {
  std::string text = readFile(file("log/cupsd.out")) + readFile(file("log/error_log"));
  // The end is what matters; the log is long at debug level.
  constexpr std::size_t keep = 4000;
  // Of 10000 bytes, those from 6000 on are kept. The lpadmin words are added after the cut and so
  // stay whole.
  if (text.size() > keep) text = text.substr(text.size() - keep);
  return text + (adminOutput_.empty() ? "" : "lpadmin said: " + adminOutput_);
}

}  // namespace selfdoc
