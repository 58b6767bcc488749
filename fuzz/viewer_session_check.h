// The viewer session check: a document and a sequence of keys run through
// the whole viewer (startUp to the end of the program) on the screen model,
// with the document served from memory. It holds that
//
// - every cell drawn or read lies on the 80 x 25 grid;
// - whenever the pager waits for a key, its screen is what the document
//   says: row 1 the title and the page status, rows 2-24 the 23 lines from
//   topLine as ReferenceDocument reads them, cut at the sideways offset with
//   the markers, in the text attribute (a search highlight aside);
// - a search match is a real occurrence of the search text;
// - the program ends, with exit code 0, and leaves the screen and the
//   cursor as it found them;
// - (fuzz build) no window read names a slot outside the window.
//
// Input: byte 0 flags (bit 0 a monochrome adapter; bits 1-2 the command
// tail: none, "TSR:1", "/x tsr:4 y", "TSR:"; bits 3-7 n, the nth file read
// fails), byte 1 the number of key bytes that follow, then the keys, then
// the document file. A key byte below 0x40 is a key from keyTable, waited
// for; 0x40-0x7F the same key typed while a search or print run polls; from
// 0x80 a character (0x20-0x5F, then 0x60-0x9F), waited for. In a document
// of more than longDocumentLines lines F3 and the space bar are left out.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/program.h"
#include "app/start_up.h"
#include "console/display.h"
#include "console/keyboard.h"
#include "findings.h"
#include "memory_dos_services.h"
#include "reference_document.h"
#include "services/faulty_services.h"
#include "window_read_log.h"

namespace selfdoc::fuzz {

namespace session {

constexpr std::array<KeyCode, 64> keyTable = {
    keyUp,  keyDown,     keyPageUp,   keyPageDown,  keyHome,      keyEnd,    keyLeft,   keyRight,
    keyTab, keyShiftTab, keyCtrlLeft, keyCtrlRight, keyF1,        keyF2,     keyF3,     keyF4,
    keyF10, keySpace,    keyEscape,   keyEnter,     keyBackspace, keyInsert, keyDelete, 'F',
    'f',    'B',         'b',         '1',          '2',          '3',       '4',       '0',
    '5',    '7',         '9',         '-',          'i',          'I',       'a',       0,
    -45,    -63,         -64,         -65,          -66,          -67,       -133,      -134,
    255,    -255,        1,           127,          'P',          'R',       'N',       ' ',
    '=',    'E',         'e',         219,          -3,           -14,       -115,      -116};

// Thrown by the keyboard when the viewer goes on asking for keys long after
// they ran out: a session that does not end.
struct SessionStuck {
  const char* what;
};

class GridDisplay : public CellDisplay {
 public:
  explicit GridDisplay(Findings& findings) : findings_(findings) {}
  ScreenCell cell(int index) const override {
    if (!onGrid(index, "read")) return ScreenCell{};
    return CellDisplay::cell(index);
  }
  void setCell(int index, ScreenCell value) override {
    if (onGrid(index, "written")) CellDisplay::setCell(index, value);
  }

 private:
  bool onGrid(int index, const char* how) const {
    return findings_.expect(index >= 0 && index < screenCellCount, [&] {
      return std::string("screen cell ") + std::to_string(index) + " " + how + ", off the grid";
    });
  }
  Findings& findings_;
};

struct Key {
  KeyCode code;
  bool duringRun;
};

inline Key keyOf(uint8_t b) {
  if (b < 0x40) return {keyTable[b], false};
  if (b < 0x80) return {keyTable[b - 0x40u], true};
  return {static_cast<KeyCode>(b - 0x60), false};
}

class SessionKeys : public KeySource {
 public:
  static constexpr int waitsPastEnd = 64;
  static constexpr int64_t pollLimit = 400'000'000;

  SessionKeys(std::vector<Key> keys, std::function<void()> atWait)
      : keys_(std::move(keys)), atWait_(std::move(atWait)) {}

  KeyCode readKey() override {
    if (++polls_ > pollLimit) throw SessionStuck{"the viewer polls the keyboard without end"};
    if (next_ < keys_.size() && keys_[next_].duringRun) return keys_[next_++].code;
    return 0;
  }
  KeyCode nextKey() override {
    atWait_();
    if (next_ < keys_.size()) return keys_[next_++].code;
    if (++pastEnd_ > waitsPastEnd) throw SessionStuck{"the viewer keeps waiting for keys after Esc after Esc"};
    return keyEscape;
  }

 private:
  std::vector<Key> keys_;
  std::function<void()> atWait_;
  std::size_t next_ = 0;
  int pastEnd_ = 0;
  int64_t polls_ = 0;
};

// The screen the pager must show, worked out from the document alone.
class PagerScreen {
 public:
  explicit PagerScreen(const ReferenceDocument& ref) : ref_(ref) {}

