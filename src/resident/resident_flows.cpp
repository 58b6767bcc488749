/*
 * Runs the screens and the order of steps around installing and removing a resident copy, while
 * the host does the resident work itself. The menu yields a number, which the caller turns into
 * the InstallRequest for installFlow. installFlow tries the install first and then gives the
 * activation back on success and refusal alike, so either line of output lands on the restored
 * screen. removalFlow restores nothing and reports on the message bar.
 */
#include "resident/resident_flows.h"

#include <string>

#include "console/keyboard.h"

namespace selfdoc {

namespace {

constexpr int16_t menuAttribute = panelAttribute;

void closeActivation(Console& console, DosServices& dos, const ActivationScreen& screen) {
  dos.close(documentFileNumber);
  dos.restoreCriticalErrorHandler();
  restoreScreen(console, 1, 1, screenRows, screenColumns, screen.snapshot, activePage);
  restoreCursor(console, screen.cursor);
  if (screen.screenGivenBack != nullptr) screen.screenGivenBack(screen.context);
}

}  // namespace

START_UP_CODE int16_t hotKeyMenu(Console& console, const std::array<std::string_view, 4>& hotKeyNames) {
  drawDialogFrame(console, 6, 18);
  printAt(console, "TSR Hot Keys", 7, 33, menuAttribute);
  static constexpr std::array<std::string_view, 4> numbers = {"1) - ", "2) - ", "3) - ", "4) - "};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    std::string line(numbers[i]);
    line += hotKeyNames[i];
    printAt(console, line, static_cast<int16_t>(10 + 2 * i), 28, menuAttribute);
  }
  printAt(console, "Enter Selection:", 19, 29, menuAttribute);
  showCursor(console);
  locateCursor(console, 19, 46);
  for (;;) {
    const KeyCode key = waitKey(console);
    if (key >= '1' && key <= '4') return static_cast<int16_t>(key - '0');
    // Function keys are negative and fall as the key number rises, so F1 is the upper bound and F4
    // the lower. F4 is -62, which gives 62 - 58 = 4.
    if (key <= keyF1 && key >= keyF4) return static_cast<int16_t>(-key - 58);
    if (key == keyEscape) return 0;
  }
}

START_UP_CODE InstallOutcome installFlow(ResidentHost& host, Console& console, DosServices& dos,
                           const ActivationScreen& screen, const InstallRequest& request,
                           int16_t& residentFlag) {
  const int16_t code = host.installResident(request.hotKey, request.identity);
  closeActivation(console, dos, screen);
  if (code != installDone) {
    dos.writeStandardOutput(std::string(host.refusalText(code)) + "\r\n");
    return InstallOutcome::alreadyResident;
  }
  // Set before stayResident, because on DOS that call does not return and nothing after it would
  // run.
  residentFlag = -1;
  std::string message(installedText);
  message += request.hotKeyName;
  message += installedTextEnd;
  message += "\r\n";
  dos.writeStandardOutput(message);
  host.stayResident(request.identity);
  return InstallOutcome::wentResident;
}

RemovalOutcome removalFlow(ResidentHost& host, Console& console) {
  const bool removed = host.removeResident() == residentRemoved;
  console.messageText = std::string(removed ? removedText : notRemovedText);
  showMessage(console);
  locateCursor(console, 25, removed ? 45 : 40);
  waitKey(console);
  return removed ? RemovalOutcome::removed : RemovalOutcome::refused;
}

}  // namespace selfdoc
