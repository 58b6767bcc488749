// console-demo: the screen layer and the terminal binding on their own, for
// looking at a terminal and for the end-to-end tests. Three screens (frames
// and a field, the 256 glyphs, the 256 attributes); row 25 shows the code of
// every key pressed. Tab and Shift+Tab change screens, E edits the field,
// B rings the bell, Q or Esc twice ends. Layout and keys: doc/terminal.md.
#include <cstdio>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/terminal_ncurses.h"

namespace selfdoc {
namespace {

constexpr int16_t background = 0x07;
constexpr int16_t frameAttribute = 0x1F;
constexpr int16_t fieldAttribute = 0x70;
constexpr int screenCount = 3;

const char* const titles[screenCount] = {"frames and field", "code page 437", "attributes"};

// The mask keeps the low four bits, so a caller may pass a whole byte to get its second digit:
// 0x1F gives F.
char hexDigit(int value) { return "0123456789ABCDEF"[value & 15]; }

// Holds what has to survive from one repaint to the next: the screen chosen, the field's text and
// the report on its last edit. The draw methods work from this state, so a key handler only
// changes it and lets the next draw() show the result.
struct Demo {
  Console& console;
  int screen = 0;
  std::string field = std::string(20, ' ');
  std::string fieldReport = "Field not edited yet.";

  void drawTitle() {
    std::string title = console.blankLine;
    std::string text = " selfdoc console demo: screen " + std::to_string(screen + 1) + " of 3, " +
                       titles[screen];
    // Replaces exactly as many characters as the text has, so the row keeps the length of
    // blankLine and its tail stays blank.
    title.replace(0, text.size(), text);
    printRow(console, title, 1, panelAttribute);
  }

  void drawFrames() {
    static const char* const names[4] = {"single", "double", "double-single", "single-double"};
    for (int16_t style = 1; style <= 4; ++style) {
      // Each box is 17 columns wide and starts 19 after the one before: left edges 3, 22, 41 and
      // 60, right edges 19, 38, 57 and 76. Two columns stay free between boxes, and the last one
      // ends inside the 80 columns.
      auto left = static_cast<int16_t>(3 + (style - 1) * 19);
      auto right = static_cast<int16_t>(left + 16);
      drawFrame(console, 3, left, 9, right, style, frameAttribute);
      // Clears only the inside, rows 4 to 8 and one column in from either edge, so the border just
      // drawn stays.
      clearWindow(console, 4, static_cast<int16_t>(left + 1), 8, static_cast<int16_t>(right - 1),
                  frameAttribute);
      printAt(console, "Style " + std::to_string(style), 5, static_cast<int16_t>(left + 2),
              frameAttribute);
      printAt(console, names[style - 1], 7, static_cast<int16_t>(left + 2), frameAttribute);
    }
    printAt(console, "Field:", 12, 3, background);
    printAt(console, field, 12, 10, fieldAttribute);
    printAt(console, fieldReport, 14, 3, background);
    int16_t adapter = detectAdapter(console);
    std::string adapterLine = "Adapter class " + std::to_string(adapter) + ", " +
                              (console.display.colourBuffer() ? "colour" : "monochrome") +
                              " buffer.";
    printAt(console, adapterLine, 16, 3, background);
  }

  void drawGlyphs() {
    for (int column = 0; column < 16; ++column) {
      printAt(console, std::string(1, hexDigit(column)), 3, static_cast<int16_t>(12 + 3 * column),
              background);
    }
    for (int row = 0; row < 16; ++row) {
      auto screenRow = static_cast<int16_t>(4 + row);
      printAt(console, std::string{hexDigit(row), 'x'}, screenRow, 8, background);
      for (int column = 0; column < 16; ++column) {
        // The row is the high hex digit and the column the low one: row 8, column 1 is 0x81. The
        // string is built with an explicit length of 1, so code 0 is still one character to print
        // and not an empty string.
        char glyph = static_cast<char>(row * 16 + column);
        printAt(console, std::string(1, glyph), screenRow, static_cast<int16_t>(12 + 3 * column),
                background);
      }
    }
  }

  void drawAttributes() {
    for (int attribute = 0; attribute < 256; ++attribute) {
      std::string label = {' ', hexDigit(attribute >> 4), hexDigit(attribute), ' '};
      // The high digit picks the row and the low digit the column, four apart to fit the label:
      // attribute 0x1F goes to row 5, column 68, and is drawn in its own colours.
      printAt(console, label, static_cast<int16_t>(4 + (attribute >> 4)),
              static_cast<int16_t>(8 + 4 * (attribute & 15)), static_cast<int16_t>(attribute));
    }
  }

  // Repaints everything on each call. The clear covers rows 2 to 23 so that nothing of the
  // previous screen remains; rows 1 and 24 are overwritten at full width instead.
  void draw() {
    clearWindow(console, 2, 1, 23, 80, background);
    drawTitle();
    if (screen == 0) drawFrames();
    if (screen == 1) drawGlyphs();
    if (screen == 2) drawAttributes();
    std::string help = console.blankLine;
    std::string text = " Tab next screen  Shift+Tab back  E edit field  B bell  Q or Esc Esc quit";
    help.replace(0, text.size(), text);
    printRow(console, help, 24, panelAttribute);
    showMessage(console);
  }

  // Switches to screen 0 and draws it first, because the field is on that screen and E is accepted
  // on all of them. The new report appears with the next draw() in run().
  void editTheField() {
    screen = 0;
    draw();
    KeyCode ended = editField(console, field, 12, 10, fieldAttribute);
    fieldReport = "Field ended by " + std::to_string(ended) + ": \"" + field + "\", value " +
                  std::to_string(static_cast<int16_t>(parseNumber(field))) + ".";
    // Brings the report to exactly 60 characters, padded or cut, so that from column 3 it ends at
    // column 62 whatever the field holds.
    std::string padded = fieldReport + std::string(60, ' ');
    fieldReport = padded.substr(0, 60);
  }

  // Draws before each wait, so the message set for one key is seen while waiting for the next. Two
  // Esc presses must follow each other directly: Esc, Tab, Esc does not end the loop, since Tab
  // resets escapeBefore.
  void run() {
    hideCursor(console);
    console.messageText = "Press any key to see its code.";
    int pressed = 0;
    bool escapeBefore = false;
    for (;;) {
      draw();
      KeyCode key = waitKey(console);
      ++pressed;
      console.messageText = "Key " + std::to_string(pressed) + ": " + std::to_string(key);
      if (key == 'q' || key == 'Q') return;
      if (key == 27) {
        if (escapeBefore) return;
        escapeBefore = true;
        continue;
      }
      escapeBefore = false;
      if (key == 9) screen = (screen + 1) % screenCount;
      // Adding screenCount before the remainder keeps the value from going negative: from screen
      // 0, (0 + 3 - 1) % 3 gives 2, the last screen.
      if (key == -15) screen = (screen + screenCount - 1) % screenCount;
      if (key == 'b' || key == 'B') beep(console);
      if (key == 'e' || key == 'E') editTheField();
    }
  }
};

}  // namespace
}  // namespace selfdoc

int main() {
  selfdoc::Terminal terminal;
  std::string error;
  if (!terminal.start(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The display and keys are taken from the terminal only once start() has succeeded; a failed
  // start prints its reason and ends with status 1 before this.
  selfdoc::Console console(terminal.display(), terminal.keys());
  selfdoc::Demo demo{console};
  demo.run();
  terminal.end();
  return 0;
}
