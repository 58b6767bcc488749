// Test support for the viewer: a document file in a temporary folder, the
// real POSIX file services on it (standard output recorded), a plain cell
// display and a keyboard that plays back keys and photographs the screen
// each time the viewer waits for one. Only the viewer's tests include this.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/program.h"
#include "app/start_up.h"
#include "console/display.h"
#include "document/format.h"
#include "support/host_services.h"
#include "support/document_fixture.h"
#include "support/temp_dir.h"

namespace selfdoc {

// The screen as it was when the viewer asked for a key.
struct ScreenShot {
  std::array<ScreenCell, screenCellCount> cells{};
  uint16_t cursorPosition = 0;
  uint16_t cursorShape = 0;
  int beeps = 0;
  bool messageBarSpare = false;  // what the viewer last told the display of row 25

  ScreenCell at(int row, int column) const { return cells[static_cast<std::size_t>(cellIndex(row, column))]; }
  // The characters of columns first to last of a row.
  std::string text(int row, int first = 1, int last = screenColumns) const {
    std::string s;
    for (int c = first; c <= last; ++c) s += static_cast<char>(at(row, c).character);
    return s;
  }
  int cursorRow() const { return (cursorPosition >> 8) + 1; }
  int cursorColumn() const { return (cursorPosition & 0xFF) + 1; }
  bool cursorHidden() const { return (cursorShape & 0x2000u) != 0; }
  bool operator==(const ScreenShot& other) const {
    return cells == other.cells && cursorPosition == other.cursorPosition && cursorShape == other.cursorShape;
  }
};

// Keys for waits (nextKey) and keys typed while a run polls (readKey). A
// wait key is invisible to polling, so a search run does not swallow the
// keys meant for the pager after it; a poll key is what the user types
// during a run. Used up, waits answer Esc so that every screen ends.
class RigKeys : public KeySource {
 public:
  explicit RigKeys(const CellDisplay& display) : display_(display) {}

  void press(KeyCode key) { entries_.push_back({key, false}); }
  void press(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) press(k);
  }
  void type(std::string_view text) {
    for (char c : text) press(static_cast<KeyCode>(static_cast<unsigned char>(c)));
  }
  // Typed while a search or print run polls the keyboard.
  void pressDuringRun(KeyCode key) { entries_.push_back({key, true}); }

  KeyCode readKey() override {
    ++polls_;
    if (next_ < entries_.size() && entries_[next_].duringRun) return entries_[next_++].key;
    return 0;
  }
  KeyCode nextKey() override {
    ScreenShot shot;
    shot.cells = display_.cells();
    shot.cursorPosition = display_.cursorPosition();
    shot.cursorShape = display_.cursorShape();
    shot.beeps = display_.beeps();
    shot.messageBarSpare = display_.messageBarSpare();
    shots.push_back(shot);
    if (next_ < entries_.size()) return entries_[next_++].key;
    exhausted = true;
    if (++pastEnd_ > 100) {
      std::fprintf(stderr, "RigKeys: the viewer keeps waiting after its keys ran out\n");
      std::abort();
    }
    return 27;
  }

  std::vector<ScreenShot> shots;  // one per wait, in order
  bool exhausted = false;
  long polls() const { return polls_; }
  std::size_t remaining() const { return entries_.size() - next_; }

 private:
  struct Entry {
    KeyCode key;
    bool duringRun;
  };
  const CellDisplay& display_;
  std::vector<Entry> entries_;
  std::size_t next_ = 0;
  std::size_t pastEnd_ = 0;
  long polls_ = 0;
};

class RecordingDos : public HostDosServices {
 public:
  using HostDosServices::HostDosServices;
  void writeStandardOutput(std::string_view text) override { output += text; }
  std::string output;
};

// "P3 L7 ...": line k of page p, padded to `width` with dots when width is
// given.
inline std::string numberedLine(int page, int line, std::size_t width = 0) {
  std::string s = "P" + std::to_string(page) + " L" + std::to_string(line);
  if (s.size() < width) s.append(width - s.size(), '.');
  return s;
}

inline std::vector<PageLines> numberedPages(int pageCount, int linesPerPage, std::size_t width = 0) {
  std::vector<PageLines> pages;
  for (int p = 1; p <= pageCount; ++p) {
    PageLines lines;
    for (int k = 1; k <= linesPerPage; ++k) lines.push_back(numberedLine(p, k, width));
    pages.push_back(lines);
  }
  return pages;
}

inline DocumentTrailer rigTrailer(int16_t linesPerPage, std::string_view title = "Rig Document",
                                  std::string_view background = "NOTES") {
  DocumentTrailer t = fixtureTrailer(linesPerPage);
  setField(t.title, sizeof t.title, title);
  setField(t.backgroundText, sizeof t.backgroundText, background);
  t.monoAttribute = 0x07;
  t.colourAttribute = 0x1E;
  t.patternAttribute = 0x13;
  t.printMargin = 5;
  return t;
}

class ViewerRig {
 public:
  // A document built from pages, with the trailer as the template.
  ViewerRig(const DocumentTrailer& trailer, const std::vector<PageLines>& pages, std::string tail = {})
      : ViewerRig(buildDocumentImage("MZ stub of the viewer", trailer, pages).bytes, std::move(tail)) {}
  // A document file of exactly these bytes.
  ViewerRig(const std::string& bytes, std::string tail)
      : path_(dir_.file("document.exe")),
        written_(writeFile(path_, bytes)),
        keys(display),
        console(display, keys),
        dos(path_, std::move(tail)),
        program(console, dos) {}

  int run() { return startUp(program); }
  const std::string& path() const { return path_; }
  const ScreenShot& shot(std::size_t k) const { return keys.shots.at(k); }
  const ScreenShot& lastShot() const { return keys.shots.back(); }

 private:
  TempDir dir_;
  std::string path_;
  bool written_;

 public:
  CellDisplay display;
  RigKeys keys;
  Console console;
  RecordingDos dos;
  Program program;
};

}  // namespace selfdoc
