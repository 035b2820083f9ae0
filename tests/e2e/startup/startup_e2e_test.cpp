// The real graffo binary started as a BBS starts it: the three start-up errors with their exact
// texts and exit code 1, and a short drop file that stops with runtime error 100. Headless console.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/regular_file.h"
#include "tests/support/support.h"
#include "tools/bbsfiles/bbsfiles.h"

namespace {

std::string Rule() {
  std::string r;
  for (int i = 0; i < 76; i++) r += "\u2500";  // C4h of code page 437
  return r;
}

// What stderr carries for a start-up error: banner, rule, message, as UTF-8.
std::string ErrorText(const std::string& message) {
  return "QUORIN UART doorkit Version 1.1\n" + Rule() + "\n\u25A0 " + message + "\n";
}

class StartupE2eTest : public TempDirTest {
 protected:
  ProcessResult Run(const std::vector<std::string>& args, const std::string& quorin) {
    std::vector<std::string> argv = {BuiltProgram("graffo")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"DOOR_CONSOLE=none", "DOOR_COM1", "DOOR_COM2"};
    env.push_back(quorin.empty() ? "QUORIN" : "QUORIN=" + quorin);
    return RunProcess(argv, env, "", 20000);
  }
};

TEST_F(StartupE2eTest, StartupErrorsShowTheirTextAndExitWithOne) {
  const std::string nodeError = ErrorText("Nodenumber expected on Commandline [1-225]");
  struct Case {
    std::vector<std::string> args;
    std::string quorin;
    std::string want;
  } cases[] = {
      {{"1"}, "", ErrorText("Set enviromentstring (e.g. SET QUORIN=C:\\QUORIN)")},
      {{}, dir().path(), nodeError},
      {{"0"}, dir().path(), nodeError},
      {{"226"}, dir().path(), nodeError},
      {{"257"}, dir().path(), nodeError},
      {{"abc"}, dir().path(), nodeError},
      // 225 is a node number: the next check, the configuration file, is what fails.
      {{"225"}, dir().path(), ErrorText(dir().path() + "\\CONFIG.225 does not exist!")},
      // The trailing backslash is dropped, so the message names a single one.
      {{"3", "QUICK"}, dir().path() + "\\", ErrorText(dir().path() + "\\CONFIG.3 does not exist!")},
  };
  for (const Case& c : cases) {
    const ProcessResult r = Run(c.args, c.quorin);
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_FALSE(r.timedOut) << label;
    EXPECT_EQ(r.exitCode, 1) << label;
    EXPECT_EQ(r.stderrText, c.want) << label;
    EXPECT_EQ(r.stdoutText, "") << label;  // stdout may be the caller's line
  }
}

// A line that waits for its caller (listen, pty) is not opened before the start-up errors: the
// door ends at once instead of waiting for a caller only to drop him.
TEST_F(StartupE2eTest, StartupErrorsComeBeforeAnyLineWaitsForACaller) {
  struct Case {
    std::string line;
    std::vector<std::string> args;
    std::string quorin;
    std::string want;
  } cases[] = {
      {"listen:127.0.0.1:0", {"1"}, "", ErrorText("Set enviromentstring (e.g. SET QUORIN=C:\\QUORIN)")},
      {"telnet-listen:127.0.0.1:0",
       {"4294967297"},
       dir().path(),
       ErrorText("Nodenumber expected on Commandline [1-225]")},
      {"pty:" + dir().File("com1"),
       {"3"},
       dir().path(),
       ErrorText(dir().path() + "\\CONFIG.3 does not exist!")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {BuiltProgram("graffo")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = {"DOOR_CONSOLE=none", "DOOR_COM1=" + c.line, "DOOR_COM2"};
    env.push_back(c.quorin.empty() ? "QUORIN" : "QUORIN=" + c.quorin);
    const ProcessResult r = RunProcess(argv, env, "", 10000);
    EXPECT_FALSE(r.timedOut) << c.line;
    EXPECT_EQ(r.exitCode, 1) << c.line;
    EXPECT_EQ(r.stderrText, c.want) << c.line;  // nothing about waiting for a caller
    EXPECT_FALSE(HostFileExists(dir().File("com1"))) << c.line;
  }
}

// Settings a sysop can mend, named at start-up; the session then runs and ends as before: the
// caller's line is gone at once (unwired, or stdio with nothing on standard input), a lost carrier.
TEST_F(StartupE2eTest, MissingLineAndEmptyDirectoriesAreNamed) {
  const std::string remote =
      "portSpeed = 9600\ncommDriver = 2\ncommPort = 1\ndataDir = " + dir().path() + "\n";
  const std::string dirs = "systemDir = " + dir().path() + "\nlogDir = " + dir().path() + "\n";
  struct Case {
    const char* what;
    std::string config;
    std::string line;     // DOOR_COM1; empty: unset
    std::string warning;  // expected on stderr; empty: no warning at all
  } cases[] = {
      {"remote node without its line", remote + dirs, "",
       "graffo: CONFIG.4 has a line on COM1 (portSpeed 9600) but DOOR_COM1 is not set: the caller's carrier "
       "is absent; set DOOR_COM1 to the caller's line\n"},
      {"empty systemDir and logDir", remote, "stdio",
       "graffo: warning: CONFIG.4 leaves systemDir, logDir empty, so STRS1.4, LOG4.TXT, QUOCAP.4 are at the "
       "root directory /\n"},
      {"nothing to say", remote + dirs, "stdio", ""},
  };
  const std::string clock = LocalClockNow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ASSERT_TRUE(WriteNodeConfigFile(dir().File("CONFIG.4"), c.config, &error)) << error;
    const std::string drop =
        "userName = JOHN\nlanguage = 1\nnodeNumber = 4\ntimeLeftSeconds = 3600\n"
        "timeBaseClock = " +
        clock + "\n";
    ASSERT_TRUE(WriteDropFile(dir().File("QUODOOR.4"), drop, &error)) << error;
    // QUICK: no string table is read, from the root or elsewhere. The door runs in the temp
    // directory, where its wall file goes.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir().path());
    const ProcessResult r =
        RunProcess({BuiltProgram("graffo"), "4", "QUICK"},
                   {"DOOR_CONSOLE=none", c.line.empty() ? "DOOR_COM1" : "DOOR_COM1=" + c.line, "DOOR_COM2",
                    "QUORIN=" + dir().path()},
                   "", 20000);
    std::filesystem::current_path(before);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);  // the exit code of a lost carrier, as before
    EXPECT_NE(r.stderrText.find("Lost carrier"), std::string::npos) << r.stderrText;
    if (c.warning.empty()) {
      EXPECT_EQ(r.stderrText.find("graffo:"), std::string::npos) << r.stderrText;
    } else {
      EXPECT_NE(r.stderrText.find(c.warning), std::string::npos) << r.stderrText;
    }
  }
}

TEST_F(StartupE2eTest, ShortDropFileStopsWithReadError100) {
  std::string error;
  ASSERT_TRUE(WriteNodeConfigFile(dir().File("CONFIG.4"), "dataDir = " + dir().path() + "\n", &error))
      << error;
  std::vector<uint8_t> drop;
  ASSERT_TRUE(BuildDropFile("userName = JOHN\n", &drop, &error)) << error;
  drop.pop_back();  // 1452 bytes
  ASSERT_TRUE(WriteBytesFile(dir().File("QUODOOR.4"), drop, &error)) << error;

  const ProcessResult r = Run({"4"}, dir().path());
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_NE(r.stderrText.find("100"), std::string::npos) << r.stderrText;
}

}  // namespace
