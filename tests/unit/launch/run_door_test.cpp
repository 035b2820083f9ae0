// The door as the launcher's child: whatever the launcher was started with, the door starts with
// SIGHUP unblocked and at its default, so the hang-up of a killed launcher ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "launch/launch_process.h"
#include "tests/support/support.h"

namespace {

// Bit 0 of a /proc/<pid>/status signal set ("SigBlk:\t0000000000000001") is signal 1, SIGHUP.
bool HasSighup(const std::string& status, const std::string& field) {
  const size_t at = status.find(field + ":\t");
  if (at == std::string::npos) return true;  // unreadable: counts as the fault
  const std::string hex = status.substr(at + field.size() + 2, 16);
  return (std::stoull(hex, nullptr, 16) & 1) != 0;
}

TEST(RunDoor, TheDoorGetsSighupUnblockedAndByDefaultWhateverTheLauncherHad) {
  TempDir dir;
  const std::string door = dir.File("door.sh");
  const std::string seen = dir.File("status");
  WriteFileBytes(door, "#!/bin/sh\nexec cat /proc/self/status > \"$STATUS_FILE\"\n");
  ASSERT_EQ(chmod(door.c_str(), 0700), 0);
  const pid_t launcher = fork();
  ASSERT_GE(launcher, 0);
  if (launcher == 0) {
    // A BBS or service manager that started the launcher with SIGHUP blocked and ignored.
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    sigprocmask(SIG_BLOCK, &hup, nullptr);
    signal(SIGHUP, SIG_IGN);
    BlockLauncherSignals();
    DoorLaunch launch;
    launch.program = door;
    launch.env = {"STATUS_FILE=" + seen};
    std::string error;
    _exit(RunDoor(launch, &error) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string text = ReadFileBytes(seen);
  EXPECT_FALSE(HasSighup(text, "SigBlk")) << text;
  EXPECT_FALSE(HasSighup(text, "SigIgn")) << text;
}

// Glue that set SIGCHLD to SIG_IGN and then started the launcher: ignored, the door's end would be
// reaped unseen and the launcher would sleep for ever. The launcher takes SIGCHLD back to its default.
TEST(RunDoor, ALauncherStartedWithSigchldIgnoredStillSeesItsDoorEnd) {
  const pid_t launcher = fork();
  ASSERT_GE(launcher, 0);
  if (launcher == 0) {
    signal(SIGCHLD, SIG_IGN);
    BlockLauncherSignals();
    DoorLaunch launch;
    launch.program = "/bin/true";
    std::string error;
    _exit(RunDoor(launch, &error) == 0 ? 0 : 1);
  }
  constexpr int kEndMs = 10000;  // bound on a door that exits at once
  int status = 0;
  pid_t got = 0;
  for (int waited = 0; got == 0 && waited < kEndMs; waited += 2) {
    got = waitpid(launcher, &status, WNOHANG);
    if (got == 0) usleep(2000);
  }
  if (got == 0) {
    kill(launcher, SIGKILL);
    waitpid(launcher, nullptr, 0);
    FAIL() << "the launcher did not return once its door had ended";
  }
  ASSERT_EQ(got, launcher);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