  // The text of document line n as the pager shows it.
  const std::string& line(int32_t n) {
    static const std::string none;
    const int32_t l = ref_.linesPerPage();
    const int32_t last = ref_.pageCount() * (l + 1) - 1;
    if (n < 1 || n > last) return none;
    const int32_t page = n / (l + 1) + 1;
    const int32_t k = n % (l + 1);
    if (k == 0) {
      if (separator_.empty() && ref_.trailer().pageSeparators != 0) separator_ = ref_.separator();
      return ref_.trailer().pageSeparators != 0 ? separator_ : none;
    }
    auto found = pages_.find(page);
    if (found == pages_.end()) {
      if (pages_.size() > 64) pages_.clear();
      found = pages_.emplace(page, ref_.pageLines(page)).first;
    }
    return found->second[static_cast<std::size_t>(k - 1)];
  }

  // A text row: at offset 1 the first 80 characters; further right a left
  // marker and characters h + 1 to h + 79; a right marker over column 80
  // when the line goes on past it.
  static std::string row(std::string_view s, int32_t h) {
    std::string out(80, ' ');
    if (h <= 1) {
      for (std::size_t i = 0; i < 80 && i < s.size(); ++i) out[i] = s[i];
    } else {
      out[0] = '\xAE';
      for (std::size_t c = 2; c <= 80; ++c) {
        const std::size_t at = static_cast<std::size_t>(h) + c - 1;  // 1-based character
        if (at <= s.size()) out[c - 1] = s[at - 1];
      }
    }
    if (s.size() > static_cast<std::size_t>(h) + 79) out[79] = '\xAF';
    return out;
  }

