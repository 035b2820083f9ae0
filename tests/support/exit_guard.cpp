// The exit guard, linked into every test program. A test that reaches the program's end in the
// main test process (the platform's exit service, or exit() before the run is over) would end the
// run with that code, often 0, and it and every test after it would pass without having run. The
// guard turns that end into a failure that names the test. Death-test children are left alone, and
// so is an exit that a test's own exit hook takes over (it runs before the guard's).
#include <gtest/gtest.h>
#include <stdlib.h>  // on_exit
#include <unistd.h>

#include <cstdio>

#include "platform/dos/dos.h"

namespace {

// Plain data, so that it can still be read from an atexit handler after static destructors ran.
struct RunStateRecord {
  pid_t mainPid;        // the process running the tests; a fast death-test child is a fork of it
  bool deathTestChild;  // a re-run death-test child (threadsafe style), should gtest tell it events
  bool running;         // between the start and the end of the test program; a re-run death-test
                        // child gets no events from gtest, so it stays false there
  char test[512];       // "Suite.Name" of the running test; empty between tests
};
RunStateRecord runState = {};

bool InMainTestProcess() {
  return runState.running && !runState.deathTestChild && getpid() == runState.mainPid;
}

[[noreturn]] void FailTheRun(const char* how, int code) {
  std::fflush(nullptr);
  const char* test = runState.test[0] != '\0' ? runState.test : "(no test: set-up or tear-down)";
  std::fprintf(stderr,
               "\n*** %s ended the test program through %s with code %d, outside a death test; "
               "the tests after it would never run. Failing the run.\n",
               test, how, code);
  std::fflush(stderr);
  _exit(1);
}

// Registered before any test's hook, so it runs after them: a hook that takes the exit over never
// returns here.
void ExitServiceGuard(int code) {
  if (InMainTestProcess()) FailTheRun("the platform's exit service", code);
}

// on_exit rather than atexit: it is told the exit code.
void ProcessExitGuard(int code, void*) {
  if (InMainTestProcess()) FailTheRun("exit()", code);
}

class RunTracker : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    runState.mainPid = getpid();
    runState.deathTestChild = ::testing::internal::InDeathTestChild();
    runState.running = true;
  }
  void OnTestStart(const ::testing::TestInfo& info) override {
    std::snprintf(runState.test, sizeof runState.test, "%s.%s", info.test_suite_name(), info.name());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { runState.test[0] = '\0'; }
  void OnTestProgramEnd(const ::testing::UnitTest&) override { runState.running = false; }
};

struct Registrar {
  Registrar() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunTracker);
    AddExitHook(ExitServiceGuard);
    on_exit(ProcessExitGuard, nullptr);
  }
};
const Registrar kRegistrar;

}  // namespace
