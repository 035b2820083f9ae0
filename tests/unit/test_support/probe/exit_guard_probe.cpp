// The exit guard's probe: one test for each way a test can end the program that the guard must
// tell apart. Not a test program of its own; the test_support tests run it one test at a time and
// check how it ended.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/dos/dos.h"

namespace {

using ::testing::ExitedWithCode;

// What a test's own exit hook throws to take the exit over and come back to the test.
struct ExitTaken {
  int code;
};

void TakeTheExit(int code) {
  throw ExitTaken{code};
}

TEST(ExitGuardProbe, ExitServiceInTheTest) {
  DosExit(0);
}

TEST(ExitGuardProbe, ExitCallInTheTest) {
  std::exit(0);
}

TEST(ExitGuardProbe, ExitServiceInADeathTest) {
  EXPECT_EXIT(DosExit(3), ExitedWithCode(3), "");
}

TEST(ExitGuardProbe, ExitCallInADeathTest) {
  EXPECT_EXIT(std::exit(4), ExitedWithCode(4), "");
}

TEST(ExitGuardProbe, ExitTakenByTheTestsHook) {
  AddExitHook(TakeTheExit);
  try {
    DosExit(5);
  } catch (const ExitTaken& taken) {
    EXPECT_EQ(taken.code, 5);
    return;
  }
}

// A child the test forks itself, not through a death test, is no test process either.
TEST(ExitGuardProbe, ExitServiceInAForkedChild) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) DosExit(6);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 6);
}

}  // namespace
