// Doors hosted per connection: a socat `fork` listener on a Unix socket starts one graffo per
// caller, with the caller on standard input and output. The listener runs in a session on a
// pseudo-terminal of the test's own, in its foreground or in the background, as a sysop's shell
// would start it; callers are scripted, three at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/console/local_node.h"
#include "tests/support/support.h"

namespace {

constexpr int kRunMs = 20000;  // three whole sessions at once, on a slow machine

// The caller's keys for one tag, each sent once its prompt has arrived.
struct Step {
  const char* prompt;
  std::string keys;
};

// What a caller saw, with the escape sequences taken out, so prompts can be found as text.
std::string PlainText(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
      continue;
    }
    out += bytes[i];
  }
  return out;
}

struct ScriptedCaller {
  int fd = -1;
  std::string received;
  std::vector<Step> steps;
  size_t next = 0;
  bool closed = false;

  bool Connect(const std::string& path, int timeoutMs) {
    int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end) {
      sockaddr_un addr = {};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
      int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        fd = s;
        fcntl(fd, F_SETFL, O_NONBLOCK);
        return true;
      }
      close(s);
      usleep(10000);
    }
    return false;
  }
  void Read() {
    char buffer[8192];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        received.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) closed = true;
      break;
    }
    if (next < steps.size() && PlainText(received).find(steps[next].prompt) != std::string::npos) {
      ssize_t n = send(fd, steps[next].keys.data(), steps[next].keys.size(), MSG_NOSIGNAL);
      (void)n;
      ++next;
    }
  }
  ~ScriptedCaller() {
    if (fd >= 0) close(fd);
  }
};

std::vector<Step> TagSteps(const std::string& tag) {
  return {
      {">:", tag + "\r"}, {"Return=Handle", "\r"}, {"Choose Tag Color", "1"}, {"Choose Handle Color", "2"}};
}

