// The web viewer: the page's document in the page's screen and keyboard. A
// document for the web is one HTML file that carries this program and the
// document (doc/format.md), so the viewer shows the page's own payload.
// When the program ends the page dims its last screen and says that the
// document is closed.
#include <emscripten/emscripten.h>

#include <memory>

#include "app/program.h"
#include "app/start_up.h"
#include "console/keyboard_web.h"
#include "console/screen_web.h"
#include "platforms/web/web_session.h"
#include "services/services_web.h"

namespace {

// clang-format off
EM_JS(void, pageClosed, (int status), { selfdocPage.end(status); });
// clang-format on

}  // namespace

int main() {
  using namespace selfdoc;
  WebDosServices dos;
  WebDisplay display;
  WebKeySource keys;
  Console console(display, keys);
  WebSession session(display);
  auto program = std::make_unique<Program>(console, dos, &session);
  BrowserResidentHost resident;
  program->residentHost = &resident;
  const int status = startUp(*program);
  pageClosed(status);
  return status;
}
