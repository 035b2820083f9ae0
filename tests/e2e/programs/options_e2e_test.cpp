// The standard options of every program, run as a sysop types them: --help and --version on
// standard output with exit 0, an unknown option as the usage on standard error with exit 2, and
// the door's node numbers that look like options ("-5", "$7") still reaching its start-up check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

struct OptionCase {
  const char* program;
  std::vector<std::string> args;
  int exitCode;
  const char* stdoutStart;  // what standard output starts with ("" when it must be empty)
  const char* stderrPart;   // a part standard error holds ("" when it must be empty)
};

TEST(ProgramOptionsE2eTest, HelpVersionAndUnknownOptions) {
  const std::string version = std::string(GRAFFO_VERSION) + "\n";
  const std::string nodeError = "Nodenumber expected on Commandline [1-225]";
  const OptionCase cases[] = {
      {"graffo", {"--help"}, 0, "usage: graffo NODE [QUICK]\n", ""},
      {"graffo", {"-h"}, 0, "usage: graffo NODE [QUICK]\n", ""},
      {"graffo", {"1", "QUICK", "--help"}, 0, "usage: graffo NODE [QUICK]\n", ""},
      {"graffo", {"--version"}, 0, "graffo ", ""},
      {"graffo", {"-V"}, 0, "graffo ", ""},
      {"graffo", {"--node=1"}, 2, "", "graffo: unknown option '--node=1'\nusage: graffo NODE [QUICK]\n"},
      {"graffo", {"-x"}, 2, "", "unknown option '-x'"},
      {"graffo", {"--"}, 2, "", "unknown option '--'"},
      // Node numbers, not options: they reach the start-up checks as ever.
      {"graffo", {"-5"}, 1, "", nodeError.c_str()},
      {"graffo", {"-$10"}, 1, "", nodeError.c_str()},
      {"graffo", {"$E1"}, 1, "", "does not exist!"},
      {"graffo", {"$100000001"}, 1, "", nodeError.c_str()},  // beyond 32 bits: not node 1
      {"graffo", {"-"}, 1, "", nodeError.c_str()},
      {"bbsfiles", {"--help"}, 0, "usage: bbsfiles write", ""},
      {"bbsfiles", {"--version"}, 0, "bbsfiles ", ""},
      {"bbsfiles", {"dump", "config", "-q"}, 2, "", "bbsfiles: unknown option '-q'\nusage: bbsfiles write"},
      {"bbsfiles", {"dump"}, 2, "", "usage: bbsfiles write"},
      {"graffo-console", {"--help"}, 0, "usage: graffo-console SOCKET\n", ""},
      {"graffo-console", {"-V"}, 0, "graffo-console ", ""},
      {"graffo-console",
       {"--attach"},
       2,
       "",
       "graffo-console: unknown option '--attach'\nusage: graffo-console"},
      {"graffo-console", {}, 2, "", "usage: graffo-console SOCKET\n"},
  };
  for (const OptionCase& c : cases) {
    std::vector<std::string> argv = {BuiltProgram(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string label = std::string(c.program) + " " + (c.args.empty() ? "" : c.args[0]);
    const ProcessResult r =
        RunProcess(argv, {"DOOR_CONSOLE=none", "DOOR_COM1", "QUORIN=/nonexistent"}, "", 20000);
    EXPECT_FALSE(r.timedOut) << label;
    EXPECT_EQ(r.exitCode, c.exitCode) << label << "\n" << r.stderrText;
    if (*c.stdoutStart) {
      EXPECT_EQ(r.stdoutText.rfind(c.stdoutStart, 0), 0u) << label << "\n" << r.stdoutText;
    } else {
      EXPECT_EQ(r.stdoutText, "") << label;
    }
    if (*c.stderrPart) {
      EXPECT_NE(r.stderrText.find(c.stderrPart), std::string::npos) << label << "\n" << r.stderrText;
    } else {
      EXPECT_EQ(r.stderrText, "") << label;
    }
    // --version is the program's name and the project's version, and nothing else.
    if (c.args.size() == 1 && (c.args[0] == "--version" || c.args[0] == "-V")) {
      EXPECT_EQ(r.stdoutText, std::string(c.program) + " " + version) << label;
    }
  }
}

}  // namespace
