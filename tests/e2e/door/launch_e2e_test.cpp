// graffo-launch played by a BBS: the test accepts a telnet caller on loopback, writes the drop file
// a BBS would (DOOR32.SYS with the socket's descriptor, DOOR.SYS, DORINFO1.DEF, or a local caller),
// starts the launcher in the wall folder with no QUORIN, and checks the caller's tag on the wall under
// the drop file's handle, and that no private tree outlives the run, whichever way it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/console/protocol.h"
#include "tests/e2e/door/launch_bbs.h"
#include "tests/support/support.h"

namespace {

constexpr int kStartMs = kLaunchStartMs;
constexpr int kStepMs = kLaunchStepMs;

// graffo-launch with these arguments, as a BBS starts a door.
void StartLauncher(DoorProcess* p, const Bbs& bbs, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, int inheritFd, int stdioFd) {
  std::vector<std::string> argv{BuiltProgram("graffo-launch")};
  argv.insert(argv.end(), args.begin(), args.end());
  StartInWall(p, bbs, argv, env, inheritFd, stdioFd);
}

// The wall after one tag: fourteen empty slots, the tag, the count 1.
std::string WallWith(const std::string& tag, const std::string& handle) {
  std::string s;
  for (int i = 0; i < 14; ++i) s += "\r\n";
  return s + StoredTag(tag, handle) + "\r\n1\r\n";
}

std::string Door32(int commType, int handle, const std::string& handleName) {
  return std::to_string(commType) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nTest BBS\r\n12\r\nJohn Real\r\n" + handleName + "\r\n50\r\n30\r\n1\r\n2\r\n";
}

const char kDorinfo[] =
    "The Board\r\nSam\r\nSysop\r\nCOM1\r\n38400 "
    "BAUD,N,8,1\r\n0\r\nPETE\r\nCALLER\r\nSomewhere\r\n1\r\n30\r\n45\r\n";

enum class Handover { kInherited, kStdio };

struct RemoteCase {
  const char* what;
  std::string fileName;
  Handover handover;
  std::string handle;        // the name the tag is stored under
  std::string extraSetting;  // a settings-file line; {fd} stands for the socket's number
};

class LaunchRemoteE2e : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(LaunchRemoteE2e, CallersTagLandsOnTheWallUnderTheDropFilesHandle) {
  const RemoteCase& c = GetParam();
  Bbs bbs;
  Listener bbsPort;
  Caller caller;
  const int socketFd = bbsPort.Call(caller);
  ASSERT_GE(socketFd, 0);
  const std::string fd = std::to_string(socketFd);
  std::string text;
  if (c.fileName == "door32.sys") text = Door32(2, c.handover == Handover::kStdio ? -1 : socketFd, c.handle);
  if (c.fileName == "DOOR.SYS") text = DoorSys(c.handle);
  if (c.fileName == "DORINFO1.DEF") text = kDorinfo;
  const std::string dropFile = bbs.Write(c.fileName, text);
  std::vector<std::string> args;
  if (!c.extraSetting.empty()) {
    std::string setting = c.extraSetting;
    if (const size_t at = setting.find("{fd}"); at != std::string::npos) setting.replace(at, 4, fd);
    args = {"--config", bbs.Write("launch.conf", "board-name = Launch Test\n" + setting + "\n")};
  }
  // The folder for a DOOR32.SYS (its name is found), the file itself for the others.
  args.push_back(c.fileName == "door32.sys" ? bbs.tree.root : dropFile);

