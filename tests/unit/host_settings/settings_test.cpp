// Host settings from the DOOR_* environment: values, defaults, and settings that are not understood
// (reported, with the default kept). The console default is checked with stderr not a terminal.
#include "host/settings.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "tests/support/support.h"

namespace {

class Settings : public ::testing::Test {
 protected:
  void SetUp() override { ClearAll(); }
  void TearDown() override { ClearAll(); }
  static void ClearAll() {
    for (const char* name : {"DOOR_DRIVE_A", "DOOR_DRIVE_C", "DOOR_COM1", "DOOR_COM8", "DOOR_FOSSIL",
                             "DOOR_CONSOLE", "DOOR_SCREEN_ROWS", "DOOR_CHARSET", "DOOR_STANDALONE"}) {
      unsetenv(name);
    }
  }
};

TEST_F(Settings, ValuesFromTheEnvironment) {
  setenv("DOOR_DRIVE_A", "/srv/floppy", 1);
  setenv("DOOR_DRIVE_C", "/srv/bbs", 1);
  setenv("DOOR_COM1", "telnet:fd:3", 1);
  setenv("DOOR_COM8", "/dev/ttyS7", 1);
  setenv("DOOR_FOSSIL", "off", 1);
  setenv("DOOR_CONSOLE", "unix:/tmp/node1.sock", 1);
  setenv("DOOR_SCREEN_ROWS", "50", 1);
  setenv("DOOR_CHARSET", "utf8", 1);
  setenv("DOOR_STANDALONE", "on", 1);
  const HostSettings s = ReadHostSettings();
  EXPECT_EQ(DriveDir(s, 'C'), "/srv/bbs");
  EXPECT_EQ(DriveDir(s, 'c'), "/srv/bbs");
  EXPECT_EQ(DriveDir(s, 'D'), "");
  EXPECT_EQ(DriveDir(s, 'a'), "/srv/floppy");
  EXPECT_EQ(DriveDir(s, '1'), "");  // no drive at all, not drive A
  EXPECT_EQ(DriveDir(s, '['), "");
  EXPECT_EQ(s.com[1], "telnet:fd:3");
  EXPECT_EQ(s.com[2], "");
  EXPECT_EQ(s.com[8], "/dev/ttyS7");
  EXPECT_EQ(s.line[1].backend, LineBackend::kFd);  // parsed once, here
  EXPECT_EQ(s.line[1].fd, 3);
  EXPECT_TRUE(s.line[1].telnet);
  EXPECT_EQ(s.line[8].path, "/dev/ttyS7");
  EXPECT_EQ(s.line[2].backend, LineBackend::kNone);
  EXPECT_FALSE(s.fossilResident);
  EXPECT_EQ(s.console, "unix:/tmp/node1.sock");
  EXPECT_EQ(s.screenRows, 50);
  EXPECT_EQ(s.charset, LineCharset::kUtf8);
  EXPECT_TRUE(s.standalone);
  EXPECT_EQ(s.error, "");
  setenv("DOOR_CHARSET", "auto", 1);
  EXPECT_EQ(ReadHostSettings().charset, LineCharset::kAuto);
  setenv("DOOR_CHARSET", "cp437", 1);
  EXPECT_EQ(ReadHostSettings().charset, LineCharset::kCp437);
}

TEST_F(Settings, DefaultsAndValuesNotUnderstood) {
  const HostSettings d = ReadHostSettings();
  EXPECT_TRUE(d.fossilResident);
  EXPECT_EQ(d.screenRows, 25);
  EXPECT_EQ(d.charset, LineCharset::kCp437);
  EXPECT_FALSE(d.standalone);
  EXPECT_EQ(d.error, "");

  struct Case {
    const char* name;
    const char* value;
    const char* error;
  } cases[] = {
      {"DOOR_FOSSIL", "yes", "DOOR_FOSSIL=yes: on or off"},
      {"DOOR_SCREEN_ROWS", "43", "DOOR_SCREEN_ROWS=43: 25 or 50"},
      {"DOOR_CONSOLE", "unix:", "DOOR_CONSOLE=unix:: tty, none or unix:PATH"},
      {"DOOR_CONSOLE", "x11", "DOOR_CONSOLE=x11: tty, none or unix:PATH"},
      {"DOOR_CHARSET", "UTF-8", "DOOR_CHARSET=UTF-8: cp437, utf8 or auto"},
      {"DOOR_STANDALONE", "yes", "DOOR_STANDALONE=yes: on or off"},
  };
  for (const Case& c : cases) {
    ClearAll();
    setenv(c.name, c.value, 1);
    const HostSettings s = ReadHostSettings();
    EXPECT_EQ(s.error, c.error);
    EXPECT_TRUE(s.fossilResident);
    EXPECT_EQ(s.screenRows, 25);
    EXPECT_EQ(s.charset, LineCharset::kCp437);
    EXPECT_TRUE(s.console == "tty" || s.console == "none") << s.console;
  }
}

TEST_F(Settings, ALineValueNotUnderstoodIsKeptWithItsReason) {
  setenv("DOOR_COM1", "modem", 1);
  const HostSettings s = ReadHostSettings();
  EXPECT_EQ(s.line[1].backend, LineBackend::kNone);
  EXPECT_FALSE(s.lineError[1].empty());
}

TEST_F(Settings, TheDriveMapReachesTheDosPathMapping) {
  setenv("DOOR_DRIVE_C", "/srv/bbs", 1);
  InstallDriveMap(ReadHostSettings());
  EXPECT_EQ(DosHostPath("C:\\QUORIN\\CONFIG.1"), "/srv/bbs/QUORIN/CONFIG.1");
  unsetenv("DOOR_DRIVE_C");
  InstallDriveMap(ReadHostSettings());
  EXPECT_EQ(DosHostPath("C:\\QUORIN\\CONFIG.1"), "/QUORIN/CONFIG.1");
}

// With stderr a pipe (as under ctest) there is no sysop terminal to draw on.
TEST_F(Settings, ConsoleDefaultsToNoneWhenStderrIsNoTerminal) {
  if (isatty(2)) GTEST_SKIP() << "stderr is a terminal here";
  EXPECT_EQ(ReadHostSettings().console, "none");
  setenv("DOOR_CONSOLE", "tty", 1);  // an explicit choice stands
  EXPECT_EQ(ReadHostSettings().console, "tty");
}

// Standard error on a terminal the door is not in the foreground of (here one that is not even its
// controlling terminal, as for a door a background listener started): drawing there would get the
// door stopped, so the default is no console.
TEST_F(Settings, ConsoleDefaultsToNoneOnATerminalWhoseForegroundTheDoorIsNotIn) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int savedStderr = dup(2);
  dup2(slave, 2);
  const HostSettings s = ReadHostSettings();
  dup2(savedStderr, 2);
  close(savedStderr);
  close(slave);
  close(master);
  EXPECT_EQ(s.console, "none");
  EXPECT_FALSE(s.consoleGiven);
}

// The sysop's terminal (standard error, with the door in its foreground) draws the console, unless
// a line puts the caller on that same terminal, COM1 to COM8 alike: then the default is none.
TEST_F(Settings, ConsoleDefaultsToNoneWhenALinePutsTheCallerOnTheSysopsTerminal) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A session of its own whose controlling terminal is the pty, in its foreground.
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0 || dup2(slave, 2) < 0) _exit(10);
    if (ReadHostSettings().console != "tty") _exit(11);
    int code = 0;
    for (const char* com : {"DOOR_COM1", "DOOR_COM8"}) {
      ++code;
      setenv(com, name, 1);
      if (ReadHostSettings().console != "none") _exit(code);
      unsetenv(com);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(slave);
  close(master);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no terminal set up, 11: no tty console on it, "
                                       "1: COM1 on it not seen, 2: COM8 on it not seen";
}

}  // namespace
