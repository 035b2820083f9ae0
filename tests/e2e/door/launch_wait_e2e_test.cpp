// How graffo-launch waits for its door: asleep in one signal wait with no time-out while the door
// runs, and a clock only once a stop has been passed on, for the door's grace time. The door here is
// a small shell script (--door), so the test controls what it does with the stop.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/door/launch_bbs.h"
#include "tests/support/support.h"

namespace {

constexpr int kStepMs = kLaunchStepMs;
constexpr int kGraceMs = 5000;  // the launcher's grace time for a door after a passed-on stop

// A door program that runs body under /bin/sh; its path.
std::string ScriptDoor(const Bbs& bbs, const std::string& body) {
  const std::string path = bbs.tree.root + "/door.sh";
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

// A --stdio session of the script door; the test's end of the caller's socket.
int StartScriptSession(DoorProcess* launcher, const Bbs& bbs, const std::string& body) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
  StartInWall(launcher, bbs, {BuiltProgram("graffo-launch"), "--stdio", "--door", ScriptDoor(bbs, body)}, {},
              -1, sv[1]);
  close(sv[1]);
  return sv[0];
}

// Reads fd until text has come; false after timeoutMs or at end of input.
bool WaitForLine(int fd, const std::string& text, int timeoutMs) {
  std::string got;
  for (const int64_t end = NowMs() + timeoutMs; NowMs() < end;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
    if (got.find(text) != std::string::npos) return true;
  }
  return false;
}

// The system call a process sleeps in, as /proc/<pid>/syscall shows it: its number and arguments.
std::vector<std::string> SleepingIn(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(LaunchWaitE2e, WhileTheDoorRunsTheLauncherSleepsWithoutATimeout) {
  Bbs bbs;
  DoorProcess launcher;
  const int line = StartScriptSession(&launcher, bbs, "echo ready; exec sleep 60");
  ASSERT_GE(line, 0);
  ASSERT_TRUE(WaitForLine(line, "ready", kStepMs)) << launcher.stderrText;
  const std::string wait = std::to_string(SYS_rt_sigtimedwait);
  std::vector<std::string> call;
  for (const int64_t end = NowMs() + kStepMs; NowMs() < end; usleep(1000)) {
    call = SleepingIn(launcher.pid);
    if (call.empty() || call[0] == wait) break;
  }
  if (call.empty()) GTEST_SKIP() << "/proc/<pid>/syscall cannot be read here";
  // rt_sigtimedwait(set, info, timeout, size): the time-out is no pointer at all.
  ASSERT_GE(call.size(), 4u);
  EXPECT_EQ(call[0], wait);
  EXPECT_EQ(call[3], "0x0") << "the launcher sleeps with a time-out";

  // The sleep ends for the stop, which still reaches the door.
  kill(launcher.pid, SIGTERM);
  EXPECT_EQ(launcher.Wait(kStepMs), 128 + SIGTERM) << launcher.stderrText;
  EXPECT_TRUE(bbs.NoTreeLeft());
  close(line);
}

TEST(LaunchWaitE2e, ADoorThatIgnoresTheStopIsKilledWhenTheGraceTimeIsOut) {
  Bbs bbs;
  DoorProcess launcher;
  const int line = StartScriptSession(&launcher, bbs, "trap '' TERM HUP INT; echo ready; exec sleep 60");
  ASSERT_GE(line, 0);
  ASSERT_TRUE(WaitForLine(line, "ready", kStepMs)) << launcher.stderrText;
  kill(launcher.pid, SIGTERM);
  EXPECT_EQ(launcher.Wait(kGraceMs + kStepMs), 128 + SIGKILL) << launcher.stderrText;
  EXPECT_TRUE(bbs.NoTreeLeft());
  close(line);
}

// A door that a signal ends without the launcher's stop (a crash) has told the caller nothing: the
// launcher does, in one plain line, and the sysop's log says which signal.
TEST(LaunchWaitE2e, ACrashedDoorsCallerIsToldTheCallEnds) {
  Bbs bbs;
  DoorProcess launcher;
  const int caller = StartScriptSession(&launcher, bbs, "kill -SEGV $$");
  ASSERT_GE(caller, 0);
  EXPECT_TRUE(WaitForLine(caller, "The door has stopped. Please call again later.", kLaunchStartMs));
  close(caller);  // the caller hangs up once told
  EXPECT_EQ(launcher.Wait(kLaunchStartMs), 128 + SIGSEGV);
  EXPECT_TRUE(bbs.NoTreeLeft());
}

}  // namespace
