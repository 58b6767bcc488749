#include <cstddef>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"

namespace selfdoc {
namespace {

// Shifting start scan line for the block cursor of insert mode: 6-7 becomes
// 0-7 on colour, 11-12 becomes 5-12 on monochrome.
constexpr uint8_t insertLift = 6;

// The field editor's own key wait: blocks in the keyboard instead of
// spinning, and leaves lastKey to the caller.
KeyCode nextFieldKey(Console& console) {
  console.display.flush();
  KeyCode key = 0;
  while ((key = console.keys.nextKey()) == 0) {
  }
  return key;
}

// Characters after p move one place left; the last becomes a blank.
void deleteAt(std::string& field, std::size_t p) {
  if (p >= field.size()) return;
  field.erase(p, 1);
  field.push_back(' ');
}

// Characters from p on move one place right, losing the last one.
void insertAt(std::string& field, std::size_t p, char c) {
  if (p >= field.size()) return;
  field.pop_back();
  field.insert(p, 1, c);
}

// Just after the last non-blank, but never past the last position.
std::size_t endPosition(const std::string& field) {
  const std::size_t last = field.find_last_not_of(' ');
  if (last == std::string::npos) return 0;
  return last + 1 < field.size() ? last + 1 : field.size() - 1;
}

// Writes the field without touching textArgs: the caller's argument set
// stays as the caller left it.
void drawField(Console& console, const std::string& field, int16_t row, int16_t column,
               int16_t attribute) {
  const TextArgs saved = console.textArgs;
  printAt(console, field, row, column, attribute);
  console.textArgs = saved;
}

}  // namespace

KeyCode editField(Console& console, std::string& field, int16_t row, int16_t column,
                  int16_t attribute) {
  const CursorState savedCursor = saveCursor(console);
  const std::size_t n = field.size();
  std::size_t p = 0;
  bool insertMode = false;
  const bool colour = console.display.colourBuffer();
  const uint8_t overwriteStart = colour ? 6 : 11;
  const uint8_t end = colour ? 7 : 12;
  drawField(console, field, row, column, attribute);

  bool redraw = true;
  for (;;) {
    if (redraw) {
      locateCursor(console, row, static_cast<int16_t>(column + static_cast<int16_t>(p)));
      drawField(console, field, row, column, attribute);
      setCursorShape(console, insertMode ? static_cast<uint8_t>(overwriteStart - insertLift) : overwriteStart,
                     end);
    }
    const KeyCode key = nextFieldKey(console);
    redraw = true;
    switch (key) {
      case keyEnter:
      case keyEscape:
        restoreCursor(console, savedCursor);
        return key;
      case keyLeft:
        if (p > 0)
          --p;
        else
          redraw = false;
        break;
      case keyRight:
        if (p + 1 < n) ++p;
        break;
      case keyHome:
        p = 0;
        break;
      case keyEnd:
        if (n > 0) p = endPosition(field);
        break;
      case keyInsert:
        insertMode = !insertMode;
        break;
      case keyDelete:
        deleteAt(field, p);
        break;
      case keyBackspace:
        if (p > 0) {
          --p;
          deleteAt(field, p);
        } else {
          redraw = false;
        }
        break;
      default:
        if (key < 32 || key > 255 || n == 0) {
          redraw = false;
          break;
        }
        {
          const char c = static_cast<char>(static_cast<unsigned char>(key));
          if (insertMode)
            insertAt(field, p, c);
          else
            field[p] = c;
          if (p + 1 < n) ++p;
        }
        break;
    }
  }
}

void inputField(Console& console) {
  const TextArgs& args = console.textArgs;
  console.lastKey = editField(console, console.fieldText, args.row, args.column, args.attribute);
  const auto value = static_cast<uint32_t>(parseNumber(console.fieldText));
  console.fieldValue = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
  console.fieldFirstChar = charCodeAt(console.fieldText, 1);
}

}  // namespace selfdoc
