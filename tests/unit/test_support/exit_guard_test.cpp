// The exit guard: the probe program's tests run one at a time, in both death-test styles. An exit
// in the main test process fails the run and names the test; death-test children, a hook that
// takes the exit over and a child the test forks itself end as they did before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/support.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct ProbeCase {
  const char* test;     // in the probe's ExitGuardProbe suite
  const char* style;    // --gtest_death_test_style
  int exitCode;         // of the probe program
  const char* message;  // on stderr; nullptr: the probe's one test passes
};

const ProbeCase kProbeCases[] = {
    {"ExitServiceInTheTest", "fast", 1,
     "ExitGuardProbe.ExitServiceInTheTest ended the test program through the platform's exit service "
     "with code 0, outside a death test"},
    {"ExitCallInTheTest", "fast", 1,
     "ExitGuardProbe.ExitCallInTheTest ended the test program through exit() with code 0, outside a "
     "death test"},
    {"ExitServiceInADeathTest", "fast", 0, nullptr},
    {"ExitServiceInADeathTest", "threadsafe", 0, nullptr},
    {"ExitCallInADeathTest", "fast", 0, nullptr},
    {"ExitCallInADeathTest", "threadsafe", 0, nullptr},
    {"ExitTakenByTheTestsHook", "fast", 0, nullptr},
    {"ExitServiceInAForkedChild", "fast", 0, nullptr},
};

TEST(ExitGuard, FailsAnExitInTheMainTestProcessOnly) {
  for (const ProbeCase& c : kProbeCases) {
    SCOPED_TRACE(std::string(c.test) + " " + c.style);
    const ProcessResult r =
        RunProcess({BuiltProgram("exit_guard_probe"), std::string("--gtest_filter=ExitGuardProbe.") + c.test,
                    std::string("--gtest_death_test_style=") + c.style},
                   {}, "", 20000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.stdoutText << r.stderrText;
    if (c.message) {
      EXPECT_THAT(r.stderrText, HasSubstr(c.message));
    } else {
      EXPECT_THAT(r.stdoutText, HasSubstr("[  PASSED  ] 1 test."));
      EXPECT_THAT(r.stderrText, Not(HasSubstr("outside a death test")));
    }
  }
}

}  // namespace
