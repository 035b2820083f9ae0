// The caller's line end to end: the real graffo on a node with a modem line, its COM1 wired to a
// listening telnet socket, a caller's side that listens, a pty, an inherited socket or stdio; the caller gets
// the door's screen and hanging up is seen by the door as a lost carrier (exit code 0, "Lost carrier" on
// stderr).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tools/bbsfiles/bbsfiles.h"

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int kWaitMs = 10000;  // bound on every wait for the door

// A node with a modem line on COM1 at 38400 through the given driver (1 FOSSIL, 2 UART).
void WriteNode(const std::string& root, int commDriver) {
  std::string config = "boardName = Line Test\nsysopName = The Sysop\nsystemDir = " + root +
                       "\ndataDir = " + root + "\nlogDir = " + root + "\nconfInfoDir = " + root +
                       "\ncommDriver = " + std::to_string(commDriver) +
                       "\ncommPort = 1\nportSpeed = 38400\nparity = N\ndataBits = 8\nstopBits = 1\n"
                       "screen25 = true\n";
  const std::string clock = LocalClockNow();
  std::string drop =
      "userName = Line Caller\ngraphicsMode = ANS\npageLength = 24\ntimeLeftSeconds = 3600\n"
      "timeBaseClock = " +
      clock + "\nstatusLineOn = true\nlanguage = 1\nnodeNumber = 1\n";
  std::string error;
  ASSERT_TRUE(WriteNodeConfigFile(root + "/CONFIG.1", config, &error)) << error;
  ASSERT_TRUE(WriteDropFile(root + "/QUODOOR.1", drop, &error)) << error;
}

// graffo 1 as the BBS starts it; the caller's descriptor (if any) is handed over as fd 3 or as
// standard input and output.
struct Door {
  pid_t pid = -1;
  int stderrFd = -1;
  std::string stderrText;

