// The shared test helpers themselves: child processes (exit codes, output, input, environment,
// timeouts) and the temporary directory with the whole-file helpers.
#include "tests/support/support.h"

#include <gtest/gtest.h>

namespace {

// Runs small shell commands through RunProcess and compares exit code, output and timeout flag,
// then sends bytes through a file in a temporary directory. An environment entry with "=" sets a
// variable; a bare name removes it.
TEST(RunProcess, ExitCodeOutputAndInput) {
  const ProcessResult r =
      RunProcess({"/bin/sh", "-c", "read a; echo \"out $a $DOOR_X\"; echo err >&2; exit 3"}, {"DOOR_X=set"},
                 "line\n", 5000);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.stdoutText, "out line set\n");
  EXPECT_EQ(r.stderrText, "err\n");
}

TEST(RunProcess, RemovedVariableLargeOutputAndSignals) {
  setenv("DOOR_GONE", "1", 1);
  ProcessResult r = RunProcess({"/bin/sh", "-c", "echo \"[$DOOR_GONE]\"; head -c 300000 /dev/zero"},
                               {"DOOR_GONE"}, "", 5000);
  unsetenv("DOOR_GONE");
  EXPECT_EQ(r.exitCode, 0);
  // Three bytes of text plus the zeros, more than a pipe usually holds, so output must be read
  // while the child runs.
  EXPECT_EQ(r.stdoutText.size(), 3u + 300000u);
  EXPECT_EQ(r.stdoutText.substr(0, 3), "[]\n");
  r = RunProcess({"/bin/sh", "-c", "kill -TERM $$"}, {}, "", 5000);
  // A child ended by a signal reports 128 plus its number.
  EXPECT_EQ(r.exitCode, 128 + 15);
  r = RunProcess({"/nonexistent/program"}, {}, "", 5000);
  EXPECT_EQ(r.exitCode, 127);
}

TEST(RunProcess, TimeoutKillsTheChildAndItsChildren) {
  // The background sleep also holds the output pipe, so killing only the shell could leave a
  // reader waiting.
  const ProcessResult r = RunProcess({"/bin/sh", "-c", "sleep 30 & sleep 30; echo late"}, {}, "", 200);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.exitCode, 128 + 9);
  EXPECT_EQ(r.stdoutText, "");
}

TEST(TempDirHelpers, FilesRoundTripAndTheDirectoryGoes) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    // The explicit length keeps the bytes after the NUL.
    const std::string bytes("a\0\xFF\r\n", 5);
    WriteFileBytes(dir.File("CONFIG.7"), bytes);
    EXPECT_EQ(ReadFileBytes(dir.File("CONFIG.7")), bytes);
    EXPECT_TRUE(HostFileExists(dir.File("CONFIG.7")));
  }
  EXPECT_FALSE(HostFileExists(path));
}

}  // namespace
