// Where `build` may put a new document: the checks that keep the rename of
// the finished file from replacing anything but a regular file. A device
// node, a FIFO, a socket or a folder named as OUTPUT is refused and left as
// it is; a symbolic link to a regular file is followed, so that the file it
// names gets the new document and the link stays.
#pragma once

#include <sys/types.h>

#include <string>

namespace selfdoc {

// The file to replace for OUTPUT `path`: `path` itself when nothing or a
// regular file is there, the end of the chain of links when `path` is a
// symbolic link to a regular file. Throws ToolError(exitCannotCreate) naming
// what is there otherwise: a folder, a device, a FIFO, a socket, a link to
// one of them or a link to nothing.
std::string replaceableFile(const std::string& path);

// "a character device", "a FIFO" ... for messages.
std::string fileKindName(mode_t mode);

}  // namespace selfdoc
