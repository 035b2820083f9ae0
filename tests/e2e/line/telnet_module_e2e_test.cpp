// graffo without its telnet module: a telnet line is then not wired. One line names the file it
// could not load and why, no caller is waited for or served, and the door ends as for a line that
// cannot be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/support.h"
#include "tools/bbsfiles/bbsfiles.h"

namespace {

class TelnetModuleE2e : public TempDirTest {};

TEST_F(TelnetModuleE2e, ATelnetLineWithoutTheModuleIsNotWired) {
  // A copy of graffo in a folder of its own, with no module beside it or in ../lib, on a node whose
  // start-up checks pass, so that the lines are what ends the run.
  const std::string bin = dir().File("bin");
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  const std::string door = bin + "/graffo";
  std::filesystem::copy_file(BuiltProgram("graffo"), door);
  std::string error;
  ASSERT_TRUE(WriteNodeConfigFile(dir().File("CONFIG.4"), "dataDir = " + dir().path() + "\n", &error))
      << error;

  const std::string installed = dir().File(std::string(GRAFFO_MODULE_DIR) + "/graffo-telnet.so");
  const std::string missing = "cannot open shared object file: No such file or directory";
  struct Case {
    std::string line;         // DOOR_COM1
    std::string besideBytes;  // a file put where the module is looked for first; empty: none
    std::string path;         // the file the message names
    std::string reason;
  } cases[] = {
      {"telnet-listen:127.0.0.1:0", "", installed, missing},
      {"telnet:fd:0", "", installed, missing},
      {"telnet:stdio", "junk\n", bin + "/graffo-telnet.so", "file too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (!c.besideBytes.empty()) WriteFileBytes(bin + "/graffo-telnet.so", c.besideBytes);
    const ProcessResult r = RunProcess(
        {door, "4"}, {"DOOR_CONSOLE=none", "DOOR_COM1=" + c.line, "DOOR_COM2", "QUORIN=" + dir().path()}, "",
        20000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stdoutText, "");  // the caller, on stdio, got nothing
    EXPECT_EQ(r.stderrText,
              "graffo: line: DOOR_COM1=" + c.line + ": cannot load " + c.path + ": " + c.reason + "\n");
  }
}

}  // namespace
