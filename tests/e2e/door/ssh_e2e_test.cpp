// An ssh caller: a private sshd from Debian's openssh-server on loopback, with its own host key and
// a configuration made of the shipped contrib/sshd-graffo.conf (its account and paths pointed at this
// run), and a scripted "ssh -tt" on a terminal of 30 rows who stores a tag.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/door/launch_bbs.h"
#include "tests/support/support.h"
#include "tools/bbsfiles/bbsfiles.h"

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kSsh = "/usr/bin/ssh";
constexpr const char* kKeygen = "/usr/bin/ssh-keygen";

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size())
    text->replace(at, from.size(), to);
}

TEST(SshE2e, AGuestLoginRunsTheDoorAndStoresATag) {
  for (const char* tool : {kSshd, kSsh, kKeygen})
    if (access(tool, X_OK) != 0)
      GTEST_SKIP() << tool << " is not installed (scripts/setup-deps.sh installs openssh-server as root)";
  Bbs bbs;
  const std::string dir = bbs.tree.root + "/ssh";
  std::filesystem::create_directory(dir);
  // sshd wants its privilege separation folder; as another user it runs without one.
  if (geteuid() == 0) mkdir("/run/sshd", 0755);
  for (const char* key : {"host_key", "caller_key"}) {
    const ProcessResult made =
        RunProcess({kKeygen, "-q", "-t", "ed25519", "-N", "", "-f", dir + "/" + key}, {}, "", kLaunchStartMs);
    ASSERT_EQ(made.exitCode, 0) << made.stderrText;
  }
  std::filesystem::copy_file(dir + "/caller_key.pub", dir + "/authorized_keys");
  const std::string user = getpwuid(geteuid())->pw_name;

  // The shipped Match block, for this run's account, door, wall and trees.
  std::string snippet = ReadFileBytes(std::string(GRAFFO_SOURCE_DIR) + "/contrib/sshd-graffo.conf");
  ASSERT_NE(snippet.find("Match User guest\n"), std::string::npos) << snippet;
  ReplaceAll(&snippet, "Match User guest\n", "Match User " + user + "\n");
  ReplaceAll(
      &snippet, "/usr/bin/graffo-launch --stdio --wall-dir /var/lib/graffo",
      BuiltProgram("graffo-launch") + " --stdio --wall-dir " + bbs.tree.doorDir + " --tree-dir " + bbs.trees);
  const int port = FreeLoopbackPort();
  // The caller logs in with a key here; the guest's empty password is the sysop's choice to make.
  std::ofstream(dir + "/sshd_config")
      << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << dir << "/host_key\nPidFile " << dir
      << "/sshd.pid\nAuthorizedKeysFile " << dir << "/authorized_keys\nStrictModes no\nUsePAM no\n"
      << "PermitRootLogin yes\nPubkeyAuthentication yes\n"
      << snippet;
  DoorProcess sshd;
  StartInWall(&sshd, bbs, {kSshd, "-D", "-e", "-f", dir + "/sshd_config"}, {});
  ASSERT_TRUE(Accepting(port)) << (sshd.Wait(0), sshd.stderrText);

  int master = -1;
  std::string slave;
  ASSERT_TRUE(OpenTerminal(30, &master, &slave));
  DoorProcess ssh;
  ssh.pid =
      StartOnTerminal({kSsh, "-tt", "-p", std::to_string(port), "-i", dir + "/caller_key", "-F", "/dev/null",
                       "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o", "StrictHostKeyChecking=no",
                       "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", user + "@127.0.0.1"},
                      slave);
  ASSERT_GT(ssh.pid, 0);
  Caller caller(true);  // a terminal of today: UTF-8, which the door finds out by asking
  caller.Adopt(master, false);
  ASSERT_TRUE(caller.WaitForText("Aborts.", kLaunchStartMs))
      << caller.Screen() << (sshd.Wait(0), sshd.stderrText);
  std::string glyphs;
  for (int row = 1; row <= 25; ++row) glyphs += caller.RowUtf8(row) + "\n";
  EXPECT_NE(glyphs.find(std::string(42, '-') + "\u2248 \u2248"), std::string::npos) << glyphs;
  // The records give the caller's window of 30 rows a page of 29 lines, where off a terminal it is 24.
  const std::vector<std::string> trees = bbs.Trees();
  ASSERT_EQ(trees.size(), 1u);
  std::string dump, error;
  ASSERT_TRUE(DumpDropFileFile(bbs.trees + "/" + trees[0] + "/QUODOOR.1", &dump, &error)) << error;
  EXPECT_NE(dump.find("pageLength = 29\n"), std::string::npos) << dump;
  // Ctrl-C in the tag is a key on the raw terminal: no signal ends the door.
  caller.Send("\x03");
  WriteTag(caller, "Over ssh");
  ASSERT_TRUE(caller.WaitForText("Press any key to hang up.", kLaunchStepMs)) << caller.Screen();
  caller.Send(" ");
  EXPECT_EQ(ssh.Wait(kLaunchStepMs), 0) << caller.Screen();
  EXPECT_NE(bbs.tree.ReadDoorFile("graffo.dat").find(StoredTag("Over ssh", "Guest")), std::string::npos)
      << bbs.tree.ReadDoorFile("graffo.dat");
  EXPECT_TRUE(bbs.NoTreeLeft());
  kill(sshd.pid, SIGTERM);
  sshd.Wait(kLaunchStepMs);
}

}  // namespace
