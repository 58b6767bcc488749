// How a resident copy is reached on this host: a folder of the user's own
// (mode 0700), in it a Unix socket and the pop-up program named from the
// identity, and the messages that go over the socket.
//
// The socket is SOCK_SEQPACKET, so every message arrives whole. Both ends
// check that the other runs as the same user (SO_PEERCRED) before they act
// on anything it sends.
//
//   ping      client -> copy   'Q'
//   alive     copy -> client   'R' and the copy's process id as text
//   pop-up    client -> copy   'P', then NAME=value entries each ending in a
//                              zero byte; the client's terminal rides along
//                              as an SCM_RIGHTS descriptor
//   started   copy -> client   'S': the copy has taken the pop-up
//   busy      copy -> client   'B': another pop-up is open (or has just
//                              closed), go away
//   resized   client -> copy   'W': the pop-up's terminal changed its size
//   ended     copy -> client   'E': the pop-up is over, close it
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace selfdoc {

constexpr char pingMessage = 'Q';
constexpr char aliveMessage = 'R';
constexpr char popUpMessage = 'P';
constexpr char startedMessage = 'S';
constexpr char busyMessage = 'B';
constexpr char resizedMessage = 'W';
constexpr char endedMessage = 'E';

// The private argument that makes this program the pop-up client:
// `PROGRAM --selfdoc-pop-up SOCKET`.
constexpr const char* popUpArgument = "--selfdoc-pop-up";

// The variables a pop-up hands over with its terminal: what the terminal
// is and how text is encoded on it, and the tmux client it belongs to.
inline constexpr const char* handedVariables[] = {"TERM", "LANG", "LC_ALL", "LC_CTYPE", "NO_COLOR", "TMUX"};

// 16 hexadecimal digits from the first 16 characters of the identity, so
// that two identities that agree there meet at the same socket.
std::string identityKey(std::string_view identity);
// 16 hexadecimal digits from the name of a tmux server (its socket and
// process, tmuxServerName): copies under two servers that share the
// runtime folder never meet.
std::string serverKey(std::string_view server);

struct ResidentPaths {
  std::string folder;
  std::string socket;  // FOLDER/IDENTITY-SERVER.socket
  std::string client;  // FOLDER/IDENTITY-SERVER.client: the program the hot key runs
};
// The folder is $XDG_RUNTIME_DIR/selfdoc when that variable holds an
// absolute path, else /tmp/selfdoc-UID; it is made with mode 0700 when
// missing. The names are identityKey and serverKey. False, with the reason
// in `error`, when it is not a folder of this user that only this user may
// enter, or when the socket's name would not fit a socket address.
bool residentPaths(std::string_view identity, std::string_view server, ResidentPaths& paths, std::string& error);

// True when the process at the other end of a connected socket runs as
// this process's user.
bool peerIsThisUser(int socket);
// One message, with a descriptor passed along when passFd >= 0.
bool sendMessage(int socket, std::string_view bytes, int passFd = -1);
// One message into `bytes`, waiting at most timeoutMs (-1: no limit). A
// descriptor that came with it goes to *received (else -1 there); when
// received is null any such descriptor is closed. False on end of stream,
// error or timeout.
bool receiveMessage(int socket, std::string& bytes, int* received, int timeoutMs);

// How long a ping waits for the copy, and a connection for room in its queue.
constexpr int pingTimeoutMs = 3000;

// A connected socket to the copy at `path` whose peer is this user, or -1.
// A copy whose queue stays full for timeoutMs (it takes no calls: stopped)
// gives -1 with errno EAGAIN.
int connectToResident(const std::string& path, int timeoutMs = pingTimeoutMs);

struct ResidentAnswer {
  bool found = false;
  pid_t pid = 0;  // 0 when the copy did not say
};
// Whether a copy answers at `path`. A socket there that nobody listens on
// is left over from a copy that ended without tidying up: it is removed.
ResidentAnswer pingResident(const std::string& path, int timeoutMs = pingTimeoutMs);
// Whether a copy answers at `path` within timeoutMs: found, and it said
// that it is alive.
bool residentAnswers(const std::string& path, int timeoutMs);

// A listening socket at `path` (mode 0600), or -1. A left-over socket is
// replaced; a live copy's is not (errno is then EADDRINUSE).
int listenForPopUps(const std::string& path);

}  // namespace selfdoc
