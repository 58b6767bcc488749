/*
 * Decides which file a finished document may replace. replaceableFile looks at the path itself
 * first and follows it only when it is a symbolic link; it then returns a path or throws through
 * refuse. The file system is only read here, so the answer describes the moment of the call.
 */
#include "tool/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tool/options.h"

namespace selfdoc {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw ToolError(exitCannotCreate, path + ": cannot write the document there: " + why);
}

std::string linkText(const std::string& path) {
  char buffer[PATH_MAX + 1];
  // readlink writes no terminating NUL, so the string is built from the returned length. The text
  // serves only for messages, which is why a failure gives "?" instead of an error.
  const ssize_t length = ::readlink(path.c_str(), buffer, PATH_MAX);
  return length < 0 ? std::string("?") : std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string fileKindName(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

std::string replaceableFile(const std::string& path) {
  struct stat info {};
  // lstat describes the link itself; stat would follow it, and a dangling link would look like a
  // free path.
  if (::lstat(path.c_str(), &info) != 0) {
    // Nothing there (or a folder on the way that is missing, which creating
    // the temporary file reports with its reason).
    return path;
  }
  if (S_ISREG(info.st_mode)) return path;
  if (!S_ISLNK(info.st_mode)) {
    refuse(path, "it is " + fileKindName(info.st_mode) + ", not a regular file (choose another OUTPUT)");
  }

  const std::string target = linkText(path);
  struct stat followed {};
  if (::stat(path.c_str(), &followed) != 0) {
    if (errno == ENOENT) {
      // Like cp, never write through a dangling link: where it points may
      // not be where the user thinks.
      refuse(path, "it is a symbolic link to '" + target +
                       "', which does not exist (remove the link, or create the file first)");
    }
    // Other failures, such as a loop of links, are reported with the system's own reason.
    refuse(path, "cannot follow the symbolic link: " + std::string(std::strerror(errno)));
  }
  if (!S_ISREG(followed.st_mode)) {
    refuse(path, "it is a symbolic link to '" + target + "', " + fileKindName(followed.st_mode) +
                     ", not a regular file (choose another OUTPUT)");
  }
  // Resolves the whole chain, because a rename onto the link's own path would replace the link.
  // realpath allocates the result with malloc, hence the free deleter; the returned string is a
  // copy made before that runs.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) refuse(path, "cannot follow the symbolic link: " + std::string(std::strerror(errno)));
  return resolved.get();
}

}  // namespace selfdoc