  DoorProcess launcher;
  StartLauncher(&launcher, bbs, args, {}, c.handover == Handover::kInherited ? socketFd : -1,
                c.handover == Handover::kStdio ? socketFd : -1);
  close(socketFd);
  WriteTag(caller, "Launched " + c.fileName);
  EXPECT_EQ(launcher.Wait(kStepMs), 0) << launcher.stderrText;
  EXPECT_EQ(bbs.tree.ReadDoorFile("graffo.dat"), WallWith("Launched " + c.fileName, c.handle));
  EXPECT_TRUE(bbs.NoTreeLeft());
}

INSTANTIATE_TEST_SUITE_P(
    DropFiles, LaunchRemoteE2e,
    ::testing::Values(RemoteCase{"Door32SocketHandle", "door32.sys", Handover::kInherited, "Johnny", ""},
                      RemoteCase{"Door32OnStdio", "door32.sys", Handover::kStdio, "Johnny", ""},
                      RemoteCase{"DoorSysOnStdio", "DOOR.SYS", Handover::kStdio, "Maz",
                                 "line = telnet:stdio"},
                      RemoteCase{"DorinfoInherited", "DORINFO1.DEF", Handover::kInherited, "PETE CALLER",
                                 "line = telnet:fd:{fd}"}),
    [](const ::testing::TestParamInfo<RemoteCase>& p) { return std::string(p.param.what); });

// The sysop's keyboard through the door's attachable console: keys in, nothing read back.
struct LocalKeyboard {
  int fd = -1;
  ~LocalKeyboard() {
    if (fd >= 0) close(fd);
  }
  bool Attach(const std::string& path) {
    for (int64_t end = NowMs() + kStartMs; NowMs() < end; usleep(10000)) {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
      fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
      close(fd);
      fd = -1;
    }
    return false;
  }
  void Type(const std::string& text) {
    std::string pairs, frame;
    for (char c : text) pairs += std::string{c, '\0'};
    AppendFrame(frame, kFrameKeys, pairs.data(), static_cast<int>(pairs.size()));
    ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  }
};

TEST(LaunchLocalE2e, LocalCallersTagLandsUnderTheHandle) {
  Bbs bbs;
  bbs.Write("DOOR32.SYS", Door32(0, -1, "Local Larry"));
  const std::string console = bbs.tree.root + "/console.sock";
  DoorProcess launcher;
  StartLauncher(&launcher, bbs, {bbs.tree.root + "/DOOR32.SYS"}, {{"DOOR_CONSOLE", "unix:" + console}}, -1,
                -1);
  LocalKeyboard keys;
  ASSERT_TRUE(keys.Attach(console)) << launcher.stderrText;
  // Keys typed ahead wait in the keyboard buffer until each prompt reads them.
  keys.Type("Local tag\r\r47");
  EXPECT_EQ(launcher.Wait(kStartMs), 0) << launcher.stderrText;
  EXPECT_EQ(bbs.tree.ReadDoorFile("graffo.dat"), WallWith("Local tag", "Local Larry"));
  EXPECT_TRUE(bbs.NoTreeLeft());
}

// The door's own process: the launcher's one child.
pid_t ChildOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = -1;
  in >> child;
  return child;
}

enum class Ending { kCallerHangsUp, kLauncherStopped, kLauncherHungUp, kLauncherInterrupted, kDoorKilled };

struct EndingCase {
  const char* what;
  Ending ending;
  int exitCode;
};

class LaunchEndingE2e : public ::testing::TestWithParam<EndingCase> {};

// A DOOR32.SYS session with the caller's socket inherited, up to the door's tag prompt.
void StartSocketSession(const Bbs& bbs, const Listener& port, Caller& caller, DoorProcess* launcher) {
  const int socketFd = port.Call(caller);
  ASSERT_GE(socketFd, 0);
  bbs.Write("door32.sys", Door32(2, socketFd, "Johnny"));
  StartLauncher(launcher, bbs, {bbs.tree.root}, {}, socketFd, -1);
  close(socketFd);
  ASSERT_TRUE(caller.WaitForText("Aborts.", kStartMs)) << caller.Screen();
}

