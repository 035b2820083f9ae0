// graffo-launch hosting callers with no BBS: behind a socat fork listener (callers one after the
// other and several at once, each on a node of its own, all tags stored; a caller after the clock
// has moved past the first session's limit still gets a session), and the shipped systemd example
// run through systemd-socket-activate.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/door/launch_bbs.h"
#include "tests/support/support.h"
#include "tools/bbsfiles/bbsfiles.h"

namespace {

// A listener in front of graffo-launch, stopped with its whole process group at the end.
struct Host {
  DoorProcess process;
  int port = FreeLoopbackPort();
  void Stop() {
    if (process.pid > 0) kill(-process.pid, SIGTERM);
    process.Wait(kLaunchStepMs);
  }
  ~Host() { Stop(); }
};

// launcherArgs: more of the launcher's options, each after a blank.
bool HaveSocat() {
  return access("/usr/bin/socat", X_OK) == 0;
}

void StartSocat(Host* host, const Bbs& bbs, const std::string& launcherArgs,
                const std::map<std::string, std::string>& env = {}) {
  StartInWall(&host->process, bbs,
              {"socat", "TCP-LISTEN:" + std::to_string(host->port) + ",bind=127.0.0.1,reuseaddr,fork",
               "EXEC:" + BuiltProgram("graffo-launch") + " --telnet" + launcherArgs},
              env);
}

// Whether no session holds a node lock in the wall folder.
bool NodeLocksFree(const Bbs& bbs) {
  for (const auto& e : std::filesystem::directory_iterator(bbs.tree.doorDir)) {
    const std::string name = e.path().filename();
    if (name.rfind("graffo-node", 0) != 0) continue;
    const int fd = open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    if (!free) return false;
  }
  return true;
}

// Waits until every session is over: its private tree gone and its node free. The launcher removes
// the tree after its door ended and frees the node as it exits, a moment after the door hung up.
bool TreesGone(const Bbs& bbs) {
  for (int i = 0; i < 500; ++i, usleep(10000))
    if (bbs.NoTreeLeft() && NodeLocksFree(bbs)) return true;
  return false;
}

// A standalone caller is shown the wall once more with a closing line; a key hangs up.
void WaitClosed(Caller& caller) {
  ASSERT_TRUE(caller.WaitForText("Press any key to hang up.", kLaunchStepMs)) << caller.Screen();
  caller.Send(" ");
  caller.Pump(kLaunchStepMs);
  EXPECT_TRUE(caller.Closed());
}

TEST(HostingE2e, SocatListenerTakesCallersInTurnAndAtOnceEachOnItsOwnNode) {
  if (!HaveSocat()) GTEST_SKIP() << "socat is not installed (scripts/setup-deps.sh installs it)";
  Bbs bbs;
  Host host;
  StartSocat(&host, bbs, " --nodes 1-16");
  for (int i = 1; i <= 3; ++i) {
    Caller caller;
    ASSERT_TRUE(caller.ConnectTelnet(host.port, kLaunchStartMs));
    WriteTag(caller, "in turn " + std::to_string(i));
    WaitClosed(caller);
  }
  ASSERT_TRUE(TreesGone(bbs));

  std::vector<std::unique_ptr<Caller>> callers;
  for (int i = 0; i < 5; ++i) {
    callers.push_back(std::make_unique<Caller>());
    ASSERT_TRUE(callers.back()->ConnectTelnet(host.port, kLaunchStartMs));
    ASSERT_TRUE(callers.back()->WaitForText("Aborts.", kLaunchStartMs)) << callers.back()->Screen();
  }
  // Five sessions at once hold nodes 1 to 5, one private tree each.
  std::vector<std::string> trees = bbs.Trees();
  ASSERT_EQ(trees.size(), 5u);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(trees[n - 1].rfind("graffo-node" + std::to_string(n) + "-", 0), 0u);
  for (int i = 0; i < 5; ++i) WriteTag(*callers[i], "at once " + std::to_string(i + 1));
  for (auto& caller : callers) WaitClosed(*caller);
  EXPECT_TRUE(TreesGone(bbs));

  const std::string wall = bbs.tree.ReadDoorFile("graffo.dat");
  for (int i = 1; i <= 3; ++i)
    EXPECT_NE(wall.find(StoredTag("in turn " + std::to_string(i), "Guest")), std::string::npos) << wall;
  for (int i = 1; i <= 5; ++i)
    EXPECT_NE(wall.find(StoredTag("at once " + std::to_string(i), "Guest")), std::string::npos) << wall;
  EXPECT_EQ(wall.substr(wall.size() - 5), "\r\n8\r\n");
}

// Callers turned away behind socat's fork listener: each reads the busy line, then the line closes.
// socat drops what is in flight once the launcher exits with a failure, so the launcher closes its
// side and waits for socat's before it exits.
TEST(HostingE2e, EveryCallerTurnedAwayBehindSocatReadsWhy) {
  if (!HaveSocat()) GTEST_SKIP() << "socat is not installed (scripts/setup-deps.sh installs it)";
  Bbs bbs;
  const int held = open((bbs.tree.doorDir + "/graffo-node1.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Host host;
  StartSocat(&host, bbs, " --nodes 1-1");
  std::vector<std::unique_ptr<Caller>> callers;
  for (int i = 0; i < 25; ++i) {
    callers.push_back(std::make_unique<Caller>());
    ASSERT_TRUE(callers.back()->ConnectTelnet(host.port, kLaunchStartMs));
  }
  for (auto& caller : callers) {
    caller->Pump(kLaunchStepMs);
    EXPECT_EQ(caller->Received(), "All nodes are busy. Please call again later.\r\n");
    EXPECT_TRUE(caller->Closed());
  }
  close(held);
}

// The socat recipe with no --charset: the launcher asks the caller's terminal. A UTF-8 terminal gets
// the panel's frame whole, in its glyphs; one that shows a byte per cell keeps code page 437.
TEST(HostingE2e, TheCallersTerminalPicksTheCharacterSet) {
  if (!HaveSocat()) GTEST_SKIP() << "socat is not installed (scripts/setup-deps.sh installs it)";
  const std::string rule = std::string(42, '-') + "\u2248 \u2248" + std::string(30, '-');
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8 terminal" : "code page 437 terminal");
    Bbs bbs;
    Host host;
    StartSocat(&host, bbs, "");
    Caller caller(utf8);
    ASSERT_TRUE(caller.ConnectTelnet(host.port, kLaunchStartMs));
    ASSERT_TRUE(caller.WaitForText("Aborts.", kLaunchStartMs)) << caller.Screen();
    bool whole = false;
    for (int row = 1; row <= 25; ++row) whole |= caller.RowUtf8(row).rfind(" ." + rule + ".", 0) == 0;
    EXPECT_EQ(whole, utf8) << caller.Screen();
    EXPECT_EQ(caller.Received().find("\xF7 \xF7") != std::string::npos, !utf8) << caller.Received();
    WriteTag(caller, utf8 ? "in UTF-8" : "in code page 437");
    WaitClosed(caller);
  }
}

// graffo-launch as inetd starts it: the caller's socket as standard input, output and error.
pid_t StartLikeInetd(const Bbs& bbs, int socketFd, const std::vector<std::string>& args) {
  std::vector<std::string> argv{BuiltProgram("graffo-launch")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (std::string& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd) dup2(socketFd, fd);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (chdir(bbs.tree.doorDir.c_str()) != 0) _exit(127);
    setenv("TMPDIR", bbs.trees.c_str(), 1);
    setenv("DOOR_CONSOLE", "none", 1);
    execv(argp[0], argp.data());
    _exit(127);
  }
  return pid;
}

TEST(HostingE2e, WhenEveryNodeIsTakenTheCallerIsToldSoAndNothingElse) {
  Bbs bbs;
  // Node 1 is in use: another session holds its lock.
  const int held = open((bbs.tree.doorDir + "/graffo-node1.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  // What a caller receives from a launcher that does not start a door, before the line closes; the
  // launcher's own message goes to /dev/null, not to the caller. A lock folder that cannot hold
  // locks is no busy node. Nor does a wrong command line or settings file show the sysop's text.
  const std::string failed = "The door cannot be started just now. Please call again later.\r\n";
  const std::string badConf = bbs.Write("bad.conf", "nodes = x\n");
  const struct {
    std::vector<std::string> args;
    std::string received;
    int exitCode;
  } refusals[] = {
      {{"--telnet", "--nodes", "1-1"}, "All nodes are busy. Please call again later.\r\n", 1},
      {{"--telnet", "--lock-dir", bbs.tree.root + "/missing"}, failed, 1},
      {{"--stdio", "--config", badConf}, failed, 2},
      {{"--stdio", "--nodes"}, failed, 2},
  };
  int status = 0;
  for (const auto& r : refusals) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const pid_t pid = StartLikeInetd(bbs, pair[1], r.args);
    close(pair[1]);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = read(pair[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    close(pair[0]);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), r.exitCode) << r.args[1];
    EXPECT_EQ(got, r.received) << r.args[1];
    EXPECT_TRUE(bbs.NoTreeLeft());
  }

  // With a second node in the range the caller gets that one.
  Caller caller;
  Listener port;
  const int socketFd = port.Call(caller);
  ASSERT_GE(socketFd, 0);
  const pid_t second = StartLikeInetd(bbs, socketFd, {"--telnet", "--nodes", "1-2"});
  close(socketFd);
  ASSERT_TRUE(caller.WaitForText("Aborts.", kLaunchStartMs)) << caller.Screen();
  ASSERT_EQ(bbs.Trees().size(), 1u);
  EXPECT_EQ(bbs.Trees()[0].rfind("graffo-node2-", 0), 0u);
  caller.Hangup();
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(bbs.NoTreeLeft());
  close(held);
}

// A session that fails before the wall shows (here a wall the door cannot read) ends with one plain
// line for the caller, and the line closes.
TEST(HostingE2e, ADoorThatFailsBeforeTheWallTellsTheCaller) {
  Bbs bbs;
  std::filesystem::create_directory(bbs.tree.doorDir + "/graffo.dat");
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const pid_t pid = StartLikeInetd(bbs, pair[1], {"--stdio", "--nodes", "1-1"});
  close(pair[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = read(pair[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(pair[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_NE(got.find("The wall cannot be shown just now. Please call again later."), std::string::npos)
      << got;
  EXPECT_TRUE(bbs.NoTreeLeft());
}

TEST(HostingE2e, AStandaloneDoorLeavesTheTerminalItInheritsAlone) {
  Bbs bbs;
  // Standard error on a terminal, as for a listener started from a shell; DOOR_CONSOLE is unset.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string bin = BuiltProgram("graffo-launch");
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // the terminal is not this process's controlling one, as under a backgrounded listener
    dup2(pair[1], 0);
    dup2(pair[1], 1);
    dup2(slave, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (chdir(bbs.tree.doorDir.c_str()) != 0) _exit(127);
    setenv("TMPDIR", bbs.trees.c_str(), 1);
    unsetenv("DOOR_CONSOLE");
    execl(bin.c_str(), "graffo-launch", "--stdio", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pair[1]);
  close(slave);
  std::string got;
  char buf[4096];
  while (got.find("Aborts.") == std::string::npos) {
    const ssize_t n = read(pair[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_NE(got.find("Aborts."), std::string::npos) << got;
  send(pair[0], "\r ", 2, MSG_NOSIGNAL);  // an empty tag, then a key at the closing line
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(pair[0]);
  close(master);
  EXPECT_TRUE(bbs.NoTreeLeft());
}

// libfaketime as Debian installs it for this machine's architecture.
std::string FakeTimeLibrary() {
  for (const auto& dir : std::filesystem::directory_iterator("/usr/lib")) {
    const std::string path = dir.path().string() + "/faketime/libfaketime.so.1";
    if (std::filesystem::exists(path)) return path;
  }
  return "";
}

std::string ClockPlusMinutes(int minutes) {
  const time_t t = time(nullptr) + minutes * 60;
  tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  return text;
}

TEST(HostingE2e, ACallerAfterTheFirstSessionsLimitStillGetsAFullSession) {
  const std::string library = FakeTimeLibrary();
  if (library.empty())
    GTEST_SKIP() << "libfaketime is not installed (scripts/setup-deps.sh installs faketime)";
  if (!HaveSocat()) GTEST_SKIP() << "socat is not installed (scripts/setup-deps.sh installs it)";
  Bbs bbs;
  // The clock of the listener and of every launcher and door it starts reads this file at each call.
  const std::string offset = bbs.tree.root + "/clock-offset";
  std::ofstream(offset) << "+0\n";
  const char* asan = std::getenv("ASAN_OPTIONS");
  Host host;
  StartSocat(&host, bbs, "",
             {{"LD_PRELOAD", library},
              {"FAKETIME_TIMESTAMP_FILE", offset},
              {"FAKETIME_NO_CACHE", "1"},
              {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
              // A sanitizer build must not refuse to start because libfaketime loads before it.
              {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}});
  {
    Caller first;
    ASSERT_TRUE(first.ConnectTelnet(host.port, kLaunchStartMs));
    WriteTag(first, "before");
    WaitClosed(first);
  }
  ASSERT_TRUE(TreesGone(bbs));
  // Eleven minutes on: one minute past the ten that the launcher's defaults give a session.
  std::ofstream(offset, std::ios::trunc) << "+11m\n";
  Caller second;
  ASSERT_TRUE(second.ConnectTelnet(host.port, kLaunchStartMs));
  ASSERT_TRUE(second.WaitForText("Aborts.", kLaunchStartMs)) << second.Screen();
  // This session's records start at the moved clock with the whole ten minutes.
  std::vector<std::string> trees = bbs.Trees();
  ASSERT_EQ(trees.size(), 1u);
  std::string dump, error;
  ASSERT_TRUE(DumpDropFileFile(bbs.trees + "/" + trees[0] + "/QUODOOR.1", &dump, &error)) << error;
  EXPECT_NE(dump.find("timeLeftSeconds = 600\n"), std::string::npos) << dump;
  const std::string base = dump.substr(dump.find("timeBaseClock = \"") + 17, 5);
  EXPECT_TRUE(base == ClockPlusMinutes(11) || base == ClockPlusMinutes(10)) << base;
  WriteTag(second, "after");
  WaitClosed(second);
  EXPECT_EQ(second.Received().find("expired"), std::string::npos) << second.Screen();
  EXPECT_NE(bbs.tree.ReadDoorFile("graffo.dat").find(StoredTag("after", "Guest")), std::string::npos);
}

TEST(HostingE2e, TheSystemdExampleServesACallerThroughSocketActivation) {
  if (access("/usr/bin/systemd-socket-activate", X_OK) != 0)
    GTEST_SKIP() << "systemd-socket-activate is not installed (scripts/setup-deps.sh installs systemd)";
  // The units as the build fills them in for its install prefix.
  const std::string socket = std::string(GRAFFO_SOURCE_DIR) + "/contrib/graffo.socket";
  const std::string service = std::string(GRAFFO_BINARY_DIR) + "/installed/graffo@.service";
  ASSERT_EQ(UnitValue(socket, "Accept"), "yes");
  ASSERT_EQ(UnitValue(service, "StandardInput"), "socket");
  ASSERT_EQ(UnitValue(service, "StandardOutput"), "socket");
  // The service's command with the installed program replaced by the one just built; the wall folder
  // stands in for its WorkingDirectory.
  std::istringstream exec(UnitValue(service, "ExecStart"));
  std::vector<std::string> command;
  for (std::string word; exec >> word;) command.push_back(word);
  ASSERT_FALSE(command.empty());
  ASSERT_EQ(command[0].front(), '/') << command[0];
  ASSERT_TRUE(command[0].ends_with("/bin/graffo-launch")) << command[0];
  command[0] = BuiltProgram("graffo-launch");

  Bbs bbs;
  Host host;
  // socket-activate hands the launched program only the variables named here.
  std::vector<std::string> argv{"systemd-socket-activate",
                                "--inetd",
                                "-a",
                                "-l",
                                "127.0.0.1:" + std::to_string(host.port),
                                "-E",
                                "TMPDIR",
                                "-E",
                                "DOOR_CONSOLE",
                                "-E",
                                "ASAN_OPTIONS",
                                "-E",
                                "UBSAN_OPTIONS"};
  argv.insert(argv.end(), command.begin(), command.end());
  StartInWall(&host.process, bbs, argv, {});
  Caller caller;
  ASSERT_TRUE(caller.ConnectTelnet(host.port, kLaunchStartMs));
  WriteTag(caller, "socket activated");
  WaitClosed(caller);
  EXPECT_TRUE(TreesGone(bbs));
  EXPECT_NE(bbs.tree.ReadDoorFile("graffo.dat").find(StoredTag("socket activated", "Guest")),
            std::string::npos);
}

}  // namespace
