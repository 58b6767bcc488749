/*
 * Gives a resident copy and its clients a private meeting place and a way to exchange messages
 * there. residentPaths derives the names, listenForPopUps opens the copy's end, and
 * connectToResident opens the client's end, which sendMessage and receiveMessage then use.
 * pingResident joins these steps to learn whether a copy is there, and listenForPopUps relies on
 * it to clear a left-over socket before binding again. Several decisions rest on errno, so it is
 * saved across clean-up calls that could change it.
 */
#include "resident/resident_channel_posix.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace selfdoc {

namespace {

// The path must be shorter than sun_path, so that the zeroed address still ends it with a zero
// byte. On Linux, with 108 bytes there, the longest path has 107 characters.
bool fillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// A socket at `path` that belongs to this user; anything else there is
// never removed.
bool ownSocketAt(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == geteuid();
}

bool privateFolder(const std::string& folder, std::string& error) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = folder + ": " + std::strerror(errno);
    return false;
  }
  struct stat status;
  if (lstat(folder.c_str(), &status) != 0) {
    error = folder + ": " + std::strerror(errno);
    return false;
  }
  // The check runs whether the folder was just made or already there. Since lstat does not follow
  // links, a link to a private folder is refused too; mode 0755 fails because 0755 & 077 is 055.
  if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
    error = folder + " is not a folder that only this user may enter";
    return false;
  }
  return true;
}

// FNV-1a, 64 bits, as 16 hexadecimal digits: stable between builds and
// machines, which is all a meeting point needs.
std::string hashKey(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (char c : text) {
    // Without the cast, a platform with signed char would mix in sign bits for bytes above 127 and
    // arrive at another key.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key(16, '0');
  // Filled from the right, lowest four bits first, so leading zeros stay and the key has 16 digits
  // for every hash.
  for (int i = 15; i >= 0; --i) {
    key[static_cast<std::size_t>(i)] = digits[hash & 0xF];
    hash >>= 4;
  }
  return key;
}

}  // namespace

std::string identityKey(std::string_view identity) { return hashKey(identity.substr(0, 16)); }

std::string serverKey(std::string_view server) { return hashKey(server); }

bool residentPaths(std::string_view identity, std::string_view server, ResidentPaths& paths, std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    paths.folder = std::string(runtime) + "/selfdoc";
  } else {
    paths.folder = "/tmp/selfdoc-" + std::to_string(geteuid());
  }
  if (!privateFolder(paths.folder, error)) return false;
  const std::string stem = paths.folder + "/" + identityKey(identity) + "-" + serverKey(server);
  paths.socket = stem + ".socket";
  paths.client = stem + ".client";
  // Built only to learn whether the name fits, so that a path too long is reported here with a
  // reason rather than later by a bare -1.
  sockaddr_un address;
  if (!fillAddress(paths.socket, address)) {
    error = paths.socket + ": the name is too long for a socket";
    return false;
  }
  return true;
}

bool peerIsThisUser(int socket) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == geteuid();
}

bool sendMessage(int socket, std::string_view bytes, int passFd) {
  iovec part{const_cast<char*>(bytes.data()), bytes.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // The buffer has to be aligned for the cmsghdr written into it. CMSG_SPACE includes the padding
  // behind the descriptor, while cmsg_len below must not.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (passFd >= 0) {
    std::memset(control, 0, sizeof control);
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &passFd, sizeof(int));
  }
  for (;;) {
    // MSG_NOSIGNAL turns a peer that has hung up into an ordinary error instead of a SIGPIPE,
    // which by default ends the process.
    const ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<std::size_t>(sent) == bytes.size();
    if (errno != EINTR) return false;
  }
}

