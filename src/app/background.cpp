#include "app/background.h"

namespace selfdoc {

namespace {

constexpr char diamond = 4;

// 80 characters of the strip from the 0-based index `from`, blank past its end.
std::string stripRow(const std::string& strip, std::size_t from) {
  std::string row(static_cast<std::size_t>(screenColumns), ' ');
  for (std::size_t i = 0; i < row.size() && from + i < strip.size(); ++i) row[i] = strip[from + i];
  return row;
}

}  // namespace

std::string makePatternUnit(std::string_view text) {
  std::string unit = "    ";
  unit += diamond;
  unit += ' ';
  unit += text;
  unit += ' ';
  unit += diamond;
  unit += "    ";
  return unit;
}

void drawBackground(Program& program) {
  ViewerState& viewer = program.viewer;
  const DocumentTrailer& trailer = program.document.trailer;
  for (std::string& row : viewer.patternRows) row = program.console.blankLine;

  const std::string text = trimmedField(trailer.backgroundText, sizeof trailer.backgroundText);
  if (!text.empty()) {
    const std::string unit = makePatternUnit(text);
    const std::size_t u = unit.size();
    std::string strip;
    for (std::size_t k = 0; k < static_cast<std::size_t>(screenColumns) / u + 2; ++k) strip += unit;
    // S, the first character of row 3, counted from 1; so from index S - 1.
    const std::size_t s = strip.size() / 2 - 39;
    viewer.patternRows[3] = stripRow(strip, s - 1);
    viewer.patternRows[1] = stripRow(strip, s - 1 + u / 2);
  }

  const auto attribute = static_cast<int16_t>(trailer.patternAttribute);
  for (int16_t r = 1; r <= screenRows; ++r) {
    printRow(program.console, viewer.patternRows[static_cast<std::size_t>(r % 4)], r, attribute);
  }
  for (std::string& row : viewer.patternRows) row.clear();
  // Row 25 of the pattern is row 1 again.
  program.console.display.setMessageBarSpare(true);
}

}  // namespace selfdoc