  void Start(const std::string& root, const std::string& comValue, int callerFd, bool callerOnStdio) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid = fork();
    if (pid == 0) {
      dup2(err[1], 2);
      int null = open("/dev/null", O_RDWR);
      if (callerOnStdio) {
        dup2(callerFd, 0);
        dup2(callerFd, 1);
      } else {
        dup2(null, 0);
        dup2(null, 1);
        if (callerFd >= 0) dup2(callerFd, 3);
      }
      // Nothing else of the test's may stay open in the door (the caller's own end least of all).
      for (int fd = callerOnStdio || callerFd < 0 ? 3 : 4; fd < 64; ++fd) close(fd);
      if (chdir(root.c_str()) != 0) _exit(127);
      setenv("QUORIN", root.c_str(), 1);
      setenv("DOOR_CONSOLE", "none", 1);
      setenv("DOOR_COM1", comValue.c_str(), 1);
      std::string bin = BuiltProgram("graffo");
      execl(bin.c_str(), "graffo", "1", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(err[1]);
    stderrFd = err[0];
    fcntl(stderrFd, F_SETFL, O_NONBLOCK);
  }
  void PumpStderr() {
    char b[4096];
    ssize_t n;
    while ((n = read(stderrFd, b, sizeof b)) > 0) stderrText.append(b, static_cast<size_t>(n));
  }
  // Waits until stderr holds text; false after kWaitMs.
  bool WaitForStderr(const std::string& text) {
    for (int64_t end = NowMs() + kWaitMs; NowMs() < end; usleep(2000)) {
      PumpStderr();
      if (stderrText.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The exit code, or -1 when the door is still running after kWaitMs.
  int Wait() {
    for (int64_t end = NowMs() + kWaitMs; NowMs() < end; usleep(2000)) {
      PumpStderr();
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        PumpStderr();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
  ~Door() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (stderrFd >= 0) close(stderrFd);
  }
};

// Reads what the door sends until text appears in it (or the line closes, or kWaitMs pass).
bool ReceiveUntil(int fd, const std::string& text, std::string* got) {
  for (int64_t end = NowMs() + kWaitMs; NowMs() < end;) {
    if (got->find(text) != std::string::npos) return true;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char b[4096];
    ssize_t n = read(fd, b, sizeof b);
    if (n <= 0) return got->find(text) != std::string::npos;
    got->append(b, static_cast<size_t>(n));
  }
  return false;
}

int ConnectLoopback(int port) {
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a) == 0) return fd;
  close(fd);
  return -1;
}

enum class Wire { kTelnetListen, kListen, kConnect, kTelnetConnect, kPty, kInheritedFd, kTelnetStdio };

// A loopback socket bound to a port of its own but not listening yet: a call to it is refused.
int BoundLoopback(int* port) {
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  socklen_t length = sizeof a;
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<struct sockaddr*>(&a), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

struct Case {
  const char* what;
  Wire wire;
  int commDriver;  // 1 FOSSIL, 2 UART
  bool telnet;     // the caller's bytes start with our negotiation
};

class LineE2e : public ::testing::TestWithParam<Case> {};

TEST_P(LineE2e, CallerSeesTheDoorAndHangingUpIsALostCarrier) {
  const Case& c = GetParam();
  TempDir tree;
  WriteNode(tree.path(), c.commDriver);
  Door door;
  int caller = -1;
  switch (c.wire) {
    case Wire::kTelnetListen:
    case Wire::kListen: {
      // Port 0: the door names the port it got on stderr, so no two runs race for one.
      door.Start(tree.path(),
                 std::string(c.wire == Wire::kListen ? "listen" : "telnet-listen") + ":127.0.0.1:0", -1,
                 false);
      const std::string says = "waiting for a caller on 127.0.0.1:";
      ASSERT_TRUE(door.WaitForStderr(says)) << door.stderrText;
      int port = std::atoi(door.stderrText.c_str() + door.stderrText.find(says) + says.size());
      caller = ConnectLoopback(port);
      break;
    }
    case Wire::kConnect:
    case Wire::kTelnetConnect: {
      // The BBS's side opens its port only after the door has started calling, as a BBS may.
      int port = 0;
      const int bbs = BoundLoopback(&port);
      ASSERT_GE(bbs, 0);
      door.Start(tree.path(),
                 std::string(c.wire == Wire::kConnect ? "connect" : "telnet-connect") +
                     ":127.0.0.1:" + std::to_string(port),
                 -1, false);
      ASSERT_TRUE(door.WaitForStderr("COM1 is calling 127.0.0.1:")) << door.stderrText;
      ASSERT_EQ(listen(bbs, 1), 0);
      struct pollfd p = {bbs, POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, kWaitMs), 1) << door.stderrText;
      caller = accept(bbs, nullptr, nullptr);
      close(bbs);
      break;
    }
    case Wire::kPty: {
      std::string link = tree.File("com1");
      door.Start(tree.path(), "pty:" + link, -1, false);
      ASSERT_TRUE(door.WaitForStderr("waiting for a terminal")) << door.stderrText;
      caller = open(link.c_str(), O_RDWR | O_NOCTTY);
      struct termios t;
      if (caller >= 0 && tcgetattr(caller, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(caller, TCSANOW, &t);
      }
      break;
    }
    case Wire::kInheritedFd:
    case Wire::kTelnetStdio: {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      bool stdio = c.wire == Wire::kTelnetStdio;
      door.Start(tree.path(), stdio ? "telnet:stdio" : "fd:3", pair[1], stdio);
      close(pair[1]);
      caller = pair[0];
      break;
    }
  }
  ASSERT_GE(caller, 0);
  std::string got;
  EXPECT_TRUE(ReceiveUntil(caller, "Write Your Tag. 58 Chrs Maximum.", &got)) << got << door.stderrText;
  EXPECT_EQ(got.compare(0, 3, "\xff\xfb\x01") == 0, c.telnet);  // IAC WILL ECHO first, on telnet only
  EXPECT_NE(got.find("\x1b["), std::string::npos);              // an ANSI caller gets colour
  // Something typed first, then the caller goes away mid-tag.
  ASSERT_EQ(write(caller, "Hi", 2), 2);
  EXPECT_TRUE(ReceiveUntil(caller, "Hi", &got));
  close(caller);
  EXPECT_EQ(door.Wait(), 0) << door.stderrText;
  EXPECT_NE(door.stderrText.find("Lost carrier"), std::string::npos) << door.stderrText;
  EXPECT_FALSE(HostFileExists(tree.File("com1")));  // a pty's link goes with the door
}

INSTANTIATE_TEST_SUITE_P(Wires, LineE2e,
                         ::testing::Values(Case{"TelnetListenUart", Wire::kTelnetListen, 2, true},
                                           Case{"TelnetListenFossil", Wire::kTelnetListen, 1, true},
                                           Case{"ListenUart", Wire::kListen, 2, false},
                                           Case{"ConnectUart", Wire::kConnect, 2, false},
                                           Case{"TelnetConnectFossil", Wire::kTelnetConnect, 1, true},
                                           Case{"PtyUart", Wire::kPty, 2, false},
                                           Case{"PtyFossil", Wire::kPty, 1, false},
                                           Case{"InheritedFdUart", Wire::kInheritedFd, 2, false},
                                           Case{"TelnetStdioFossil", Wire::kTelnetStdio, 1, true}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.what); });

TEST(LineE2e, AConnectingLineThatIsRefusedThroughoutIsAStartUpError) {
  TempDir tree;
  WriteNode(tree.path(), 2);
  int port = 0;
  const int bbs = BoundLoopback(&port);  // held, never listening
  ASSERT_GE(bbs, 0);
  Door door;
  door.Start(tree.path(), "connect:127.0.0.1:" + std::to_string(port), -1, false);
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_NE(door.stderrText.find("graffo: line: DOOR_COM1=connect:127.0.0.1:" + std::to_string(port) +
                                 ": cannot call 127.0.0.1:" + std::to_string(port) + ": Connection refused"),
            std::string::npos)
      << door.stderrText;
  close(bbs);
}

TEST(LineE2eTelnet, AProtocolErrorEndsTheCallAsALostCarrier) {
  TempDir tree;
  WriteNode(tree.path(), 2);
  Door door;
  door.Start(tree.path(), "telnet-listen:127.0.0.1:0", -1, false);
  const std::string says = "waiting for a caller on 127.0.0.1:";
  ASSERT_TRUE(door.WaitForStderr(says)) << door.stderrText;
  int caller = ConnectLoopback(std::atoi(door.stderrText.c_str() + door.stderrText.find(says) + says.size()));
  ASSERT_GE(caller, 0);
  std::string got;
  ASSERT_TRUE(ReceiveUntil(caller, "Aborts.", &got)) << got << door.stderrText;
  // A compressed stream that was never agreed on, then bytes that are no compressed data; the
  // caller stays connected.
  const char broken[] = "\xff\xfa\x56\xff\xf0not compressed";
  ASSERT_EQ(write(caller, broken, sizeof broken - 1), static_cast<ssize_t>(sizeof broken - 1));
  EXPECT_EQ(door.Wait(), 0) << door.stderrText;
  EXPECT_NE(door.stderrText.find("Lost carrier"), std::string::npos) << door.stderrText;
  close(caller);
}

// A stdio line on a terminal: the door makes it raw for the call and must leave it as it found it,
// however the door ends.
enum class WayOut { kTagWritten, kTimeUsedUp, kStartupError, kSignal };
struct WayOutCase {
  const char* what;
  WayOut way;
  int signal;  // kSignal: sent while the door waits for the tag
};

class StdioTerminal : public ::testing::TestWithParam<WayOutCase> {};

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST_P(StdioTerminal, SettingsAreAsTheyWereWhenTheDoorEnds) {
  const WayOutCase& c = GetParam();
  TempDir tree;
  WriteNode(tree.path(), 2);
  if (c.way == WayOut::kTimeUsedUp) {
    std::string error;
    ASSERT_TRUE(WriteDropFile(
        tree.File("QUODOOR.1"),
        "userName = Line Caller\ngraphicsMode = ANS\ntimeLeftSeconds = 0\nnodeNumber = 1\n", &error))
        << error;
  }
  if (c.way == WayOut::kStartupError) unlink(tree.File("QUODOOR.1").c_str());
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  struct termios before;
  ASSERT_EQ(tcgetattr(terminal, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);  // a terminal as a shell leaves it

  Door door;
  door.Start(tree.path(), "stdio", terminal, true);
  std::string got;
  switch (c.way) {
    case WayOut::kTagWritten:
      ASSERT_TRUE(ReceiveUntil(master, "Aborts.", &got)) << got << door.stderrText;
      ASSERT_EQ(write(master, "Raw\r\r47", 8), 8);
      break;
    case WayOut::kSignal:
      ASSERT_TRUE(ReceiveUntil(master, "Aborts.", &got)) << got << door.stderrText;
      kill(door.pid, c.signal);
      break;
    case WayOut::kTimeUsedUp:
    case WayOut::kStartupError:
      break;
  }
  int code = door.Wait();
  EXPECT_NE(code, -1) << door.stderrText;
  struct termios after;
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_TRUE(SameSettings(before, after)) << "exit " << code << ": " << door.stderrText;
  close(terminal);
  close(master);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, StdioTerminal,
                         ::testing::Values(WayOutCase{"TagWritten", WayOut::kTagWritten, 0},
                                           WayOutCase{"TimeUsedUp", WayOut::kTimeUsedUp, 0},
                                           WayOutCase{"StartupError", WayOut::kStartupError, 0},
                                           WayOutCase{"Terminated", WayOut::kSignal, SIGTERM},
                                           WayOutCase{"HungUp", WayOut::kSignal, SIGHUP},
                                           WayOutCase{"Interrupted", WayOut::kSignal, SIGINT},
                                           WayOutCase{"Quit", WayOut::kSignal, SIGQUIT}),
                         [](const ::testing::TestParamInfo<WayOutCase>& p) {
                           return std::string(p.param.what);
                         });

TEST(LineE2eSettings, ABadLineValueStopsTheDoorWithItsName) {
  TempDir tree;
  WriteNode(tree.path(), 2);
  Door door;
  door.Start(tree.path(), "fd:77", -1, false);
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_NE(door.stderrText.find("DOOR_COM1=fd:77"), std::string::npos) << door.stderrText;
}

}  // namespace