// A pseudo-terminal with a session on it, and a socat listener in that session: in the terminal's
// foreground process group, or in a group of its own in the background.
class HostedDoors {
 public:
  // errorsPath: the listener's (and so the doors') standard error, instead of the terminal.
  HostedDoors(const LocalNode& node, bool background, const std::map<std::string, std::string>& env,
              const std::string& errorsPath = "")
      : node_(node), linePath_(node.root + "/line.sock") {
    winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    char name[256];
    if (openpty(&master_, &slave_, name, nullptr, &size) != 0) return;
    slavePath_ = name;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    tcgetattr(slave_, &before_);
    int pids[2];
    if (pipe(pids) != 0) return;
    leader_ = fork();
    if (leader_ == 0) {
      close(pids[0]);
      setsid();
      int tty = open(slavePath_.c_str(), O_RDWR);
      ioctl(tty, TIOCSCTTY, 0);
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
      pid_t listener = fork();
      if (listener == 0) {
        setpgid(0, 0);
        if (!errorsPath.empty()) {
          int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
          dup2(errors, 2);
        }
        if (chdir(node_.doorDir.c_str()) != 0) _exit(127);
        setenv("QUORIN", node_.root.c_str(), 1);
        setenv("DOOR_COM1", "stdio", 1);
        setenv("TERM", "xterm", 1);
        unsetenv("DOOR_CONSOLE");
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::string listen = "UNIX-LISTEN:" + linePath_ + ",fork";
        std::string exec = "EXEC:" + std::string(GRAFFO_BINARY_DIR) + "/graffo 1";
        execlp("socat", "socat", listen.c_str(), exec.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      setpgid(listener, listener);
      if (!background) tcsetpgrp(tty, listener);
      ssize_t n = write(pids[1], &listener, sizeof listener);
      (void)n;
      waitpid(listener, nullptr, 0);
      _exit(0);
    }
    close(pids[1]);
    if (read(pids[0], &listener_, sizeof listener_) != sizeof listener_) listener_ = -1;
    close(pids[0]);
  }
  ~HostedDoors() {
    // The whole group: a door the terminal stopped has stopped the listener with it.
    if (listener_ > 0) kill(-listener_, SIGKILL);
    if (leader_ > 0) waitpid(leader_, nullptr, 0);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  // Runs the callers until each has seen the door close its line, keeping the terminal read.
  bool Run(std::vector<ScriptedCaller>& callers, int timeoutMs) {
    for (ScriptedCaller& c : callers)
      if (!c.Connect(linePath_, timeoutMs)) return false;
    int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end) {
      Drain();
      bool all = true;
      for (ScriptedCaller& c : callers) {
        if (!c.closed) c.Read();
        all = all && c.closed;
      }
      if (all) return true;
      usleep(5000);
    }
    return false;
  }
  void Drain() {
    char buffer[8192];
    while (read(master_, buffer, sizeof buffer) > 0) drawn_ += static_cast<size_t>(1);
  }
  // The terminal's modes now against those it had before the listener started.
  bool ModesAsBefore() const {
    termios now;
    if (tcgetattr(slave_, &now) != 0) return false;
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
           std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
  }
  bool Started() const { return listener_ > 0; }
  size_t ReadsFromTerminal() const { return drawn_; }

 private:
  const LocalNode& node_;
  std::string linePath_;
  std::string slavePath_;
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  pid_t leader_ = -1;
  pid_t listener_ = -1;
  size_t drawn_ = 0;
};

void ExpectTagsStored(const LocalNode& node, const std::vector<std::string>& tags) {
  const std::string wall = node.ReadDoorFile("graffo.dat");
  for (const std::string& tag : tags) EXPECT_NE(wall.find(tag), std::string::npos) << tag << " in\n" << wall;
}

std::vector<ScriptedCaller> ThreeCallers(const std::vector<std::string>& tags) {
  std::vector<ScriptedCaller> callers(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) callers[i].steps = TagSteps(tags[i]);
  return callers;
}

// The listener was started in the background: its doors must not take the terminal (which would
// stop them for setting its modes) and must leave it as it was.
TEST(HostedDoorsE2e, BackgroundListenersDoorsRunWithoutTheTerminalAndLeaveItAlone) {
  LocalNode node(true);
  HostedDoors doors(node, true, {});
  ASSERT_TRUE(doors.Started());
  const std::vector<std::string> tags = {"bgone", "bgtwo", "bgthree"};
  std::vector<ScriptedCaller> callers = ThreeCallers(tags);
  ASSERT_TRUE(doors.Run(callers, kRunMs)) << PlainText(callers[0].received);
  for (const ScriptedCaller& c : callers) EXPECT_EQ(c.next, c.steps.size()) << PlainText(c.received);
  ExpectTagsStored(node, tags);
  EXPECT_TRUE(doors.ModesAsBefore());
  EXPECT_EQ(doors.ReadsFromTerminal(), 0u) << "nothing was drawn on the terminal";
}

// In the foreground one door at a time draws on the terminal; the others run without a console,
// and when all have ended the terminal has its own modes again.
TEST(HostedDoorsE2e, ForegroundListenersDoorsTakeTheTerminalOneAtATime) {
  LocalNode node(true);
  HostedDoors doors(node, false, {});
  ASSERT_TRUE(doors.Started());
  const std::vector<std::string> tags = {"fgone", "fgtwo", "fgthree"};
  std::vector<ScriptedCaller> callers = ThreeCallers(tags);
  ASSERT_TRUE(doors.Run(callers, kRunMs)) << PlainText(callers[0].received);
  ExpectTagsStored(node, tags);
  EXPECT_GT(doors.ReadsFromTerminal(), 0u) << "a door drew the local screen";
  EXPECT_TRUE(doors.ModesAsBefore());
}

// Three doors on one node with one console socket path: one serves it, the other two say so in one
// line each and run without a console. A socket left by a killed door is there at the start.
TEST(HostedDoorsE2e, DoorsSharingOneConsoleSocketAllStoreTheirTags) {
  LocalNode node(true);
  const std::string socketPath = node.root + "/console-1.sock";
  {
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(stale);
  }
  const std::string errors = node.root + "/stderr.txt";
  HostedDoors doors(node, true, {{"DOOR_CONSOLE", "unix:" + node.root + "/console-%n.sock"}}, errors);
  ASSERT_TRUE(doors.Started());
  const std::vector<std::string> tags = {"sockone", "socktwo", "sockthree"};
  std::vector<ScriptedCaller> callers = ThreeCallers(tags);
  ASSERT_TRUE(doors.Run(callers, kRunMs)) << PlainText(callers[0].received);
  ExpectTagsStored(node, tags);
  const std::string said = ReadFileBytes(errors);
  const std::string busy =
      socketPath + " is in use by a running door; this session runs without a local console\n";
  size_t count = 0;
  for (size_t at = said.find(busy); at != std::string::npos; at = said.find(busy, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << said;
  struct stat st;
  EXPECT_NE(lstat(socketPath.c_str(), &st), 0) << "the serving door removed its socket";
}

}  // namespace
