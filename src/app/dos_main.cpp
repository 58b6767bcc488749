// The DOS program: the PC text display, the BIOS keyboard and the DOS
// services around the viewer's program state. A document is this program
// with the document appended behind its load image, so the viewer shows its
// own file. Called by the start-up code with the bss zeroed and the static
// objects built; the process ends here through INT 21h 4Ch.
#include "app/program.h"
#include "app/start_up.h"
#include "console/keyboard_bios.h"
#include "console/screen_pc.h"
#include "dos/services_dos.h"
#include "dos_runtime.h"

extern "C" [[noreturn]] void dosMain() {
  using namespace selfdoc;
  // The program state is several kilobytes: it lives on the heap, not on the
  // few kilobytes of stack.
  auto* dos = new Int21DosServices;
  auto* display = new PcTextDisplay;
  auto* keys = new BiosKeySource;
  auto* console = new Console(*display, *keys);
  auto* program = new Program(*console, *dos);
  const int status = startUp(*program);
  dos->restoreCriticalErrorHandler();
  dos::endProcess(static_cast<uint8_t>(status));
}
