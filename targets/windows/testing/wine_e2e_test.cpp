// The Windows programs under wine, in a tmux pane, held to the Linux ones:
// the same document shows the same screens, character for character, for
// the same keys, and prints the same bytes; selfdoc.exe makes documents
// that the Linux tool reads; a Windows document is one file.
//
// wine renders its console into the pane as escape sequences. It does not
// switch to the viewer's own screen buffer and back (what the viewer drew
// stays in the pane after it ends) and does not follow a pane that changes
// size, so the sizes are tried at start. The tests share one wine prefix,
// which CTest makes first (targets/windows/wine-prefix); they skip, naming
// the package, where wine or the cross build is missing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/cups_server.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

extern char** environ;

namespace selfdoc {
namespace {

const std::string windowsFolder = SELFDOC_BINARY_DIR "/windows";
const std::string winePrefix = SELFDOC_WINE_PREFIX;
const std::string guideText = SELFDOC_SOURCE_DIR "/doc/guide.txt";

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Why the Windows programs cannot run here, or empty.
std::string whyNot() {
  if (!onPath("wine")) return "wine is not installed (Debian packages wine, wine64)";
  if (!fileExists(windowsFolder + "/selfdoc-viewer.exe"))
    return "no Windows build in " + windowsFolder + " (Debian package g++-mingw-w64-x86-64)";
  if (!fileExists(winePrefix + "/.selfdoc-ready"))
    return "no wine prefix in " + winePrefix + " (ctest makes it: ctest -R windows)";
  return std::string();
}

#define SKIP_WITHOUT_WINE()                               \
  do {                                                    \
    if (const std::string why = whyNot(); !why.empty()) { \
      GTEST_SKIP() << why;                                \
    }                                                     \
  } while (false)

const std::vector<std::string> wineEnvironment = {"WINEPREFIX=" + winePrefix, "WINEDEBUG=-all"};

struct Ran {
  int status = -1;
  std::string output;
};

// Runs a program (no shell) in `folder` with the wine variables set, its
// standard input read from `input`, its standard output collected and
// standard error left to the test's.
Ran run(const std::vector<std::string>& argv, const std::string& folder, const std::string& input = "/dev/null") {
  Ran ran;
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), wineEnvironment.begin(), wineEnvironment.end());
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return ran;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) ran.output.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(out[0]);
  return ran;
}

// The guide as a document for one system, made by the Linux tool from the
// build tree (so --target finds the Windows stub there).
std::string makeGuide(const std::string& folder, const std::string& name, const std::string& target) {
  const std::string path = folder + "/" + name;
  const Ran built = run({binaryPath("selfdoc"), "build", guideText, "-o", path, "--target", target, "--title",
                         "selfdoc User Guide", "--background", "SELFDOC"},
                        folder);
  EXPECT_EQ(built.status, 0) << "selfdoc build --target " << target;
  return path;
}

Tmux::Options pane(int width = 80, int height = 25) {
  Tmux::Options options;
  options.width = width;
  options.height = height;
  options.environment = wineEnvironment;
  return options;
}

// Rows of the pane once they have stopped changing.
TmuxRows settled(Tmux& tmux) {
  TmuxRows last = tmux.capture();
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    TmuxRows now = tmux.capture();
    if (now == last) return now;
    last = std::move(now);
  }
  return last;
}

std::string differences(const TmuxRows& expected, const TmuxRows& got) {
  std::string text;
  for (std::size_t r = 0; r < std::max(expected.size(), got.size()); ++r) {
    const std::string e = r < expected.size() ? expected[r] : "";
    const std::string g = r < got.size() ? got[r] : "";
    if (e != g) text += "row " + std::to_string(r + 1) + "\n  linux: [" + e + "]\n  wine:  [" + g + "]\n";
  }
  return text;
}

// One key for both panes: a tmux key name, or bytes typed as they are.
// wine's console does not read tmux's Home and End; it reads ESC [ H and
// ESC [ F.
struct Key {
  Key(std::string key, std::string wineBytes = {}) : name(std::move(key)), forWine(std::move(wineBytes)) {}
  std::string name;
  std::string forWine;  // literal bytes for wine, when they differ
};

void send(Tmux& tmux, const std::string& key, bool literal) {
  if (literal) {
    tmux.sendLiteral(key);
  } else {
    tmux.sendKeys({key});
  }
}

// The two panes, driven key by key in step: the key goes to Linux, its
// screen is awaited, then the key goes to wine, whose screen must become
// the same. One key at a time: wine reads Esc and the next key sent
// together as Alt with that key.
class SideBySide {
 public:
  SideBySide(Tmux& linux, Tmux& wine) : linux_(linux), wine_(wine) {}

