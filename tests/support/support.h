// Shared test support, linked into every test program: the global set-up (POSIX file system and
// the virtual clock), a temporary directory, whole-file helpers and a child-process runner for
// tests of the real binaries. Test code only; nothing here is part of the door.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every test program starts with the POSIX file system installed and the virtual clock in use.
// Before each test the POSIX file system is installed again, the clock is set back to
// kTestYear-kTestMonth-kTestDay 10:00:00 with no step per read, the keyboard buffer is emptied and
// the kit's global records are put back where program start leaves them (ResetKitState,
// kit_reset.h); set other times, tables or records in the fixture's SetUp or the test.
inline constexpr int kTestYear = 2024;
inline constexpr int kTestMonth = 5;
inline constexpr int kTestDay = 17;  // a Friday
inline constexpr int kTestHour = 10;

// A test that reaches the platform's exit service or exit() in the main test process fails the run
// with its name and the code (exit_guard.cpp): check such ends in a death test, or take the exit
// over with an exit hook of the test's own. The guard is the first exit hook, so ClearExitHooks
// belongs inside a death test only.

// A fresh directory under /tmp, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Fixture for tests that want a temp directory: dir().File("CONFIG.7") and so on.
class TempDirTest : public ::testing::Test {
 protected:
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

// Writes bytes to a file (created or truncated); fails the current test when it cannot.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The whole file; empty when it cannot be read (and the current test fails).
std::string ReadFileBytes(const std::string& path);
bool HostFileExists(const std::string& path);

struct ProcessResult {
  int exitCode = -1;       // the exit status; 128 + signal when killed by a signal
  bool timedOut = false;   // killed because it ran past the timeout
  std::string stdoutText;  // everything the child wrote to standard output
  std::string stderrText;  // everything it wrote to standard error
};

// Runs argv[0] (a path, or a name looked up on PATH) with the given arguments. env entries
// "NAME=VALUE" are set over the parent's environment, a bare "NAME" removes it. stdinText is fed to
// standard input, which is then closed. After timeoutMs the child's process group is killed.
// The test process ignores SIGPIPE from then on (a child that stops reading must not kill it).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& stdinText, int timeoutMs);

// The host's local time now as hh:mm:ss: the timeBaseClock of a drop file for a real door started
// now, whose session time counts from that moment.
std::string LocalClockNow();

// Waits until some process is queued for a lock on the file at path (a blocked request in
// /proc/locks), at most timeoutMs; false when none came. For tests whose other process must not let
// a lock go before the waiter is in its wait.
bool WaitForLockWaiter(const std::string& path, int timeoutMs);

// Path of a program built in this build tree (e.g. BuiltProgram("graffo")).
std::string BuiltProgram(const std::string& name);