bool receiveMessage(int socket, std::string& bytes, int* received, int timeoutMs) {
  if (received != nullptr) *received = -1;
  pollfd ready{socket, POLLIN, 0};
  for (;;) {
    const int n = poll(&ready, 1, timeoutMs);
    if (n > 0) break;
    if (n == 0 || errno != EINTR) return false;
  }
  char buffer[4096];
  iovec part{buffer, sizeof buffer};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // There is room for more than the one descriptor that sendMessage passes, so extra ones arrive
  // where the loop below can close them.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  // Every descriptor that came along is taken, so none is left open by
  // accident, whatever the message.
  int passed = -1;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len counts the header too, so that part is taken off first: with a 16-byte header, a
    // length of 20 leaves 4 bytes, one descriptor.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      if (passed < 0 && received != nullptr) {
        passed = fd;
      } else {
        close(fd);
      }
    }
  }
  // Zero bytes mean the peer has closed. A message over 4096 bytes is cut and therefore refused,
  // and a descriptor already kept is closed, since the caller gets none on failure.
  if (got <= 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
    if (passed >= 0) close(passed);
    return false;
  }
  if (received != nullptr) *received = passed;
  bytes.assign(buffer, static_cast<std::size_t>(got));
  return true;
}

int connectToResident(const std::string& path, int timeoutMs) {
  sockaddr_un address;
  if (!fillAddress(path, address)) return -1;
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A copy whose queue is full must not hold the caller for ever.
  timeval limit{timeoutMs / 1000, static_cast<suseconds_t>(timeoutMs % 1000) * 1000};
  // On Linux the send timeout also limits how long connect waits for room in the listener's queue,
  // so it must be set before connect.
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  if (!peerIsThisUser(fd)) {
    close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

ResidentAnswer pingResident(const std::string& path, int timeoutMs) {
  ResidentAnswer answer;
  const int fd = connectToResident(path, timeoutMs);
  if (fd < 0) {
    // A refused connection means that the socket file has no listener. Other errors, such as a
    // timeout on a full queue, leave the file alone because a copy may still own it.
    if (errno == ECONNREFUSED && ownSocketAt(path)) unlink(path.c_str());
    return answer;
  }
  // A connection can succeed while it only waits in the listener's queue, so this does not prove
  // that the copy is serving. That is why residentAnswers also asks for a process id.
  answer.found = true;
  std::string reply;
  if (sendMessage(fd, std::string_view(&pingMessage, 1)) && receiveMessage(fd, reply, nullptr, timeoutMs) &&
      !reply.empty() && reply[0] == aliveMessage) {
    // The digits follow the message letter: "R4242" gives 4242, and "R" alone gives 0, the same as
    // no answer.
    answer.pid = static_cast<pid_t>(std::strtol(reply.c_str() + 1, nullptr, 10));
  }
  // A copy that accepted but said nothing is still there: it keeps its hot key.
  close(fd);
  return answer;
}

bool residentAnswers(const std::string& path, int timeoutMs) {
  const ResidentAnswer answer = pingResident(path, timeoutMs);
  return answer.found && answer.pid != 0;
}

int listenForPopUps(const std::string& path) {
  sockaddr_un address;
  if (!fillAddress(path, address)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // The first round may meet a left-over socket, which the ping removes; the second then binds to
  // the freed name.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // The mode is narrowed before listen, so no client can connect while the file still has the
      // mode that bind gave it.
      if (chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
        const int error = errno;
        unlink(path.c_str());
        close(fd);
        errno = error;
        return -1;
      }
      return fd;
    }
    const int error = errno;
    close(fd);
    // If the name is still taken in the second round, something the ping does not remove holds it,
    // such as a plain file.
    if (error != EADDRINUSE || attempt > 0) {
      errno = error;
      return -1;
    }
    // pingResident removes a socket nobody listens on; a live one stays.
    if (pingResident(path).found || ownSocketAt(path)) {
      // This also covers a ping that failed while the user's own socket stayed in place, as with a
      // copy whose queue is full: it counts as live.
      errno = EADDRINUSE;
      return -1;
    }
  }
  return -1;
}

}  // namespace selfdoc
