/*
 * Backs platformServices with the POSIX services, handing on the path and no command tail.
 */
#include "services/platform_services.h"

#include "services/services_posix.h"

namespace selfdoc {

std::unique_ptr<DosServices> platformServices(const std::string& programPath) {
  return std::make_unique<PosixDosServices>(programPath, std::string());
}

}  // namespace selfdoc