  // Both screens after start, once Linux shows `text`.
  void start(const std::string& text) {
    ASSERT_TRUE(linux_.waitForText(text));
    expectSame("start");
  }

  void press(const Key& key) {
    // With the colours: F and B change nothing else.
    const std::string before = linux_.captureWithEscapes();
    send(linux_, key.name, false);
    // A key that leaves the Linux screen as it was is a fault of the script.
    ASSERT_TRUE(linux_.waitFor([&](const TmuxRows&) { return linux_.captureWithEscapes() != before; }))
        << "the Linux screen did not change for " << key.name;
    send(wine_, key.forWine.empty() ? key.name : key.forWine, !key.forWine.empty());
    expectSame(key.name);
  }

  // Each character typed as its own key.
  void type(const std::string& text) {
    for (char c : text) press({std::string(1, c), std::string(1, c)});
  }

  void expectSame(const std::string& after) {
    const TmuxRows expected = settled(linux_);
    const bool same = wine_.waitFor([&](const TmuxRows& rows) { return rows == expected; });
    EXPECT_TRUE(same) << "after " << after << ":\n" << differences(expected, wine_.capture());
    ++screens_;
  }

  int screens() const { return screens_; }

 private:
  Tmux& linux_;
  Tmux& wine_;
  int screens_ = 0;
};

std::string fileText(const std::string& path) { return readFile(path); }

TEST(WindowsUnderWine, TheGuideShowsTheScreensOfLinuxAndPrintsTheSameBytes) {
  SKIP_WITHOUT_WINE();
  TempDir dir;
  const std::string linuxGuide = makeGuide(dir.path(), "guide", "linux");
  const std::string windowsGuide = makeGuide(dir.path(), "GUIDE.EXE", "windows");
  Tmux linux(pane());
  Tmux wine(pane());
  ASSERT_TRUE(linux.start({linuxGuide}));
  ASSERT_TRUE(wine.start({"wine", windowsGuide}));
  SideBySide both(linux, wine);
  both.start("Enter Selection:");

  const std::string home = "\x1b[H";
  const std::string end = "\x1b[F";
  // The pager: down a screen, to the end and back, a line, sideways with
  // the markers.
  for (const Key& key : std::vector<Key>{{"1"}, {"NPage"}, {"End", end}, {"Home", home}, {"Down"}, {"Right"},
                                         {"Right"}, {"Tab"}, {"Left"}, {"BTab"}, {"C-Right"}, {"C-Left"}}) {
    both.press(key);
  }
  // A search with its highlight, and on to the next match.
  both.press({"F3"});
  both.type("document");
  both.press({"Enter"});
  both.press({"Space"});
  // Go to page 5.
  both.press({"F1"});
  both.type("5");
  both.press({"Enter"});
  // Colours: the text area in its new colours, where wine draws them as
  // Linux does (F twice from white makes blue on blue, which shows
  // nothing, as on a PC).
  for (const Key& key : std::vector<Key>{{"f"}, {"F"}, {"b"}}) both.press(key);
  const auto linuxCells = linux.captureCells();
  const auto wineCells = wine.captureCells();
  ASSERT_GE(linuxCells.size(), 24u);
  ASSERT_GE(wineCells.size(), 24u);
  for (std::size_t row = 2; row < 23; ++row) {
    for (std::size_t column = 0; column < 80; ++column) {
      EXPECT_EQ(wineCells[row][column].foreground, linuxCells[row][column].foreground) << row + 1 << "," << column + 1;
      EXPECT_EQ(wineCells[row][column].background, linuxCells[row][column].background) << row + 1 << "," << column + 1;
    }
  }

  // Back to the menu and print all pages to a file.
  both.press({"Escape"});
  both.press({"2"});
  both.type("OUT.TXT");
  // Enter on the other four fields as they are, then any key prints.
  for (int field = 0; field < 5; ++field) both.press({"Enter"});
  both.press({"Enter"});
  EXPECT_GT(both.screens(), 30);
  ASSERT_TRUE(linux.waitForText("Enter Selection:"));
  ASSERT_TRUE(wine.waitForText("Enter Selection:"));
  const std::string linuxPrint = fileText(linux.directory() + "/OUT.TXT");
  EXPECT_GT(linuxPrint.size(), 10000u);
  EXPECT_EQ(fileText(wine.directory() + "/OUT.TXT"), linuxPrint) << "the printed bytes";

  // Esc ends both with exit status 0.
  linux.sendKeys({"Escape"});
  ASSERT_TRUE(linux.waitForExit());
  wine.sendKeys({"Escape"});
  ASSERT_TRUE(wine.waitForExit(std::chrono::seconds(20)));
  EXPECT_EQ(linux.exitStatus(), 0);
  EXPECT_EQ(wine.exitStatus(), 0);
}

