#include "app/host_viewer.h"

#include <cstdio>

namespace selfdoc {

int runHostViewer(const std::string&, int, char**) {
  std::fputs("selfdoc: the viewer is not part of this build yet\r\n", stderr);
  return 69;
}

}  // namespace selfdoc