TEST_P(LaunchEndingE2e, NoPrivateTreeOutlivesTheRun) {
  const EndingCase& c = GetParam();
  Bbs bbs;
  Listener bbsPort;
  Caller caller;
  DoorProcess launcher;
  ASSERT_NO_FATAL_FAILURE(StartSocketSession(bbs, bbsPort, caller, &launcher));
  EXPECT_FALSE(bbs.NoTreeLeft());
  caller.Send("never stored");
  ASSERT_TRUE(caller.WaitForText("never stored", kStepMs)) << caller.Screen();
  switch (c.ending) {
    case Ending::kCallerHangsUp:
      caller.Hangup();
      break;
    case Ending::kLauncherStopped:
      kill(launcher.pid, SIGTERM);
      break;
    case Ending::kLauncherHungUp:
      kill(launcher.pid, SIGHUP);
      break;
    case Ending::kLauncherInterrupted:
      kill(launcher.pid, SIGINT);
      break;
    case Ending::kDoorKilled:
      ASSERT_GT(ChildOf(launcher.pid), 0);
      kill(ChildOf(launcher.pid), SIGKILL);
      break;
  }
  EXPECT_EQ(launcher.Wait(kStepMs), c.exitCode) << launcher.stderrText;
  if (c.ending != Ending::kCallerHangsUp) {
    caller.Pump(kStepMs);  // returns when the door's end closes the line
    EXPECT_TRUE(caller.Closed());
  }
  EXPECT_EQ(bbs.tree.ReadDoorFile("graffo.dat"), "");
  EXPECT_TRUE(bbs.NoTreeLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, LaunchEndingE2e,
    ::testing::Values(EndingCase{"CallerHangsUp", Ending::kCallerHangsUp, 0},
                      EndingCase{"LauncherGetsSigterm", Ending::kLauncherStopped, 128 + SIGTERM},
                      EndingCase{"LauncherGetsSighup", Ending::kLauncherHungUp, 128 + SIGHUP},
                      EndingCase{"LauncherGetsSigint", Ending::kLauncherInterrupted, 128 + SIGINT},
                      EndingCase{"DoorKilled", Ending::kDoorKilled, 128 + SIGKILL}),
    [](const ::testing::TestParamInfo<EndingCase>& p) { return std::string(p.param.what); });

// Waits at most timeoutMs for a child of this process to end; its pid, or 0 on a time-out.
pid_t WaitForChild(pid_t pid, int* status, int timeoutMs) {
  for (const int64_t end = NowMs() + timeoutMs; NowMs() < end; usleep(2000))
    if (const pid_t got = waitpid(pid, status, WNOHANG); got != 0) return got;
  return 0;
}

// A launcher killed outright can neither pass a stop on nor remove its tree: the kernel hangs its
// door up, and the next run sweeps the tree away.
TEST(LaunchKilledE2e, TheDoorEndsUnstoredAndTheNextRunSweepsTheTree) {
  // The orphaned door comes to this process, so its end can be waited for; ctest runs each test in a
  // process of its own.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Bbs bbs;
  Listener bbsPort;
  std::string stale;
  {
    Caller caller;
    DoorProcess launcher;
    ASSERT_NO_FATAL_FAILURE(StartSocketSession(bbs, bbsPort, caller, &launcher));
    caller.Send("never stored");
    ASSERT_TRUE(caller.WaitForText("never stored", kStepMs)) << caller.Screen();
    const pid_t door = ChildOf(launcher.pid);
    ASSERT_GT(door, 0);
    ASSERT_EQ(bbs.Trees().size(), 1u);
    stale = bbs.Trees()[0];

    kill(launcher.pid, SIGKILL);
    EXPECT_EQ(launcher.Wait(kStepMs), 128 + SIGKILL);
    int status = 0;
    ASSERT_EQ(WaitForChild(door, &status, kStepMs), door) << "the door outlived its launcher";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
    caller.Pump(kStepMs);
    EXPECT_TRUE(caller.Closed());
  }
  EXPECT_EQ(bbs.tree.ReadDoorFile("graffo.dat"), "");
  EXPECT_EQ(bbs.Trees(), std::vector<std::string>{stale});

  // The next run has swept the stale tree by the time its own door shows the prompt.
  Caller caller;
  DoorProcess launcher;
  ASSERT_NO_FATAL_FAILURE(StartSocketSession(bbs, bbsPort, caller, &launcher));
  const std::vector<std::string> trees = bbs.Trees();
  ASSERT_EQ(trees.size(), 1u);
  EXPECT_NE(trees[0], stale);
  caller.Hangup();
  EXPECT_EQ(launcher.Wait(kStepMs), 0) << launcher.stderrText;
  EXPECT_TRUE(bbs.NoTreeLeft());
}

TEST(LaunchErrorsE2e, ABadDropFileIsOneLineNamingFileAndLineAndWritesNothing) {
  Bbs bbs;
  const std::string dir = bbs.tree.root;
  const struct {
    std::string file;
    std::string text;  // not written when empty and the file is "missing"
    std::string message;
  } cases[] = {
      {"missing/door32.sys", "", dir + "/missing/door32.sys: no such drop file or folder"},
      {"door32.sys", "", dir + "/door32.sys: the file is empty"},
      {"DOOR.SYS", "COM1:\r\nfast\r\n",
       dir + "/DOOR.SYS line 3: missing; the file ends after line 2 and needs at least 19"},
      {"DORINFO1.DEF", "B\r\nS\r\nS\r\nCOM1\r\n38400 BAUD\r\n0\r\nA\r\nB\r\nC\r\nyes\r\n10\r\n30\r\n",
       dir + "/DORINFO1.DEF line 10: graphics 'yes' is not a number"},
  };
  for (const auto& c : cases) {
    if (c.file != "missing/door32.sys") bbs.Write(c.file, c.text);
    ProcessResult r = RunProcess({BuiltProgram("graffo-launch"), dir + "/" + c.file},
                                 {"QUORIN", "TMPDIR=" + bbs.trees, "DOOR_CONSOLE=none"}, "", kStartMs);
    EXPECT_EQ(r.exitCode, 1) << c.file;
    EXPECT_EQ(r.stderrText, "graffo-launch: " + c.message + "\n");
    EXPECT_EQ(r.stdoutText, "");
    EXPECT_TRUE(bbs.NoTreeLeft()) << c.file;
    std::filesystem::remove(dir + "/" + c.file);
  }
  EXPECT_TRUE(std::filesystem::is_empty(bbs.tree.doorDir));
}

TEST(LaunchErrorsE2e, HelpVersionAndAWrongOption) {
  const std::string bin = BuiltProgram("graffo-launch");
  const std::string kTurnedAway = "The door cannot be started just now. Please call again later.\r\n";
  const std::string usage =
      "usage: graffo-launch [OPTION...] DROPFILE | graffo-launch --stdio|--telnet [OPTION...]\n";
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string stdoutStart;  // what standard output starts with
    std::string stderrText;   // all of standard error
  } cases[] = {
      {{"--version"}, 0, "graffo-launch " GRAFFO_VERSION "\n", ""},
      {{"-V"}, 0, "graffo-launch " GRAFFO_VERSION "\n", ""},
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--colour", "x"}, 2, "", "graffo-launch: unknown option '--colour'\n" + usage},
      {{"-x"}, 2, "", "graffo-launch: unknown option '-x'\n" + usage},
      {{"door32.sys", "--config"}, 2, "", "graffo-launch: option '--config' needs a value\n" + usage},
      {{"--stdio=x"}, 2, "", "graffo-launch: option '--stdio=x' takes no value\n" + usage},
      // A wrong count of words names the word, as when a folder with a blank reaches it as two.
      {{}, 2, "", "graffo-launch: no drop file given, and no --stdio or --telnet\n" + usage},
      {{"a", "b"}, 2, "", "graffo-launch: one drop file, but 'b' follows 'a'\n" + usage},
      // A caller on standard input and output is told in one plain line that the call ends.
      {{"--stdio", "door32.sys"},
       2,
       kTurnedAway,
       "graffo-launch: --stdio takes no drop file, but 'door32.sys' was given\n" + usage},
      {{"--telnet", "--wall-dir", "/srv/my", "wall"},
       2,
       kTurnedAway,
       "graffo-launch: --telnet takes no drop file, but 'wall' was given\n" + usage},
      {{"--stdio", "--telnet"},
       2,
       kTurnedAway,
       "graffo-launch: --stdio and --telnet exclude each other\n" + usage},
      {{"--time-limit", "0", "--stdio"},
       2,
       kTurnedAway,
       "graffo-launch: --time-limit '0': minutes, 1 to 1440\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{bin};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunProcess(argv, {}, "", kStartMs);
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.exitCode, c.exitCode) << label;
    EXPECT_EQ(r.stdoutText.substr(0, c.stdoutStart.size()), c.stdoutStart) << label;
    if (c.stdoutStart.empty()) {
      EXPECT_EQ(r.stdoutText, "") << label;
    }
    EXPECT_EQ(r.stderrText, c.stderrText) << label;
  }
}

TEST(LaunchErrorsE2e, EveryOptionOfTheHelpIsInTheManualPage) {
  const std::string help = RunProcess({BuiltProgram("graffo-launch"), "--help"}, {}, "", kStartMs).stdoutText;
  const std::string manual = ReadFileBytes(std::string(GRAFFO_SOURCE_DIR) + "/man/graffo-launch.1");
  ASSERT_NE(help.find("--stdio"), std::string::npos) << help;
  for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) || help[end] == '-'))
      ++end;
    const std::string option = help.substr(at, end - at);
    std::string roff;  // how the page writes it: every '-' as "\-"
    for (char ch : option) roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
    // An option heads its own entry: ".B --stdio", ".BI --config " file"" or ".BR --help ", " -h".
    EXPECT_TRUE(manual.find(".B " + roff + "\n") != std::string::npos ||
                manual.find(".BI " + roff + " ") != std::string::npos ||
                manual.find(".BR " + roff + " ") != std::string::npos)
        << option;
  }
}

}  // namespace