TEST(WindowsUnderWine, LargerAndSmallerWindowsAreServedAsOnLinux) {
  SKIP_WITHOUT_WINE();
  TempDir dir;
  const std::string linuxGuide = makeGuide(dir.path(), "guide", "linux");
  const std::string windowsGuide = makeGuide(dir.path(), "GUIDE.EXE", "windows");
  struct Size {
    int width, height;
    const char* shows;
  };
  // Centred in a larger one; at 24 rows the bottom row is row 24 while the
  // message bar holds only the pattern.
  for (const Size& size : {Size{100, 30, "Enter Selection:"}, Size{80, 24, "Enter Selection:"}}) {
    Tmux linux(pane(size.width, size.height));
    Tmux wine(pane(size.width, size.height));
    ASSERT_TRUE(linux.start({linuxGuide}));
    ASSERT_TRUE(wine.start({"wine", windowsGuide}));
    SideBySide both(linux, wine);
    both.start(size.shows);
    both.press({"1"});
  }
  // Smaller: the request to make it larger, with this console's words.
  Tmux wine(pane(70, 20));
  ASSERT_TRUE(wine.start({"wine", windowsGuide}));
  EXPECT_TRUE(wine.waitForText("Please make the console window at least 80 x 25 (it is 70 x 20 now)."));
}

TEST(WindowsUnderWine, TheResidentModeIsRefusedWithAClearLine) {
  SKIP_WITHOUT_WINE();
  TempDir dir;
  const std::string windowsGuide = makeGuide(dir.path(), "GUIDE.EXE", "windows");
  Tmux wine(pane());
  ASSERT_TRUE(wine.start({"wine", windowsGuide, "tsr:2"}));
  ASSERT_TRUE(wine.waitForExit(std::chrono::seconds(20)));
  EXPECT_EQ(wine.exitStatus(), 0);
  EXPECT_TRUE(rowsShow(wine.capture(), "Resident mode is not available on Windows (there is no hot key pop-up)."));
}

TEST(WindowsUnderWine, ADamagedDocumentIsReportedAndWaitsForAKey) {
  SKIP_WITHOUT_WINE();
  TempDir dir;
  const std::string windowsGuide = makeGuide(dir.path(), "GUIDE.EXE", "windows");
  std::string bytes = readFile(windowsGuide);
  bytes.pop_back();
  ASSERT_TRUE(writeFile(dir.file("BAD.EXE"), bytes));
  Tmux wine(pane());
  ASSERT_TRUE(wine.start({"wine", dir.file("BAD.EXE")}));
  ASSERT_TRUE(wine.waitForText("Press Return"));
  EXPECT_TRUE(rowsShow(wine.capture(), "Unable to open document.  File may have been modified."));
  EXPECT_FALSE(wine.paneDead());
  wine.sendKeys({"Enter"});
  ASSERT_TRUE(wine.waitForExit(std::chrono::seconds(20)));
  EXPECT_EQ(wine.exitStatus(), 0);
}

TEST(WindowsUnderWine, ADocumentRunsFromAPathWithSpacesAndLettersBeyondAscii) {
  SKIP_WITHOUT_WINE();
  TempDir dir;
  const std::string folder = dir.file("my d\xC3\xB6" "cuments");
  std::filesystem::create_directory(folder);
  const std::string document = makeGuide(folder, "Gu\xC3\xAD" "de of \xE2\x82\xAC.exe", "windows");
  Tmux wine(pane());
  ASSERT_TRUE(wine.start({"wine", document}));
  EXPECT_TRUE(wine.waitForText("Enter Selection:"));
  wine.sendKeys({"4"});
  ASSERT_TRUE(wine.waitForExit(std::chrono::seconds(20)));
  EXPECT_EQ(wine.exitStatus(), 0);
}

