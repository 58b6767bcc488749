#include "console/console_window_windows.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "console/console_keys_windows.h"
#include "console/host_display.h"
#include "services/wide_text_windows.h"

namespace selfdoc {

namespace {

constexpr DWORD sessionInputMode = ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS;
// How often a session that waits for a key looks whether the window's size
// changed, for consoles that do not say so with an event.
constexpr DWORD sizeLookMs = 250;

ConsoleWindow::Session* activeSession = nullptr;
bool hooksInstalled = false;

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

BOOL WINAPI onConsoleEvent(DWORD event);
LONG WINAPI onCrash(EXCEPTION_POINTERS*);
void endAtExit();

}  // namespace

struct ConsoleWindow::Session final : CellDisplay, KeySource {
  // The adapter class is known before the session starts: start-up asks
  // for it to choose the document's text attribute.
  Session() { adapterClass_ = adapterClassFor(true, std::getenv("NO_COLOR"), std::getenv("SELFDOC_ADAPTER")); }
  ~Session() override { end(); }

  bool start(std::string& error);
  void end();
  // From the handlers, on any thread: the console as it was, once.
  void giveBack();

  bool colourBuffer() const override { return !monochromeBuffer(adapterClass_); }
  void beep() override;
  void flush() override;
  KeyCode readKey() override;
  KeyCode nextKey() override;

  void takeInput();
  bool measure();
  void fullRedraw();
  void present();
  void placeBottomRow();
  void writeRows(int firstGridRow, int lastGridRow, int windowRow);
  void showCursor();
  void push(KeyCode key);

  std::string programName = "selfdoc";
  bool running = false;
  bool shown = false;  // our buffer is the active one
  std::atomic<bool> givenBack{false};
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE original = INVALID_HANDLE_VALUE;
  HANDLE buffer = INVALID_HANDLE_VALUE;
  DWORD savedInputMode = 0;
  // The window of the buffer: where the grid goes.
  SMALL_RECT window{};
  int rowCount = 0;
  int columnCount = 0;
  int left = 0;
  bool tooSmall = false;
  bool barShown = true;
  int staleRow = -1;
  bool presentDue = false;
  std::array<ScreenCell, screenCellCount> drawn{};
  bool drawnValid = false;
  CursorLook shownLook = CursorLook::hidden;
  bool lookKnown = false;
  // Keys read from the console and not yet taken.
  static constexpr int queueCapacity = 64;
  std::array<KeyCode, queueCapacity> queue{};
  int queueHead = 0;
  int queueSize = 0;
};

namespace {

BOOL WINAPI onConsoleEvent(DWORD event) {
  // Ctrl+C, Ctrl+Break, the window closed, log-off, shut-down: the console
  // goes back, then the system's own handler ends the program as it would
  // have (Ctrl+C with STATUS_CONTROL_C_EXIT).
  (void)event;
  if (ConsoleWindow::Session* session = activeSession) session->giveBack();
  return FALSE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
  if (ConsoleWindow::Session* session = activeSession) session->giveBack();
  return EXCEPTION_CONTINUE_SEARCH;
}

void endAtExit() {
  if (activeSession != nullptr) activeSession->end();
}

}  // namespace

bool ConsoleWindow::Session::start(std::string& error) {
  if (running) return true;
  if (activeSession != nullptr) {
    error = programName + ": the console is already in use";
    return false;
  }
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!isConsole(out)) {
    error = programName + ": standard output is not a console; the viewer needs an 80 x 25 console window";
    return false;
  }
  if (!isConsole(in)) {
    error = programName + ": standard input is not a console; the viewer needs an 80 x 25 console window";
    return false;
  }
  const HANDLE own = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (own == INVALID_HANDLE_VALUE) {
    error = programName + ": cannot make a screen in the console: " + windowsErrorText(GetLastError());
    return false;
  }
  input = in;
  original = out;
  buffer = own;
  GetConsoleMode(input, &savedInputMode);

  // The handlers go in before the console is taken, so that any way out
  // after gives it back.
  givenBack = false;
  running = true;
  shown = false;
  activeSession = this;
  if (!hooksInstalled) {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    SetUnhandledExceptionFilter(onCrash);
    std::atexit(endAtExit);
    hooksInstalled = true;
  }
  // Keys one by one, no echo, no line editing, no mouse or selection; Ctrl+C
  // stays the console's signal.
  SetConsoleMode(input, sessionInputMode);
  drawnValid = false;
  lookKnown = false;
  return true;
}

void ConsoleWindow::Session::giveBack() {
  if (givenBack.exchange(true)) return;
  if (shown) SetConsoleActiveScreenBuffer(original);
  SetConsoleMode(input, savedInputMode);
}

void ConsoleWindow::Session::end() {
  if (!running) return;
  giveBack();
  running = false;
  shown = false;
  activeSession = nullptr;
  CloseHandle(buffer);
  buffer = INVALID_HANDLE_VALUE;
  queueSize = 0;
  presentDue = false;
}

void ConsoleWindow::Session::beep() {
  CellDisplay::beep();
  if (!running) return;
  DWORD written = 0;
  WriteConsoleW(shown ? buffer : original, L"\a", 1, &written, nullptr);
}