 private:
  const ReferenceDocument& ref_;
  std::map<int32_t, std::vector<std::string>> pages_;
  std::string separator_;
};

inline std::string rowText(const Display& display, int row) {
  std::string s;
  for (int c = 1; c <= screenColumns; ++c) s += static_cast<char>(display.cell(cellIndex(row, c)).character);
  return s;
}

inline std::string keyHelpBar(const Program& program) {
  std::string text(" F1-Page#                   F3-Search   F/B-Colors                   ESC-Menu");
  if (program.document.trailer.printAllowed != 0) text.replace(12, 13, "F2-Print Page");
  if (program.viewer.residentFlag != 0) text.replace(53, 12, "F10-Exit TSR");
  if (program.search.continueHint != 0) text.replace(0, 26, "SPACE BAR-Continue Search ");
  std::string bar = " " + text;
  bar.resize(80, ' ');
  return bar;
}

inline std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Called at every key wait: checks the screen when the wait is the pager's,
// and says whether it was.
inline bool checkPagerWait(Findings& findings, const Program& program, const Display& display,
                           PagerScreen& expected, const ReferenceDocument& ref, bool contentKnown) {
  const ViewerState& viewer = program.viewer;
  const bool cursorHidden = (display.cursorShape() & 0x2000u) != 0;
  if (viewer.inPager == 0 || viewer.drawnTop != viewer.topLine || !cursorHidden ||
      rowText(display, 25) != keyHelpBar(program)) {
    return false;
  }
  const int32_t l = ref.linesPerPage();
  const int32_t top = viewer.topLine;
  const int32_t textLines = ref.pageCount() * (l + 1);
  const int32_t lastTop = textLines - 23;
  const std::string at = " at topLine " + std::to_string(top);
  if (!findings.expect(top >= 1 && (top <= lastTop || top == 1), [&] {
        return std::string("the pager waits" + at + " of a document of " + std::to_string(textLines) +
                           " lines");
      })) {
    return true;
  }
  const int32_t h = viewer.columnOffset;
  if (!findings.expect(h >= 1 && h <= 30,
                       [&] { return std::string("the pager waits at columnOffset " + std::to_string(h)); }))
    return true;

  // Row 1: a blank, the 35 characters of the title, blanks, the status.
  std::string title(80, ' ');
  for (std::size_t i = 0; i < 35; ++i) title[1 + i] = ref.trailer().title[i];
  const std::string status =
      "Page  " + std::to_string(top / (l + 1) + 1) + " of " + std::to_string(ref.pageCount()) + "   ";
  for (std::size_t i = 0; i < 18 && i < status.size(); ++i) title[62 + i] = status[i];
  if (!findings.expect(rowText(display, 1) == title, [&] {
        return std::string("row 1" + at + " shows " + shown(rowText(display, 1)) + ", expected " +
                           shown(title) + firstDifference(rowText(display, 1), title));
      })) {
    return true;
  }

  const auto textAttribute = static_cast<uint8_t>(viewer.viewAttribute & 0xFFu);
  const uint8_t highlightAttribute = viewer.viewAttribute > 111 ? 15 : 112;
  for (int row = 2; row <= 24; ++row) {
    const std::string& s = expected.line(top + row - 2);
    if (contentKnown) {
      const std::string want = PagerScreen::row(s, h);
      const std::string got = rowText(display, row);
      if (!findings.expect(got == want, [&] {
            return std::string("row " + std::to_string(row) + at + ", offset " + std::to_string(h) + " shows " +
                               shown(got) + ", expected " + shown(want) + firstDifference(got, want));
          })) {
        return true;
      }
    }
    for (int c = 1; c <= screenColumns; ++c) {
      const uint8_t a = display.cell(cellIndex(row, c)).attribute;
      // A highlight stays until the rows are drawn again, which a match on
      // the same screen (the start of the document, its last screen) does
      // not do; so older highlights may stand beside the newest.
      if (!findings.expect(a == textAttribute || a == highlightAttribute, [&] {
            return std::string("row " + std::to_string(row) + " column " + std::to_string(c) + at +
                               " has attribute " + std::to_string(a));
          })) {
        return true;
      }
    }
  }

  // A match just found: the line above the resume line holds the text.
  if (contentKnown && program.search.continueHint != 0 && program.search.resumeLine != 0) {
    const std::string line = upper(expected.line(program.search.resumeLine - 1));
    findings.expect(line.find(program.search.searchText) != std::string::npos, [&] {
      return std::string("a match for " + shown(program.search.searchText) + " on line " +
                         std::to_string(program.search.resumeLine - 1) + ", which holds " + shown(line));
    });
  }
  return true;
}

}  // namespace session

constexpr int64_t longDocumentLines = 50'000;

// What a session went through, for tests that must know the check did check.
struct SessionReport {
  int pagerScreens = 0;     // pager waits whose screen was checked
  int64_t windowReads = 0;  // windowSlot calls seen (fuzz build only)
};

inline std::string checkViewerSessionInput(const uint8_t* data, std::size_t size,
                                           SessionReport* report = nullptr) {
  using namespace session;
  Findings findings;
  const uint8_t flags = size > 0 ? data[0] : 0;
  const std::size_t keyBytes = size > 1 ? data[1] : 0;
  const std::size_t keysEnd = std::min(size, 2 + keyBytes);
  const std::string_view file(reinterpret_cast<const char*>(data) + keysEnd, size - keysEnd);
  const ReferenceDocument ref(file);
  // A search walks to the end of the document at every space bar; in a long
  // document a few hundred of them take minutes under the sanitizers. The
  // search is fuzzed on shorter ones.
  const bool longDocument =
      ref.opens() && int64_t{ref.pageCount()} * (ref.linesPerPage() + 1) > longDocumentLines;
  std::vector<Key> keys;
  for (std::size_t i = 2; i < keysEnd; ++i) {
    const Key key = keyOf(data[i]);
    if (longDocument && (key.code == keyF3 || key.code == keySpace)) continue;
    keys.push_back(key);
  }

  static const char* const tails[] = {"", "TSR:1", "/x tsr:4 y", "TSR:"};
  MemoryDosServices memory(file, "C:\\VIEWER.EXE", tails[(flags >> 1) & 3u]);
  FaultyDosServices dos(memory);
  const int32_t failingRead = flags >> 3;
  if (failingRead != 0) dos.failRead(failingRead);

  PagerScreen expected(ref);
  GridDisplay display(findings);
  display.setAdapterClass(static_cast<int16_t>((flags & 1u) != 0 ? 1 : 7));
  const std::array<ScreenCell, screenCellCount> before = display.cells();
  const uint16_t cursorShapeBefore = display.cursorShape();
  const uint16_t cursorPositionBefore = display.cursorPosition();

  Program* running = nullptr;
  SessionKeys keyboard(std::move(keys), [&]() {
    if (running == nullptr || !findings.clean() || !ref.indexReadable()) return;
    const bool contentKnown = failingRead == 0 || dos.reads() < failingRead;
    if (checkPagerWait(findings, *running, display, expected, ref, contentKnown) && report != nullptr) {
      ++report->pagerScreens;
    }
  });
  Console console(display, keyboard);
  Program program(console, dos);
  running = &program;

  windowReadLog() = WindowReadLog{};
  int code = -1;
  try {
    code = startUp(program);
  } catch (const SessionStuck& stuck) {
    findings.note(stuck.what);
    return findings.first();
  }
  findings.expect(code == 0,
                  [&] { return std::string("the viewer ends with exit code " + std::to_string(code)); });
  findings.expect(display.cells() == before,
                  [&] { return std::string("the screen is not given back as it was found"); });
  findings.expect(
      display.cursorShape() == cursorShapeBefore && display.cursorPosition() == cursorPositionBefore,
      [&] { return std::string("the cursor is not given back as it was found"); });
  const WindowReadLog& log = windowReadLog();
  if (report != nullptr) report->windowReads = log.reads;
  findings.expect(log.outside == 0, [&] {
    return std::string(std::to_string(log.outside) + " window reads outside the window, the first of slot " +
                       std::to_string(log.firstOutsideSlot) + " in a window of " +
                       std::to_string(log.firstOutsideWindowSize) + " slots");
  });
  return findings.first();
}

}  // namespace selfdoc::fuzz
