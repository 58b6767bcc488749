// Program: everything the viewer keeps for the whole run, owned in one place
// and passed by reference, so that two viewers can live side by side in one
// test. The console, the DOS services, the full-screen session and the
// resident host are the platform's (its wiring in src/platforms brings them);
// the document, the page window, the viewer's own state, the search and the
// print settings belong to the program and outlive every activation, so a
// pop-up of the resident copy finds them as the last one left them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/full_screen_session.h"
#include "app/search_state.h"
#include "console/console.h"
#include "console/screen.h"
#include "document/document_file.h"
#include "document/line_window.h"
#include "print/print_settings.h"
#include "resident/resident_host.h"
#include "services/dos_services.h"

namespace selfdoc {

// The redraw request of the pager: a drawnTop no topLine can equal.
constexpr int32_t redrawAll = -999;

struct HotKeyEntry {
  const char* name;  // as the user reads it
  uint16_t hotKey;   // high byte shift-state mask, low byte scan code
};

struct ViewerState {
  std::string bannerText;
  std::array<HotKeyEntry, 4> hotKeyTable{};
  ScreenSnapshot screenSnapshot;  // the screen as the activation found it
  CursorState savedCursor = 0;
  int16_t adapterClass = 0;
  int16_t columnOffset = 0;       // sideways scroll, 1 to maxColumnOffset
  int16_t maxColumnOffset = 0;
  int16_t hotKeyChoice = 0;       // 1-4 from the TSR: option, else 0
  int32_t topLimit = 0;           // pageCount x (linesPerPage + 1) - 22
  int16_t exitRequested = 0;
  int32_t drawnTop = redrawAll;   // the topLine the rows were last drawn at
  int32_t topLine = 0;            // the document line on row 2
  uint16_t viewAttribute = 0;     // the text area's attribute; F and B change it
  int16_t residentFlag = 0;       // -1 in the resident copy
  int16_t inPager = 0;            // on while the pager is the screen
  int16_t statusPage = 0;
  int16_t leavePager = 0;
  KeyCode pagerKey = 0;
  KeyCode menuKey = 0;
  std::array<std::string, 4> patternRows;  // only while the background is drawn
  bool windowAllocated = false;
};

// The screens of an activation. Each runs until the user picks the next one;
// the activation loops over them instead of calling one from another.
// installResident is not drawn: the install flow ends the activation.
enum class Screen { menu, pager, hotKeyMenu, installResident, removeResident, endActivation };

// How an activation ended: the program ends with exitCode, or (the resident
// copy) pops down to the interrupted program, or stays resident.
struct ActivationEnd {
  enum Kind { endProgram, popDown, goResident };
  Kind kind = endProgram;
  int exitCode = 0;
};

struct Program {
  Program(Console& screen, DosServices& services, FullScreenSession* fullScreen = nullptr)
      : console(screen), dos(services), session(fullScreen != nullptr ? *fullScreen : consoleSession) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Console& console;
  DosServices& dos;
  FullScreenSession consoleSession;  // used when the caller brings no session of its own
  FullScreenSession& session;
  DocumentFile document;
  LineWindow window;
  ViewerState viewer;
  SearchState search;
  PrintSettings print;
  // How the platform makes the program resident; nullptr where it cannot, and
  // then the resident choices say so instead.
  ResidentHost* residentHost = nullptr;
};

}  // namespace selfdoc
