// The DOS program: the PC text display, the BIOS keyboard, the DOS services
// and the resident kernel on the real interrupt vectors, around the viewer's
// program state. A document is this program with the document appended
// behind its load image, so the viewer shows its own file. Called by the
// start-up code with the bss zeroed and the static objects built; the
// process ends here through INT 21h 4Ch, or stays resident through 31h.
#include "app/program.h"
#include "app/resident_mode.h"
#include "app/start_up.h"
#include "console/keyboard_bios.h"
#include "console/screen_pc.h"
#include "resident/dos_resident_host.h"
#include "resident/resident_platform_dos.h"
#include "services/runtime_dos.h"
#include "services/services_dos.h"

namespace selfdoc {
namespace {

// The resident operations of this program: DosResidentHost's, with the
// window's text block cut to the most text the document's pages need and
// the pop-up heap sized for its longest line, so that every page shows in a
// pop-up whatever memory the foreground program holds.
class ResidentCopy final : public ResidentHost {
 public:
  explicit ResidentCopy(DosResidentHost& host, Program& program) : host_(host), program_(program) {}

  START_UP_CODE int16_t installResident(HotKey hotKey, std::string_view identity) override {
    const int16_t code = host_.installResident(hotKey, identity);
    // The document is still open here: the install flow closes it next.
    if (code == installDone) {
      const WindowNeeds needs = measureWindowNeeds(program_.document, program_.dos);
      program_.window.slots.keepTextFor(needs.storedBytes);
      reservePopUpHeap(needs.longestLine);
    }
    return code;
  }
  START_UP_CODE uint16_t findResidentCopy(std::string_view identity) override { return host_.findResidentCopy(identity); }
  START_UP_CODE void stayResident(std::string_view identity) override { host_.stayResident(identity); }
  int16_t removeResident() override { return host_.removeResident(); }
  void popDown() override { host_.popDown(); }

 private:
  DosResidentHost& host_;
  Program& program_;
};

}  // namespace
}  // namespace selfdoc

extern "C" [[noreturn]] START_UP_CODE void dosMain() {
  using namespace selfdoc;
  // The program state is several kilobytes: it lives on the heap, not on the
  // few kilobytes of stack.
  auto* dos = new Int21DosServices;
  auto* display = new PcTextDisplay;
  auto* keys = new BiosKeySource;
  auto* console = new Console(*display, *keys);
  auto* program = new Program(*console, *dos);
  auto* platform = new DosResidentPlatform;
  auto* host = new DosResidentHost(*platform, dosResidentImage());
  connectResidentStubs(*host);
  // Before the viewer's start-up: the DOS bytes located, the block the
  // program's own segment.
  host->startProgram();
  program->residentHost = new ResidentCopy(*host, *program);
  host->setResumePoint(programStackResumePoint(popUpResumePoint(*program)));
  const int status = startUp(*program);
  dos->restoreCriticalErrorHandler();
  dos::endProcess(static_cast<uint8_t>(status));
}
