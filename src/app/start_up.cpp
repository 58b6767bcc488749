/*
 * Fills the state held in one Program, then hands it to enterViewer, whose ActivationEnd supplies
 * the exit code. The steps that need the trailer, the resident check and the size of the page
 * index, come only after openDocument has succeeded. A document that can't be opened or a refused
 * TSR: option closes the file and ends with 0 before any activation.
 */
#include "app/start_up.h"

#include "app/activation.h"

#ifndef SELFDOC_VERSION
// Must be a string literal, because makeBannerText joins it to its neighbours at compile time.
#define SELFDOC_VERSION "1.6"
#endif

namespace selfdoc {

namespace {

char upperCaseLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

START_UP_CODE void fillHotKeyTable(ViewerState& viewer) {
  viewer.hotKeyTable = {{{"Ctrl+Alt-D", 0x0C20},
                         {"Ctrl+Alt-V", 0x0C2F},
                         {"Ctrl+Alt-Tab", 0x0C0F},
                         {"Ctrl+Alt-BackSpace", 0x0C0E}}};
}

}  // namespace

START_UP_CODE std::string makeBannerText() {
  return "selfdoc Document Viewer " SELFDOC_VERSION "  (c) The selfdoc Authors  Free software";
}

START_UP_CODE TsrOption findTsrOption(std::string_view commandTail) {
  std::string tail(commandTail);
  for (char& c : tail) c = upperCaseLetter(c);
  // Only the first match counts: in "TSR:x TSR:2" the x decides and the choice stays 0.
  const std::size_t at = tail.find("TSR:");
  TsrOption option;
  if (at == std::string::npos) return option;
  option.given = true;
  const std::size_t after = at + 4;
  if (after < tail.size()) {
    // 48 is the code of '0'. For "/tsr:3" the match is at 1, so after is 5 and 51 - 48 gives 3.
    const int choice = static_cast<unsigned char>(tail[after]) - 48;
    if (choice >= 1 && choice <= 4) option.hotKeyChoice = static_cast<int16_t>(choice);
  }
  return option;
}

START_UP_CODE int startUp(Program& program) {
  ViewerState& viewer = program.viewer;
  DosServices& dos = program.dos;

  viewer.bannerText = makeBannerText();
  fillHotKeyTable(viewer);
  program.console.blankLine.assign(static_cast<std::size_t>(screenColumns), ' ');
  viewer.adapterClass = detectAdapter(program.console);
  viewer.columnOffset = 1;
  viewer.maxColumnOffset = 30;
  // No trailer has been read yet, so its file name field is still empty:
  // the program's own path is the only way to the document.
  program.document.documentFileName = findDocumentFileName(dos);

  dos.writeStandardOutput(viewer.bannerText + "\r\n");
  const TsrOption tsr = findTsrOption(dos.commandTail());

  if (!openDocument(program)) {
    dos.close(documentFileNumber);
    return 0;
  }
  if (tsr.given) {
    // The refusal doesn't look at the digit, so a bare "TSR:" is refused too.
    if (program.document.trailer.residentAllowed == 0) {
      dos.writeStandardOutput("\r\n");
      dos.writeStandardOutput("TSR option has been disabled.\r\n");
      dos.close(documentFileNumber);
      return 0;
    }
    viewer.hotKeyChoice = tsr.hotKeyChoice;
  }
  dos.close(documentFileNumber);
  program.document.pageIndex.allocate(program.document.trailer.pageCount);

  const ActivationEnd end = enterViewer(program);
  return end.exitCode;
}

}  // namespace selfdoc
