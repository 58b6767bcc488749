// Console: the program-wide state of the text screen and keyboard layer.
//
// The display and the keyboard it draws on and reads from, the argument sets
// that callers fill before a screen operation (WindowArgs, TextArgs), the
// message bar's text, the cached adapter class and the results of the last
// key and field. The application owns one and passes it by reference to the
// operations in screen.h and keyboard.h; there are no globals, so two
// consoles can live side by side in one test.
#pragma once

#include <cstdint>
#include <string>

#include "console/display.h"

namespace selfdoc {

// One rectangle on the screen (1-based rows and columns) with the attribute
// it is drawn in and its frame style (1-4 line styles, any other value's low
// byte as the frame character).
struct WindowArgs {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
  int16_t attribute = 0;
  int16_t frameStyle = 0;
};

// The last text written with printAt or printRow and where. Callers that
// only change the row between two lines rely on the column and attribute
// carrying over; inputField edits at this row, column and attribute.
struct TextArgs {
  std::string text;
  int16_t row = 1;
  int16_t column = 1;
  int16_t attribute = 7;
};

constexpr int16_t attributeKeep = 255;  // clearWindow / drawFrame: characters only
constexpr int16_t panelAttribute = 112; // black on light grey: bars, panels, boxes

struct Console {
  Console(Display& screen, KeySource& keyboard)
      : display(screen), keys(keyboard), blankLine(static_cast<size_t>(screenColumns), ' ') {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Display& display;
  KeySource& keys;

  WindowArgs windowArgs;
  TextArgs textArgs;
  std::string messageText;
  std::string blankLine;     // 80 blanks, copied wherever a full-width line is built
  int16_t adapterClass = 0;  // 0 until detectAdapter has asked the display

  KeyCode lastKey = 0;       // the last key waitKey returned or that ended a field
  std::string fieldText;     // the field inputField edits; its length is the width
  int16_t fieldValue = 0;    // low 16 bits of parseNumber(fieldText)
  int16_t fieldFirstChar = 0;  // charCodeAt(fieldText, 1)
};

}  // namespace selfdoc