TEST(WindowsUnderWine, SelfdocExeMakesDocumentsThatTheLinuxToolReads) {
  SKIP_WITHOUT_WINE();
  TempDir dir;
  // Box drawing and an accent that code page 437 has, and a letter it
  // lacks, which the Windows Unicode library gives its plain form.
  const std::string text = "Notes made on Windows\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9 M\xC4\x81ori\n";
  ASSERT_TRUE(writeFile(dir.file("notes.txt"), text));
  const std::string tool = windowsFolder + "/selfdoc.exe";
  Ran built = run({"wine", tool, "build", "notes.txt", "-o", "NOTES.EXE", "--title", "Notes"}, dir.path());
  ASSERT_EQ(built.status, 0) << built.output;
  // Once more over the document it made: the replace of an existing file.
  built = run({"wine", tool, "build", "notes.txt", "-o", "NOTES.EXE", "--title", "Notes again"}, dir.path());
  ASSERT_EQ(built.status, 0) << built.output;
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u) << "no temporary file is left";

  const std::string expected = "Notes made on Windows\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9 Maori\n";
  const Ran dumped = run({binaryPath("selfdoc"), "dump", dir.file("NOTES.EXE")}, dir.path());
  EXPECT_EQ(dumped.status, 0);
  EXPECT_EQ(dumped.output, expected);
  const Ran info = run({binaryPath("selfdoc"), "info", dir.file("NOTES.EXE")}, dir.path());
  EXPECT_NE(info.output.find("platform:          Windows (PE)\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("title:             \"Notes again\"\n"), std::string::npos) << info.output;
  // And selfdoc.exe reads it back too, as UTF-8.
  const Ran windowsDump = run({"wine", tool, "dump", "NOTES.EXE"}, dir.path());
  EXPECT_EQ(windowsDump.status, 0);
  EXPECT_EQ(windowsDump.output, expected);
  // A document for Linux from Windows, with the stub named.
  const Ran forLinux = run({"wine", tool, "build", "notes.txt", "-o", "notes", "--target", "linux", "--stub",
                            "Z:" + binaryPath("selfdoc-viewer")},
                           dir.path());
  EXPECT_EQ(forLinux.status, 0);
  const Ran linuxInfo = run({binaryPath("selfdoc"), "info", dir.file("notes")}, dir.path());
  EXPECT_NE(linuxInfo.output.find("platform:          Linux (ELF)\n"), std::string::npos) << linuxInfo.output;

  // Standard input that proves not to be UTF-8 only at its end is read
  // again as code page 437, from a copy larger than the tool keeps in
  // memory (the rest in a scratch file).
  std::string piped;
  for (int i = 0; piped.size() < (std::size_t{5} << 20); ++i) piped += "line " + std::to_string(i) + " of the text\n";
  piped += "\x82t\xE9\n";
  ASSERT_TRUE(writeFile(dir.file("piped.txt"), piped));
  const Ran fromInput = run({"wine", tool, "build", "-", "-o", "PIPED.EXE"}, dir.path(), dir.file("piped.txt"));
  ASSERT_EQ(fromInput.status, 0) << fromInput.output;
  const Ran linuxBuilt = run({binaryPath("selfdoc"), "build", "-", "-o", "piped"}, dir.path(), dir.file("piped.txt"));
  ASSERT_EQ(linuxBuilt.status, 0);
  const Ran pipedDump = run({binaryPath("selfdoc"), "dump", "PIPED.EXE", "--encoding", "cp437"}, dir.path());
  EXPECT_EQ(pipedDump.status, 0);
  EXPECT_EQ(pipedDump.output.substr(pipedDump.output.size() - 4), "\x82t\xE9\n");
  EXPECT_TRUE(pipedDump.output == run({binaryPath("selfdoc"), "dump", "piped", "--encoding", "cp437"}, dir.path()).output)
      << "the same pages as the Linux tool makes";
}

// A web page from selfdoc.exe, with the web viewer's page named as its
// stub, reads back with both tools.
TEST(WindowsUnderWine, SelfdocExeMakesWebPagesFromTheViewersPage) {
  SKIP_WITHOUT_WINE();
  const std::string viewerPage = binaryPath("selfdoc-viewer.html");
  if (!fileExists(viewerPage)) GTEST_SKIP() << "no selfdoc-viewer.html: the web viewer is built where emscripten is (Debian package emscripten)";
  TempDir dir;
  const std::string text = "A page made on Windows\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 <b>&amp;</b>\n";
  ASSERT_TRUE(writeFile(dir.file("notes.txt"), text));
  const std::string tool = windowsFolder + "/selfdoc.exe";
  const Ran built = run({"wine", tool, "build", "notes.txt", "-o", "notes.html", "--target", "html", "--stub",
                         "Z:" + viewerPage},
                        dir.path());
  ASSERT_EQ(built.status, 0) << built.output;
  const Ran dumped = run({binaryPath("selfdoc"), "dump", dir.file("notes.html")}, dir.path());
  EXPECT_EQ(dumped.status, 0);
  EXPECT_EQ(dumped.output, text);
  const Ran info = run({binaryPath("selfdoc"), "info", dir.file("notes.html")}, dir.path());
  EXPECT_NE(info.output.find("platform:          web page (HTML)\n"), std::string::npos) << info.output;
  const Ran windowsDump = run({"wine", tool, "dump", "notes.html"}, dir.path());
  EXPECT_EQ(windowsDump.status, 0);
  EXPECT_EQ(windowsDump.output, text);
}

