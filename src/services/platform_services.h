// The DosServices of the platform a program runs on, for the programs that
// read a document file themselves rather than show it (the selfdoc tool's
// dump): each platform's binding defines platformServices in its own file
// (platform_services_posix.cpp on Linux), so that such a program names no
// binding.
#pragma once

#include <memory>
#include <string>

#include "services/dos_services.h"

namespace selfdoc {

// Services whose programPath() is `programPath`, with an empty command tail.
std::unique_ptr<DosServices> platformServices(const std::string& programPath);

}  // namespace selfdoc
