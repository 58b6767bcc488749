// HostDosServices: the DosServices binding of the host the tests run on,
// for the tests of the core that use real files in a temporary folder, so
// that the same tests check the POSIX binding on Linux and the Windows
// binding under wine.
#pragma once

#ifdef _WIN32
#include "services/services_windows.h"
namespace selfdoc {
using HostDosServices = WindowsDosServices;
}
#else
#include "services/services_posix.h"
namespace selfdoc {
using HostDosServices = PosixDosServices;
}
#endif
