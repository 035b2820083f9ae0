// The Unix socket front end. All descriptors are non-blocking and watched by one epoll descriptor,
// so the door's idle sleep wakes for a new client or a key, and a service poll costs one system
// call when nothing happens. A client gets at most one snapshot queued: a slow one skips the
// screens in between and receives the newest when it catches up.
#include "host/console/unix.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/console/peer.h"
#include "host/console/protocol.h"
#include "host/posix_files.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "platform/service.h"

namespace {

constexpr int kReadChunk = 4096;
// Keys received while the keyboard buffer is full wait here (character and scan code pairs); past
// this many a flood from a client is dropped, as the buffer itself would.
constexpr size_t kMaxPendingKeyBytes = 2 * 4096;
constexpr int kDirectoryLockTries = 200;          // with the pause below: at most 2 s
constexpr int kDirectoryLockRetryUs = 10 * 1000;  // between tries
constexpr mode_t kSocketMode = 0600;              // the sysop's account only: a client can type sysop keys

struct UnixClientRecord {
  int fd;              // connected socket, -1 for a free slot
  std::string input;   // bytes received, not yet a whole frame
  std::string output;  // frames queued
  size_t sent;         // bytes of output already written
  bool wantSnapshot;   // a snapshot is owed (connect, change, request)
};

struct UnixConsoleRecord {
  std::string path;                              // socket file, removed at close
  ino_t pathInode;                               // the socket file this door made
  int listenFd;                                  // listening socket, -1 when closed
  int epollFd;                                   // watches the listener and the clients
  UnixClientRecord clients[kMaxConsoleClients];  // attached clients
  ScreenImage image;                             // the newest screen
  std::string pendingKeys;                       // key pairs not yet in the keyboard buffer
  bool imageValid;                               // image has been captured
  bool open;                                     // the socket exists
};

UnixConsoleRecord UnixConsole = {};

void DropClient(UnixClientRecord& c) {
  if (c.fd < 0) return;
  epoll_ctl(UnixConsole.epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
  close(c.fd);
  c.fd = -1;
  c.input.clear();
  c.output.clear();
  c.sent = 0;
  c.wantSnapshot = false;
}

void AcceptClients() {
  for (;;) {
    int fd = accept4(UnixConsole.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // The socket's mode keeps other users out; should it be opened to them, they still get nothing.
    if (!TrustedConsolePeer(fd)) {
      close(fd);
      continue;
    }
    UnixClientRecord* slot = nullptr;
    for (UnixClientRecord& c : UnixConsole.clients)
      if (c.fd < 0) {
        slot = &c;
        break;
      }
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (!slot || epoll_ctl(UnixConsole.epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
      close(fd);
      continue;
    }
    slot->fd = fd;
    slot->sent = 0;
    slot->wantSnapshot = true;
  }
}

void HandleFrame(UnixClientRecord& c, uint8_t type, const std::string& payload) {
  if (type == kFrameKeys) {
    for (size_t i = 0; i + 1 < payload.size(); i += 2) {
      uint8_t character = static_cast<uint8_t>(payload[i]), scanCode = static_cast<uint8_t>(payload[i + 1]);
      // An extended key without a scan code would read as 0 and then 0: no key at all.
      if (character == 0 && scanCode == 0) continue;
      if (UnixConsole.pendingKeys.size() >= kMaxPendingKeyBytes) break;
      UnixConsole.pendingKeys.push_back(static_cast<char>(character));
      UnixConsole.pendingKeys.push_back(static_cast<char>(scanCode));
    }
  } else if (type == kFrameSnapshotRequest) {
    c.wantSnapshot = true;
  }
  // Other types are a newer client's; ignoring them keeps old doors attachable.
}

void ReadClient(UnixClientRecord& c) {
  char buffer[kReadChunk];
  for (;;) {
    ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      DropClient(c);
      return;
    }
    if (n < 0) break;
    c.input.append(buffer, static_cast<size_t>(n));
    uint8_t type;
    std::string payload;
    int got;
    while ((got = TakeFrame(c.input, &type, &payload)) == 1) HandleFrame(c, type, payload);
    if (got < 0) {
      DropClient(c);
      return;
    }
  }
}

// Moves waiting keys into the keyboard buffer as far as it has room: a text pasted into the client
// reaches the door whole, however fast it came.
void FeedKeyboard() {
  std::string& keys = UnixConsole.pendingKeys;
  size_t taken = 0;
  while (taken + 1 < keys.size() && KeyboardBuffer.count < kKeyboardBufferSize) {
    KeyboardPush(static_cast<uint8_t>(keys[taken]), static_cast<uint8_t>(keys[taken + 1]));
    taken += 2;
  }
  keys.erase(0, taken);
}

void CaptureIfNeeded() {
  if (UnixConsole.imageValid) return;
  CaptureScreenImage(&UnixConsole.image);
  UnixConsole.imageValid = true;
}

void WriteClients() {
  for (UnixClientRecord& c : UnixConsole.clients) {
    if (c.fd < 0) continue;
    if (c.wantSnapshot && c.output.empty()) {
      CaptureIfNeeded();
      AppendSnapshotFrame(c.output, UnixConsole.image);
      c.sent = 0;
      c.wantSnapshot = false;
    }
    while (c.sent < c.output.size()) {
      ssize_t n = send(c.fd, c.output.data() + c.sent, c.output.size() - c.sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        DropClient(c);
        break;
      }
      c.sent += static_cast<size_t>(n);
    }
    if (c.fd >= 0 && c.sent == c.output.size()) {
      c.output.clear();
      c.sent = 0;
    }
  }
}

// A socket file left by a door that was killed has no listener; one with a listener belongs to a
// running door (*busy), and anything else at the path is not ours to delete.
bool ClearStalePath(const std::string& path, const sockaddr_un& addr, std::string* error, bool* busy) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return true;
  if (!S_ISSOCK(st.st_mode)) {
    *error = path + " exists and is not a socket";
    return false;
  }
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int r = connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  int err = errno;
  close(probe);
  if (r == 0) {
    *error = path + " is in use by a running door";
    *busy = true;
    return false;
  }
  if (err == ENOENT) return true;  // its door has just removed it
  if (err != ECONNREFUSED) {
    *error = path + ": " + std::strerror(err);
    return false;
  }
  unlink(path.c_str());
  return true;
}

void UnixPollHook(void*) {
  UnixConsolePoll();
}
void UnixFlushHook(void*) {
  UnixConsoleFlush();
}
int UnixWaitFdHook(void*) {
  return UnixConsoleFd();
}
// Keys a client sent that the keyboard buffer had no room for yet.
bool UnixKeysWaitingHook(void*) {
  return UnixConsole.open && !UnixConsole.pendingKeys.empty();
}
void UnixExitHook(int) {
  UnixConsoleFlush();
  UnixConsoleClose();
}

// Doors starting at once on one path take turns at finding, replacing and binding the socket, so
// two of them never both take a stale socket for theirs: a lock on the socket's directory, held
// for those few steps. Waited for a bounded time only, since any program may lock a directory;
// -1 when it cannot be had (the door then goes on without it, as before).
int LockSocketDirectory(const std::string& path) {
  int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  for (int tries = 0; tries < kDirectoryLockTries; ++tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    usleep(kDirectoryLockRetryUs);
  }
  close(fd);
  return -1;
}

bool OpenLocked(const std::string& path, std::string* error, bool* busy) {
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  if (!ClearStalePath(path, addr, error, busy)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // The mode is set at bind through the umask, so the socket is never open to others even briefly.
  mode_t old = umask(0777 & ~kSocketMode);
  int r = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  int err = errno;
  umask(old);
  if (r != 0 || listen(fd, kMaxConsoleClients) != 0) {
    if (r == 0) err = errno;
    *error = path + ": " + std::strerror(err);
    // Bound by a door that did not take the directory's lock (a file system without locks).
    if (r != 0 && err == EADDRINUSE) *busy = true;
    close(fd);
    if (r == 0) unlink(path.c_str());
    return false;
  }
  chmod(path.c_str(), kSocketMode);
  int ep = epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev = {};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  if (ep < 0 || epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) != 0) {
    *error = std::string("epoll: ") + std::strerror(errno);
    if (ep >= 0) close(ep);
    close(fd);
    unlink(path.c_str());
    return false;
  }
  struct stat st;
  UnixConsole.pathInode = lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  UnixConsole.path = path;
  UnixConsole.listenFd = fd;
  UnixConsole.epollFd = ep;
  for (UnixClientRecord& c : UnixConsole.clients) {
    c.fd = -1;
    c.input.clear();
    c.output.clear();
    c.sent = 0;
    c.wantSnapshot = false;
  }
  UnixConsole.imageValid = false;
  UnixConsole.open = true;
  return true;
}

}  // namespace

bool UnixConsoleOpen(const std::string& path, std::string* error, bool* busy) {
  std::string ignored;
  if (!error) error = &ignored;
  bool notBusy = false;
  if (!busy) busy = &notBusy;
  *busy = false;
  if (UnixConsole.open) {
    *error = "the attachable console is already open";
    return false;
  }
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) {
    *error = "console socket path is empty or too long: " + path;
    return false;
  }
  const int dirLock = LockSocketDirectory(path);
  const bool opened = OpenLocked(path, error, busy);
  if (dirLock >= 0) close(dirLock);
  return opened;
}