void ConsoleWindow::Session::push(KeyCode key) {
  queue[static_cast<std::size_t>((queueHead + queueSize) % queueCapacity)] = key;
  ++queueSize;
}

void ConsoleWindow::Session::takeInput() {
  INPUT_RECORD records[16];
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(input, &waiting) || waiting == 0) return;
    // Read no more than the queue can take: the rest waits in the console.
    const int room = queueCapacity - queueSize;
    if (room < 16) return;
    DWORD got = 0;
    if (!ReadConsoleInputW(input, records, 16, &got) || got == 0) return;
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& record = records[i];
      if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        drawnValid = false;
        continue;
      }
      if (record.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
      const KeyCode key = keyCodeFor({k.bKeyDown != 0, k.wVirtualKeyCode, k.wVirtualScanCode,
                                      static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState});
      if (key == 0) continue;
      for (WORD n = 0; n < (k.wRepeatCount > 0 ? k.wRepeatCount : 1) && queueSize < queueCapacity; ++n) push(key);
    }
  }
}

void ConsoleWindow::Session::flush() {
  if (!running) return;
  // With keys already typed ahead no one waits to see this frame: draw once
  // the keys are used up, so a burst of keys costs one frame.
  takeInput();
  if (queueSize > 0) {
    presentDue = true;
    return;
  }
  present();
}

KeyCode ConsoleWindow::Session::readKey() {
  if (!running) return 0;
  takeInput();
  if (queueSize > 0) {
    const KeyCode key = queue[static_cast<std::size_t>(queueHead)];
    queueHead = (queueHead + 1) % queueCapacity;
    --queueSize;
    return key;
  }
  if (presentDue || !drawnValid) present();
  return 0;
}

KeyCode ConsoleWindow::Session::nextKey() {
  // Without a console there will never be a key; Esc lets a waiting loop end.
  for (;;) {
    if (!running) return 27;
    if (const KeyCode key = readKey()) return key;
    const DWORD waited = WaitForSingleObject(input, sizeLookMs);
    if (waited == WAIT_FAILED) {
      end();
      return 27;
    }
    if (waited == WAIT_TIMEOUT && shown && measure()) present();
  }
}

// The window's size now; true when it changed since the last look.
bool ConsoleWindow::Session::measure() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return false;
  // The buffer as large as the window and no larger: nothing to scroll
  // away from the grid.
  const COORD visible{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                      static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
  if ((info.dwSize.X != visible.X || info.dwSize.Y != visible.Y) && SetConsoleScreenBufferSize(buffer, visible)) {
    GetConsoleScreenBufferInfo(buffer, &info);
  }
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const bool changed = rows != rowCount || columns != columnCount || info.srWindow.Left != window.Left ||
                       info.srWindow.Top != window.Top;
  window = info.srWindow;
  rowCount = rows;
  columnCount = columns;
  if (changed) drawnValid = false;
  return changed;
}

void ConsoleWindow::Session::fullRedraw() {
  // 24 rows, the size of many a new window, are enough: see placeBottomRow.
  tooSmall = rowCount < screenRows - 1 || columnCount < screenColumns;
  left = tooSmall ? 0 : (columnCount - screenColumns) / 2;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(buffer, &info);
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  FillConsoleOutputCharacterW(buffer, L' ', cells, COORD{0, 0}, &done);
  FillConsoleOutputAttribute(buffer, 0x07, cells, COORD{0, 0}, &done);
  if (tooSmall) {
    wchar_t notice[120];
    std::swprintf(notice, sizeof notice / sizeof notice[0],
                  L"Please make the console window at least 80 x 25 (it is %d x %d now).", columnCount, rowCount);
    const auto length = static_cast<DWORD>(std::wcslen(notice));
    WriteConsoleOutputCharacterW(buffer, notice, columnCount > 0 && length > static_cast<DWORD>(columnCount) ? static_cast<DWORD>(columnCount) : length,
                                 COORD{window.Left, window.Top}, &done);
  }
  drawnValid = false;
  lookKnown = false;
}

// A window one row short shows rows 1-23 in their places and, on its last
// row, the message bar while it holds a message or a prompt (or the
// cursor), else row 24, as the terminal binding does.
void ConsoleWindow::Session::placeBottomRow() {
  const bool cursorOnBar =
      cursorLookFor(shape_, position_) != CursorLook::hidden && (position_ >> 8) == screenRows - 1;
  const bool wanted = !messageBarSpare_ || cursorOnBar;
  if (wanted == barShown) return;
  barShown = wanted;
  if (rowCount == screenRows - 1) staleRow = barShown ? screenRows - 1 : screenRows - 2;
}

