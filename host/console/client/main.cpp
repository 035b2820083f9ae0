// graffo-console PATH: attaches this terminal to a running door's local console on its Unix
// socket. Shows the door's screen and sends the typed keys as PC keys; Ctrl-] detaches.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/console/peer.h"
#include "host/console/protocol.h"
#include "host/program_options.h"
#include "host/tty/console_tty.h"
#include "host/tty/key_decode.h"

namespace {

constexpr ProgramHelpRecord kHelp = {
    "graffo-console",
    "usage: graffo-console SOCKET\n",
    "\n"
    "Attaches this terminal to the local screen of a door started with DOOR_CONSOLE=unix:SOCKET: shows\n"
    "the door's screen and sends the keys typed here as the sysop's keys. Ctrl-] detaches; the door\n"
    "goes on. See graffo-console(1).\n",
};

constexpr uint8_t kDetachKey = 0x1D;  // Ctrl-]: never a sysop key, as telnet's escape
constexpr int kMaxKeys = 64;

// The last line on standard error, by why the client stopped.
constexpr char kDoorClosed[] = "graffo-console: the door has closed the console";
constexpr char kDetached[] = "graffo-console: detached";
constexpr char kBrokenFrame[] = "graffo-console: the door sent a broken frame";

// What the client keeps while attached.
struct ConsoleClientRecord {
  int fd = -1;                         // the door's console socket
  CursesViewRecord view;               // this terminal's view of the door's screen
  ScreenImage image;                   // the last screen the door sent
  bool haveImage = false;              // one has arrived
  std::string input;                   // the door's bytes not yet a whole frame
  const char* farewell = kDoorClosed;  // the last line on standard error
};

int Connect(const char* path) {
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof addr.sun_path) {
    std::fprintf(stderr, "graffo-console: socket path too long: %s\n", path);
    return -1;
  }
  std::strcpy(addr.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "graffo-console: cannot attach to %s: %s\n", path, std::strerror(errno));
    if (fd >= 0) close(fd);
    return -1;
  }
  // Another user may have taken the socket's name: the sysop's keys are never typed into their
  // program.
  unsigned server = 0;
  if (!TrustedConsolePeer(fd, &server)) {
    std::fprintf(
        stderr,
        "graffo-console: %s is served by another user (uid %u), not by a door of yours; not attaching\n",
        path, server);
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// This terminal in curses' raw mode, with the locale's wide characters (UTF-8 where the locale's are
// not); false, said on standard error, when there is no terminal to start.
bool StartTerminal() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (!newterm(nullptr, stdout, stdin)) {
    std::fprintf(stderr, "graffo-console: cannot start the terminal (is TERM set?)\n");
    return false;
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  DefineExtraKeys();
  return true;
}

// The keys typed here to the door as PC keys, up to Ctrl-], which detaches; false once the client
// stops.
bool PassKeys(ConsoleClientRecord& client) {
  PcKey keys[kMaxKeys];
  int n = CursesReadPcKeys(client.view, keys, kMaxKeys);
  std::string pairs;
  bool detach = false;
  for (int i = 0; i < n; ++i) {
    if (keys[i].character == kDetachKey) {
      detach = true;
      break;
    }
    pairs.push_back(static_cast<char>(keys[i].character));
    pairs.push_back(static_cast<char>(keys[i].scanCode));
  }
  std::string frame;
  if (!pairs.empty()) AppendFrame(frame, kFrameKeys, pairs.data(), static_cast<int>(pairs.size()));
  if (!frame.empty() && !SendAll(client.fd, frame)) return false;
  if (detach) {
    client.farewell = kDetached;
    return false;
  }
  // A resize read among the keys leaves the view to be drawn whole again, without waiting for the door.
  if (!client.view.valid && client.haveImage) CursesViewDraw(client.view, client.image);
  return true;
}

// The door's bytes, each whole screen drawn; false once the door has gone or sent a broken frame.
bool TakeScreens(ConsoleClientRecord& client) {
  char buffer[16384];
  ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  client.input.append(buffer, static_cast<size_t>(n));
  uint8_t type;
  std::string payload;
  int got;
  while ((got = TakeFrame(client.input, &type, &payload)) == 1) {
    if (type != kFrameSnapshot) continue;
    if (DecodeSnapshot(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int>(payload.size()),
                       &client.image)) {
      client.haveImage = true;
      CursesViewDraw(client.view, client.image);
    }
  }
  if (got < 0) {
    client.farewell = kBrokenFrame;
    return false;
  }
  return true;
}

// One pass: a wait for a key or the door's bytes, then what came; false once the client stops.
bool Pass(ConsoleClientRecord& client) {
  pollfd fds[2] = {{0, POLLIN, 0}, {client.fd, POLLIN, 0}};
  if (poll(fds, 2, -1) < 0) {
    if (errno != EINTR) return false;
    // A resize arrives as a signal; curses reports it as a key on the next read.
    fds[0].revents = POLLIN;
  }
  if ((fds[0].revents & (POLLIN | POLLHUP)) && !PassKeys(client)) return false;
  if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) return TakeScreens(client);
  return true;
}

// The terminal given back and the socket closed, then the last lines on standard error.
void Finish(ConsoleClientRecord& client) {
  endwin();
  close(client.fd);
  if (client.view.shortRows != 0)
    std::fprintf(stderr, "graffo-console: %s\n", ShortTerminalNote(client.view).c_str());
  std::fprintf(stderr, "%s\n", client.farewell);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = TakeStandardOptions(kHelp, argc, argv, OptionWords::kAnyDash); code >= 0) return code;
  if (argc != 2) {
    std::fputs(kHelp.usage, stderr);
    return 2;
  }
  static ConsoleClientRecord client;  // the screen image is large: kept off the stack
  client.fd = Connect(argv[1]);
  if (client.fd < 0) return 1;
  if (!StartTerminal()) return 1;
  CursesViewInit(client.view);
  bool attached = true;
  while (attached) attached = Pass(client);
  Finish(client);
  return 0;
}
