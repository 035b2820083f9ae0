// graffo without its tty console module: asked for the tty console, it says in one line which file
// it could not load and why, then runs without a local console and ends as it would with none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

class TtyModuleE2e : public TempDirTest {};

TEST_F(TtyModuleE2e, DoorWithoutItsModuleRunsWithoutTheLocalConsole) {
  // A copy of graffo in a folder of its own, with no module beside it or in ../lib.
  const std::string bin = dir().File("bin");
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  const std::string door = bin + "/graffo";
  std::filesystem::copy_file(BuiltProgram("graffo"), door);
  const std::string node = dir().File("node");
  ASSERT_EQ(mkdir(node.c_str(), 0755), 0);
  const auto run = [&](const std::string& console) {
    return RunProcess({door, "2"}, {"DOOR_CONSOLE=" + console, "DOOR_COM1", "QUORIN=" + node}, "", 20000);
  };
  // The same start-up error (no CONFIG.2) with no console at all is what the session must end as.
  const ProcessResult headless = run("none");
  ASSERT_EQ(headless.exitCode, 1) << headless.stderrText;

  struct Case {
    const char* what;
    std::string besideBytes;  // a file put where the module is looked for first; empty: none
    std::string path;         // the file the message names
    std::string reason;
  } cases[] = {
      {"missing", "", dir().File(std::string(GRAFFO_MODULE_DIR) + "/graffo-tty.so"),
       "cannot open shared object file: No such file or directory"},
      {"not a shared object", "junk\n", bin + "/graffo-tty.so", "file too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.besideBytes.empty()) WriteFileBytes(bin + "/graffo-tty.so", c.besideBytes);
    const ProcessResult r = run("tty");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, headless.exitCode);
    EXPECT_EQ(r.stdoutText, "");
    EXPECT_EQ(r.stderrText, "graffo: local console: cannot load " + c.path + ": " + c.reason +
                                "; this session runs without a local console\n" + headless.stderrText);
  }
}

}  // namespace