void UnixConsolePoll() {
  if (!UnixConsole.open) return;
  epoll_event events[kMaxConsoleClients + 1];
  int n = epoll_wait(UnixConsole.epollFd, events, kMaxConsoleClients + 1, 0);
  for (int i = 0; i < n; ++i) {
    int fd = events[i].data.fd;
    if (fd == UnixConsole.listenFd) {
      AcceptClients();
      continue;
    }
    for (UnixClientRecord& c : UnixConsole.clients)
      if (c.fd == fd) ReadClient(c);
  }
  FeedKeyboard();
  // Requests and new clients are answered with the screen as it was last flushed; the door's next
  // flush follows with anything newer.
  WriteClients();
}

void UnixConsoleFlush() {
  if (!UnixConsole.open) return;
  static ScreenImage now;
  CaptureScreenImage(&now);
  if (!UnixConsole.imageValid || !SameScreenImage(now, UnixConsole.image) ||
      now.toneCount != UnixConsole.image.toneCount) {
    std::memcpy(&UnixConsole.image, &now, sizeof now);
    UnixConsole.imageValid = true;
    for (UnixClientRecord& c : UnixConsole.clients)
      if (c.fd >= 0) c.wantSnapshot = true;
  }
  WriteClients();
}

int UnixConsoleFd() {
  return UnixConsole.open ? UnixConsole.epollFd : -1;
}