TEST(WindowsUnderWine, SelfdocExeViewShowsADocumentMadeForLinux) {
  SKIP_WITHOUT_WINE();
  TempDir dir;
  const std::string linuxGuide = makeGuide(dir.path(), "guide", "linux");
  Tmux wine(pane());
  ASSERT_TRUE(wine.start({"wine", windowsFolder + "/selfdoc.exe", "view", linuxGuide}));
  ASSERT_TRUE(wine.waitForText("Enter Selection:"));
  wine.sendKeys({"1"});
  EXPECT_TRUE(wine.waitForText("Page  1 of "));  // however long the guide is
  // Ctrl+C ends it, as it ends any console program.
  wine.sendKeys({"C-c"});
  EXPECT_TRUE(wine.waitForExit(std::chrono::seconds(20)));
}

// PRN through the Windows spooler: wine's is CUPS, so a scheduler of the
// test's own with a raw queue as the default printer is the printer.
TEST(WindowsUnderWine, PrnGoesToTheDefaultPrinterAsTheRawBytes) {
  SKIP_WITHOUT_WINE();
  CupsServer cups;
  if (!cups.unavailable().empty()) GTEST_SKIP() << cups.unavailable();
  const std::string job = cups.file("job.out");
  ASSERT_TRUE(cups.addRawQueue("Raw", job)) << cups.log();
  ASSERT_EQ(cups.client({"lpadmin", "-d", "Raw"}).status, 0);
  TempDir dir;
  const std::string windowsGuide = makeGuide(dir.path(), "GUIDE.EXE", "windows");
  Tmux::Options options = pane();
  options.environment.push_back("CUPS_SERVER=" + cups.socket());
  Tmux wine(options);
  ASSERT_TRUE(wine.start({"wine", windowsGuide}));
  ASSERT_TRUE(wine.waitForText("Enter Selection:"));
  // All pages to a file, then to PRN, the dialog's first answer. The keys
  // wait in the console until the dialog reads them.
  for (const char* device : {"PAGES.TXT", ""}) {
    wine.sendKeys({"2"});
    ASSERT_TRUE(wine.waitForText("Device or File Name"));
    if (*device != '\0') wine.sendLiteral(device);
    for (int field = 0; field < 5; ++field) wine.sendKeys({"Enter"});
    ASSERT_TRUE(wine.waitForText("Press a key to continue"));
    wine.sendKeys({"Enter"});
    ASSERT_TRUE(wine.waitForNoText("Device or File Name"));
  }
  const std::string pages = readFile(wine.directory() + "/PAGES.TXT");
  ASSERT_GT(pages.size(), 100u);
  ASSERT_TRUE(cups.waitUntilDone("Raw", job)) << cups.log();
  EXPECT_EQ(readFile(job), pages) << "the printer gets the code page 437 bytes as they are";
}

TEST(WindowsUnderWine, TheWindowsDocumentIsOneFileThatNeedsNoDll) {
  SKIP_WITHOUT_WINE();
  if (!onPath("x86_64-w64-mingw32-objdump")) GTEST_SKIP() << "no x86_64-w64-mingw32-objdump (Debian package binutils-mingw-w64-x86-64)";
  const Ran imports = run({"x86_64-w64-mingw32-objdump", "-p", windowsFolder + "/selfdoc-viewer.exe"}, windowsFolder);
  ASSERT_EQ(imports.status, 0);
  std::vector<std::string> dlls;
  std::size_t at = 0;
  while ((at = imports.output.find("DLL Name: ", at)) != std::string::npos) {
    at += 10;
    dlls.push_back(imports.output.substr(at, imports.output.find('\n', at) - at));
  }
  // The system's own DLLs only: no libstdc++, libgcc or winpthread beside it.
  EXPECT_EQ(dlls, (std::vector<std::string>{"KERNEL32.dll", "msvcrt.dll", "WINSPOOL.DRV"}));
}

}  // namespace
}  // namespace selfdoc
