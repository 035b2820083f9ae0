// Where graffo-launch finds a drop file's caller: BBS software that runs doors on a pty writes COM1:
// into DOOR.SYS all the same, and the caller on the launcher's pty must get the wall, never the
// sysop's screen nor an error about the host's serial port.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/door/launch_bbs.h"
#include "tests/support/support.h"

namespace {

constexpr uid_t kNobody = 65534;

std::string DoorSysOnCom1(const std::string& alias) {
  std::vector<std::string> l(52, "0");
  l[0] = "COM1:";
  l[1] = "38400";
  l[3] = "1";
  l[9] = "Pty Real";
  l[17] = "1800";
  l[18] = "30";
  l[19] = "GR";
  l[20] = "24";
  l[35] = alias;
  std::string s;
  for (const std::string& x : l) s += x + "\r\n";
  return s;
}

// graffo-launch as BBS software that runs doors on a pty starts it: a session of its own with the
// pty as its controlling terminal and as standard input, output and error, as an ordinary user.
pid_t StartOnPty(const Bbs& bbs, const std::string& slave, const std::vector<std::string>& args) {
  std::vector<std::string> argv{BuiltProgram("graffo-launch")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (std::string& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int fd = open(slave.c_str(), O_RDWR);
    if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(126);
    for (int n = 0; n <= 2; ++n) dup2(fd, n);
    for (int n = 3; n < 1024; ++n) close(n);
    if (chdir(bbs.tree.doorDir.c_str()) != 0) _exit(127);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(125);
    unsetenv("QUORIN");
    unsetenv("DOOR_CONSOLE");  // the default console is what is tried
    setenv("TMPDIR", bbs.trees.c_str(), 1);
    execv(argp[0], argp.data());
    _exit(127);
  }
  return pid;
}

TEST(CallerLinesE2e, DoorSysNamingCom1GivesThePtyCallerTheWall) {
  Bbs bbs;
  const std::string dropFile = bbs.Write("DOOR.SYS", DoorSysOnCom1("PtyPat"));
  if (geteuid() == 0) {
    // The ordinary user the door runs as must be able to write the wall and the trees.
    for (const auto& e : std::filesystem::recursive_directory_iterator(bbs.tree.root))
      ASSERT_EQ(chown(e.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(bbs.tree.root.c_str(), kNobody, kNobody), 0);
  }
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  Caller caller;
  caller.Adopt(master, false);
  DoorProcess launcher;
  launcher.pid = StartOnPty(bbs, slave, {dropFile});
  WriteTag(caller, "From a pty");
  EXPECT_EQ(launcher.Wait(kLaunchStepMs), 0);
  // The pty is the caller's: no message of the launcher nor a console's screen reached it.
  EXPECT_EQ(caller.Received().find("graffo"), std::string::npos) << caller.Received();
  EXPECT_EQ(caller.Received().find("\x1b(B"), std::string::npos) << caller.Received();
  EXPECT_NE(bbs.tree.ReadDoorFile("graffo.dat").find(StoredTag("From a pty", "PtyPat")), std::string::npos);
  EXPECT_TRUE(bbs.NoTreeLeft());
}

// A standalone caller whose terminal ends a line with LF alone (nc, a cooked stream) gets through
// every prompt, and sees the wall once more with the new tag before the door hangs up.
TEST(CallerLinesE2e, AnLfOnlyCallerStoresATagAndSeesItBeforeTheHangUp) {
  Bbs bbs;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  Caller caller;
  caller.Adopt(pair[0], false);
  DoorProcess launcher;
  StartInWall(&launcher, bbs, {BuiltProgram("graffo-launch"), "--stdio"}, {}, -1, pair[1]);
  close(pair[1]);
  ASSERT_TRUE(caller.WaitForText("Aborts.", kLaunchStartMs)) << caller.Screen();
  caller.Send("Line feeds only\n");
  ASSERT_TRUE(caller.WaitForText("Choose Your Alias", kLaunchStepMs)) << caller.Screen();
  caller.Send("\n");
  ASSERT_TRUE(caller.WaitForText("Choose Tag Color >:", kLaunchStepMs)) << caller.Screen();
  caller.Send("4");
  ASSERT_TRUE(caller.WaitForText("Choose Handle Color >:", kLaunchStepMs)) << caller.Screen();
  caller.Send("7");
  ASSERT_TRUE(caller.WaitForText("Press any key to hang up.", kLaunchStepMs)) << caller.Screen();
  // The wall as it is now, the new tag as its newest line, with the call still up.
  EXPECT_FALSE(caller.Closed());
  EXPECT_NE(caller.Screen().find("\n  Line feeds only" + std::string(58 - 15, ' ') + " Guest"),
            std::string::npos)
      << caller.Screen();
  caller.Send("\n");
  caller.Pump(kLaunchStepMs);
  EXPECT_TRUE(caller.Closed());
  EXPECT_EQ(launcher.Wait(kLaunchStepMs), 0) << launcher.stderrText;
  EXPECT_NE(bbs.tree.ReadDoorFile("graffo.dat").find(StoredTag("Line feeds only", "Guest")),
            std::string::npos);
  EXPECT_TRUE(bbs.NoTreeLeft());
}

}  // namespace
