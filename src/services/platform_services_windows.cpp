/*
 * Backs platformServices with the Windows services, handing on the path and no command tail.
 */
#include "services/platform_services.h"

#include "services/services_windows.h"

namespace selfdoc {

std::unique_ptr<DosServices> platformServices(const std::string& programPath) {
  return std::make_unique<WindowsDosServices>(programPath, std::string());
}

}  // namespace selfdoc