int UnixConsoleClientCount() {
  int n = 0;
  for (const UnixClientRecord& c : UnixConsole.clients)
    if (UnixConsole.open && c.fd >= 0) ++n;
  return n;
}

void UnixConsoleClose() {
  if (!UnixConsole.open) return;
  for (UnixClientRecord& c : UnixConsole.clients) DropClient(c);
  // Removed while this door still listens, so no door starting now can have put its own socket
  // there after finding this one dead; and only when it is still the file this door made.
  struct stat st;
  if (lstat(UnixConsole.path.c_str(), &st) == 0 && st.st_ino == UnixConsole.pathInode)
    unlink(UnixConsole.path.c_str());
  close(UnixConsole.listenFd);
  close(UnixConsole.epollFd);
  UnixConsole.listenFd = UnixConsole.epollFd = -1;
  UnixConsole.pendingKeys.clear();
  UnixConsole.open = false;
}

bool StartUnixConsole(const std::string& path, std::string* error, ConsoleFallback* fallback) {
  bool busy = false;
  if (!UnixConsoleOpen(path, error, &busy)) {
    if (busy) *fallback = kConsoleBusy;
    return false;
  }
  ServiceHooks hooks;
  hooks.poll = UnixPollHook;
  hooks.flush = UnixFlushHook;
  hooks.waitFd = UnixWaitFdHook;
  hooks.inputWaiting = UnixKeysWaitingHook;
  hooks.keys = true;
  RegisterService(hooks);
  AddExitHook(UnixExitHook);
  return true;
}
