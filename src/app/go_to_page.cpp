#include "app/go_to_page.h"

#include <algorithm>
#include <string>

#include "app/pager.h"
#include "console/keyboard.h"

namespace selfdoc {

void showPromptBox(Program& program, std::string_view label, int16_t fieldLength) {
  Console& console = program.console;
  setPromptBox(console);
  openWindow(console);
  printAt(console, label, 10, 17, panelAttribute);

  const auto length = static_cast<std::size_t>(fieldLength < 1 ? 1 : fieldLength);
  console.fieldText.assign(length, ' ');
  if (fieldLength == searchFieldLength) {
    const std::string& text = program.search.searchText;
    console.fieldText.replace(0, std::min(text.size(), length), text, 0, std::min(text.size(), length));
  }
  // The field is edited where the text arguments point: same row and
  // attribute as the label, its own column.
  console.textArgs.row = 10;
  console.textArgs.column = 37;
  console.textArgs.attribute = panelAttribute;
  inputField(console);
}

void goToPage(Program& program) {
  // Three characters, or as many as the page count needs, so that every page
  // can be asked for.
  showPromptBox(program, " Enter Page Number:", pageFieldWidth(program.document.trailer.pageCount));
  program.viewer.drawnTop = redrawAll;
  // Esc ends the field like Enter: a number typed before it is used.
  const int32_t n = program.console.fieldValue;
  // The page from the separator before it.
  if (n != 0) program.viewer.topLine = separatorLineAfter(n - 1, program.document.trailer.linesPerPage);
  showKeyHelp(program);
}

}  // namespace selfdoc
