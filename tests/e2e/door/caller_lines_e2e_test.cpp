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

TEST(CallerLinesE2e, DoorSysNamingCom1GivesThePtyCallerTheWall) {
  Bbs bbs;
  const std::string dropFile = bbs.Write("DOOR.SYS", DoorSys("PtyPat"));
  if (geteuid() == 0) {
    // The ordinary user the door runs as must be able to write the wall and the trees.
    for (const auto& e : std::filesystem::recursive_directory_iterator(bbs.tree.root))
      ASSERT_EQ(chown(e.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(bbs.tree.root.c_str(), kNobody, kNobody), 0);
  }
  int master = -1;
  std::string slave;
  ASSERT_TRUE(OpenTerminal(25, &master, &slave));
  Caller caller;
  caller.Adopt(master, false);
  DoorProcess launcher;
  // As BBS software that runs doors on a pty starts one, and as an ordinary user.
  launcher.pid = StartOnTerminal({BuiltProgram("graffo-launch"), dropFile}, slave, [&bbs] {
    unsetenv("QUORIN");
    unsetenv("DOOR_CONSOLE");  // the default console is what is tried
    setenv("TMPDIR", bbs.trees.c_str(), 1);
    return chdir(bbs.tree.doorDir.c_str()) == 0 &&
           (geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0));
  });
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