void ConsoleWindow::Session::writeRows(int firstGridRow, int lastGridRow, int windowRow) {
  const int rows = lastGridRow - firstGridRow + 1;
  std::array<CHAR_INFO, screenCellCount> cells{};
  for (int i = 0; i < rows * screenColumns; ++i) {
    const ConsoleCell cell = consoleCellFor(cells_[static_cast<std::size_t>(firstGridRow * screenColumns + i)]);
    cells[static_cast<std::size_t>(i)].Char.UnicodeChar = static_cast<wchar_t>(cell.glyph);
    cells[static_cast<std::size_t>(i)].Attributes = cell.attributes;
  }
  const auto x = static_cast<SHORT>(window.Left + left);
  const auto y = static_cast<SHORT>(window.Top + windowRow);
  SMALL_RECT target{x, y, static_cast<SHORT>(x + screenColumns - 1), static_cast<SHORT>(y + rows - 1)};
  WriteConsoleOutputW(buffer, cells.data(), COORD{screenColumns, static_cast<SHORT>(rows)}, COORD{0, 0}, &target);
}

void ConsoleWindow::Session::present() {
  if (!running) return;
  presentDue = false;
  if (!shown) {
    SetConsoleActiveScreenBuffer(buffer);
    shown = true;
    rowCount = columnCount = 0;
  }
  measure();
  if (!drawnValid) fullRedraw();
  if (!tooSmall) {
    placeBottomRow();
    // Runs of changed rows that lie one under the other in the window go
    // out in one call.
    int runStart = -1;
    int runRow = 0;
    int previousRow = -2;
    for (int gridRow = 0; gridRow <= screenRows; ++gridRow) {
      int row = -1;
      bool changed = false;
      if (gridRow < screenRows) {
        row = terminalRowFor(gridRow, rowCount, barShown);
        const auto from = static_cast<std::size_t>(gridRow * screenColumns);
        changed = row >= 0 && (!drawnValid || gridRow == staleRow ||
                               std::memcmp(&drawn[from], &cells_[from], screenColumns * sizeof(ScreenCell)) != 0);
      }
      if (runStart >= 0 && (!changed || row != previousRow + 1)) {
        writeRows(runStart, gridRow - 1, runRow);
        runStart = -1;
      }
      if (changed && runStart < 0) {
        runStart = gridRow;
        runRow = row;
      }
      previousRow = row;
    }
    drawn = cells_;
    drawnValid = true;
    staleRow = -1;
  }
  showCursor();
}

void ConsoleWindow::Session::showCursor() {
  CursorLook look = tooSmall ? CursorLook::hidden : cursorLookFor(shape_, position_);
  const int row = terminalRowFor(position_ >> 8, rowCount, barShown);
  if (row < 0) look = CursorLook::hidden;
  if (look != CursorLook::hidden) {
    SetConsoleCursorPosition(buffer, COORD{static_cast<SHORT>(window.Left + left + (position_ & 0xFF)),
                                           static_cast<SHORT>(window.Top + row)});
  }
  if (lookKnown && look == shownLook) return;
  lookKnown = true;
  shownLook = look;
  const CONSOLE_CURSOR_INFO info{look == CursorLook::block ? 100u : 25u, look != CursorLook::hidden};
  SetConsoleCursorInfo(buffer, &info);
}

ConsoleWindow::ConsoleWindow() : session_(std::make_unique<Session>()) {}
ConsoleWindow::~ConsoleWindow() = default;

bool ConsoleWindow::start(std::string& error) { return session_->start(error); }
void ConsoleWindow::end() { session_->end(); }
bool ConsoleWindow::running() const { return session_->running; }
void ConsoleWindow::setProgramName(std::string_view invokedAs) {
  const std::size_t slash = invokedAs.find_last_of("/\\:");
  std::string_view name = slash == std::string_view::npos ? invokedAs : invokedAs.substr(slash + 1);
  if (name.size() > 4) {
    const std::string_view extension = name.substr(name.size() - 4);
    if (_strnicmp(extension.data(), ".exe", 4) == 0) name.remove_suffix(4);
  }
  session_->programName = name.empty() ? std::string("selfdoc") : std::string(name);
}
Display& ConsoleWindow::display() { return *session_; }
KeySource& ConsoleWindow::keys() { return *session_; }

void waitForConsoleKey() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (!isConsole(in)) {
    // Not a console: take one byte if there is one; an empty input ends
    // the wait.
    char byte = 0;
    DWORD got = 0;
    if (in != nullptr && in != INVALID_HANDLE_VALUE) ReadFile(in, &byte, 1, &got, nullptr);
    return;
  }
  DWORD saved = 0;
  GetConsoleMode(in, &saved);
  // Ctrl+C is a key like any other here, so the console is never left in
  // this mode.
  SetConsoleMode(in, ENABLE_EXTENDED_FLAGS);
  for (bool done = false; !done;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(in, &record, 1, &got) || got == 0) break;
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    done = keyCodeFor({k.bKeyDown != 0, k.wVirtualKeyCode, k.wVirtualScanCode,
                       static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState}) != 0;
  }
  SetConsoleMode(in, saved);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (isConsole(out)) WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
}

void ringConsoleBell() {
  // The bell goes to the console, never into redirected output.
  DWORD written = 0;
  for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    if (isConsole(handle)) {
      WriteConsoleW(handle, L"\a", 1, &written, nullptr);
      return;
    }
  }
}

}  // namespace selfdoc
