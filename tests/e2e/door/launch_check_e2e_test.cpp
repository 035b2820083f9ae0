// graffo-launch --check as a sysop runs it on a BBS's drop file: each line the launcher reads with
// its number, what the run would use, every problem found, and nothing started or written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/door/launch_bbs.h"
#include "tests/support/support.h"

namespace {

// A DOOR.SYS for COM2 and the given node (its line 4), the alias with a control sequence in it.
std::string DoorSysOfNode(const std::string& node) {
  return DoorSys("Maz\x1b[2J", {{0, "COM2:"}, {1, "19200"}, {3, node}, {17, "1234"}, {18, "20"}, {20, "23"}});
}

ProcessResult Check(const Bbs& bbs, const std::vector<std::string>& args) {
  std::vector<std::string> argv{BuiltProgram("graffo-launch"), "--check", "--wall-dir", bbs.tree.doorDir};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, {"TMPDIR=" + bbs.trees, "DOOR_CONSOLE=none"}, "", kLaunchStartMs);
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(LaunchCheckE2e, AGoodDropFileIsShownLineByLineWithWhatTheRunWouldUse) {
  Bbs bbs;
  const std::string file = bbs.Write("DOOR.SYS", DoorSysOfNode("4"));
  const ProcessResult r = Check(bbs, {"--charset", "utf8", file});
  EXPECT_EQ(r.exitCode, 0) << r.stdoutText << r.stderrText;
  const std::string& out = r.stdoutText;
  EXPECT_TRUE(Has(out, "drop file: " + file + " (DOOR.SYS)\n")) << out;
  EXPECT_TRUE(Has(out, "  line 1   port              'COM2:'\n")) << out;
  EXPECT_TRUE(Has(out, "  line 4   node              '4'\n")) << out;
  // A control sequence in the file is shown, never sent to the sysop's terminal.
  EXPECT_TRUE(Has(out, "  line 36  alias             'Maz\\x1B[2J'\n")) << out;
  EXPECT_FALSE(Has(out, "\x1b")) << out;
  EXPECT_TRUE(Has(out, "\nnode: 4\n")) << out;
  EXPECT_TRUE(Has(out, "\nline: COM1 = '/dev/ttyS1' at 19200 bit/s\n")) << out;
  EXPECT_TRUE(Has(out, "\ncharset: utf8\n")) << out;
  EXPECT_TRUE(Has(out, "\ntree: private trees in " + bbs.trees + "\n")) << out;
  EXPECT_TRUE(Has(out, "\nwall: " + bbs.tree.doorDir + "\n")) << out;
  EXPECT_TRUE(Has(out, "\ndoor: " + BuiltProgram("graffo") + "\n")) << out;
  EXPECT_TRUE(out.ends_with("\nno problems found\n")) << out;
  EXPECT_EQ(r.stderrText, "");
  // Nothing was started: no tree, nothing in the wall's folder.
  EXPECT_TRUE(bbs.NoTreeLeft());
  EXPECT_TRUE(std::filesystem::is_empty(bbs.tree.doorDir));
}

TEST(LaunchCheckE2e, EachProblemIsNamedAndTheExitStatusIsOne) {
  Bbs bbs;
  const std::string file = bbs.Write("DOOR.SYS", DoorSysOfNode("four"));
  const std::string missing = bbs.tree.root + "/no-such-folder";
  const ProcessResult r = Check(bbs, {"--tree-dir", missing, "--door", bbs.tree.root + "/graffo", file});
  EXPECT_EQ(r.exitCode, 1) << r.stdoutText << r.stderrText;
  const std::string& out = r.stdoutText;
  // The file the reader refuses is still shown line by line.
  EXPECT_TRUE(Has(out, "  line 4   node              'four'\n")) << out;
  EXPECT_TRUE(Has(out, "problem: " + file + " line 4: node 'four' is not a number\n")) << out;
  EXPECT_TRUE(Has(out, "problem: the tree folder " + missing + ": No such file or directory\n")) << out;
  EXPECT_TRUE(
      Has(out, "problem: the door " + bbs.tree.root + "/graffo cannot be run: No such file or directory\n"))
      << out;
  EXPECT_TRUE(out.ends_with("\n3 problems found\n")) << out;
  EXPECT_FALSE(Has(out, "\nnode: ")) << out;
}

// The drop file is read once, by the reader that takes only an ordinary file of a drop file's size:
// a FIFO or a device under a drop file's name is a problem named at once, never a read that hangs.
TEST(LaunchCheckE2e, ADropFileThatIsNoOrdinaryFileIsAProblemNamedAtOnce) {
  const struct {
    const char* what;
    const char* name;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"a FIFO", "DOOR.SYS", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a link to an endless device", "DORINFO1.DEF",
       [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bbs bbs;
    const std::string file = bbs.tree.root + "/" + c.name;
    c.make(file);
    const ProcessResult r = Check(bbs, {file});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.stdoutText << r.stderrText;
    EXPECT_TRUE(Has(r.stdoutText, "drop file: none read\n")) << r.stdoutText;
    EXPECT_TRUE(Has(r.stdoutText, "problem: " + file + ": not a regular file\n")) << r.stdoutText;
  }
}

// The check plans as the run does: a COMn whose device is no serial port is what a run takes only
// with the caller on standard input and output (the check's own are not the caller's), and a relative
// tree folder or door is looked for inside the wall's folder, which the run enters first.
TEST(LaunchCheckE2e, TheCheckTakesTheRunsOwnSteps) {
  Bbs bbs;
  std::string door = DoorSysOfNode("4");
  door.replace(0, door.find('\r'), "COM5:");
  const std::string file = bbs.Write("DOOR.SYS", door);
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> shown;  // lines the report holds
    int exitCode;
  } cases[] = {
      {"a COMn with no device",
       {file},
       {"line: COM1 = '/dev/ttyS4' at 19200 bit/s\n",
        "note: " + file +
            " names COM5, but /dev/ttyS4 does not open as a serial port (No such file or directory): a run "
            "takes the caller only when the BBS puts it on standard input and output\n",
        "no problems found\n"},
       0},
      {"a relative tree folder there only from the wall's folder",
       {"--tree-dir", "../trees", file},
       {"tree: private trees in " + bbs.tree.doorDir + "/../trees\n", "no problems found\n"},
       0},
      {"a relative tree folder and door missing in the wall's folder",
       {"--tree-dir", "trees", "--door", "graffo", file},
       {"problem: the tree folder " + bbs.tree.doorDir + "/trees: No such file or directory\n",
        "problem: the door " + bbs.tree.doorDir + "/graffo cannot be run: No such file or directory\n",
        "2 problems found\n"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult r = Check(bbs, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.stdoutText << r.stderrText;
    for (const std::string& line : c.shown) EXPECT_TRUE(Has(r.stdoutText, line)) << r.stdoutText;
  }
}

TEST(LaunchCheckE2e, AWallFolderTheDoorsUserCannotWriteIsNamedWithItsOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "runs the check as another user, which needs root";
  Bbs bbs;
  const std::string file = bbs.Write("DOOR.SYS", DoorSysOfNode("4"));
  for (const std::string& dir : {bbs.tree.root, bbs.tree.doorDir, bbs.trees})
    std::filesystem::permissions(dir, std::filesystem::perms(0755));
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  std::filesystem::permissions(bbs.trees, std::filesystem::perms(01777));
  const ProcessResult r =
      RunProcess({"/usr/sbin/runuser", "-u", "nobody", "--", BuiltProgram("graffo-launch"), "--check",
                  "--wall-dir", bbs.tree.doorDir, file},
                 {"TMPDIR=" + bbs.trees}, "", kLaunchStartMs);
  EXPECT_EQ(r.exitCode, 1) << r.stdoutText << r.stderrText;
  EXPECT_TRUE(
      Has(r.stdoutText, "problem: the wall folder " + bbs.tree.doorDir +
                            " (root:root 0755) cannot be written by the user nobody: Permission denied\n"))
      << r.stdoutText;
}

TEST(LaunchCheckE2e, ThereIsNothingToCheckWithoutADropFile) {
  const ProcessResult r =
      RunProcess({BuiltProgram("graffo-launch"), "--check", "--telnet"}, {}, "", kLaunchStartMs);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.stderrText.rfind(
                "graffo-launch: --check looks at a drop file, not at --stdio or --telnet\nusage: ", 0),
            0u)
      << r.stderrText;
  EXPECT_EQ(r.stdoutText, "");
}

}  // namespace
