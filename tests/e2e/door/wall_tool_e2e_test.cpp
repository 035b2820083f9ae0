// The wall's keepers as real programs: graffo-wall's command line, removals while twenty doors
// save their tags at the same moment, and a door whose save fails telling its caller so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/door/caller.h"
#include "tests/support/support.h"

namespace {

constexpr int kStartMs = 10000;
constexpr int kStepMs = 5000;

std::string SysopLine(const std::string& tag) {
  return StoredLine("@X01", tag, "@X07", "Sysop Sam");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

std::string WallText(const std::vector<std::string>& slots, int count) {
  std::string s;
  for (int n = 1; n <= 15; ++n) s += slots[n] + "\r\n";
  return s + std::to_string(count) + "\r\n";
}

TEST(WallToolE2e, CommandLine) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out, err;  // texts each holds
  } cases[] = {
      {{"--version"}, 0, "graffo-wall " GRAFFO_VERSION "\n", ""},
      {{"--help"}, 0, "usage: graffo-wall", ""},
      {{"--bogus"}, 2, "", "usage: graffo-wall [--raw] [DIR] list|remove N|clear|export|check|repair\n"},
      {{}, 2, "", "usage: graffo-wall"},
      {{dir.path(), "remove", "x"}, 2, "", "slot 'x' is not a number from 1 to 15"},
      {{dir.path(), "remove"}, 2, "", "usage: graffo-wall"},
      {{dir.path(), "list", "extra"}, 2, "", "usage: graffo-wall"},
      {{dir.File("nowhere"), "list"}, 3, "", "nowhere: No such file or directory"},
      {{dir.path(), "--raw", "list"}, 0, "count: 0\n", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {BuiltProgram("graffo-wall")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunProcess(argv, {}, "", kStepMs);
    const std::string what = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(r.exitCode, c.exitCode) << what << r.stderrText;
    EXPECT_NE(r.stdoutText.find(c.out), std::string::npos) << what << r.stdoutText;
    EXPECT_NE(r.stderrText.find(c.err), std::string::npos) << what << r.stderrText;
  }
}

// Can the saves (from i on) and the removals (from j on), each in the order their file recorded
// them, be interleaved so that the wall w becomes final? A removal fits only where the slot held
// the very line graffo.removed kept.
bool Interleaves(const std::vector<std::string>& w, const std::vector<std::string>& saves, size_t i,
                 const std::vector<std::string>& removals, size_t j, int slot,
                 const std::vector<std::string>& final, std::set<std::string>& seen) {
  if (i == saves.size() && j == removals.size()) return w == final;
  std::string key = std::to_string(i) + "/" + std::to_string(j);
  for (const std::string& l : w) key += "|" + l;
  if (!seen.insert(key).second) return false;
  if (i < saves.size()) {
    std::vector<std::string> next = w;
    for (int n = 1; n < 15; ++n) next[n] = next[n + 1];
    next[15] = SysopLine(saves[i]);
    if (Interleaves(next, saves, i + 1, removals, j, slot, final, seen)) return true;
  }
  if (j < removals.size() && w[slot] == removals[j]) {
    std::vector<std::string> next = w;
    for (int n = slot; n > 1; --n) next[n] = next[n - 1];
    next[1] = "";
    if (Interleaves(next, saves, i, removals, j + 1, slot, final, seen)) return true;
  }
  return false;
}

// The last tab-separated field of each line of a file.
std::vector<std::string> LastFields(const std::string& text) {
  std::vector<std::string> fields;
  for (const std::string& l : Lines(text)) fields.push_back(l.substr(l.rfind('\t') + 1));
  return fields;
}

// Removals taken one after another while twenty doors store their tags: saves and removals are
// serialised by the wall's lock, so graffo.log's saves and graffo.removed's removals, each in its
// own order, must interleave into the wall on disk; and the count counts every tag.
TEST(WallToolE2e, RemoveWhileTwentyDoorsSaveLosesNoTag) {
  BbsTree tree("wallrm");
  constexpr int kNodes = 20;
  constexpr int kSlot = 8;
  constexpr int kMostRemovals = 6;
  std::vector<std::string> seed(16);
  for (int n = 1; n <= 15; ++n) seed[n] = SysopLine("old " + std::to_string(n));
  tree.WriteDoorFile("graffo.dat", WallText(seed, 100));

  std::vector<DoorProcess> doors(kNodes);
  std::vector<Caller> callers(kNodes);
  for (int i = 0; i < kNodes; ++i) {
    tree.WriteNode(i + 1);
    const int port = FreeLoopbackPort();
    doors[i].Start(tree, i + 1, {{"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port)}});
    ASSERT_TRUE(callers[i].ConnectTelnet(port, kStartMs));
  }
  for (int i = 0; i < kNodes; ++i) ASSERT_TRUE(callers[i].WaitForText("Aborts.", kStartMs)) << i;
  for (int i = 0; i < kNodes; ++i) callers[i].Send("tag " + std::to_string(i + 1) + "\r\r47");

  // From the first stored tag on, one removal after another until the doors are done.
  const std::string tool = BuiltProgram("graffo-wall");
  const std::string slot = std::to_string(kSlot);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
  while (tree.ReadDoorFile("graffo.log").empty() && std::chrono::steady_clock::now() < until) {
    for (Caller& c : callers) c.Pump(1);
  }
  int removals = 0;
  pid_t running = -1;
  std::vector<int> statuses;
  for (bool doorsDone = false; (!doorsDone || running > 0) && std::chrono::steady_clock::now() < until;) {
    if (running > 0) {
      int status = 0;
      if (waitpid(running, &status, WNOHANG) == running) {
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
        running = -1;
      }
    }
    doorsDone = Lines(tree.ReadDoorFile("graffo.log")).size() == kNodes;
    if (running < 0 && !doorsDone && removals < kMostRemovals) {
      running = fork();
      if (running == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execl(tool.c_str(), "graffo-wall", tree.doorDir.c_str(), "remove", slot.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
      }
      ++removals;
    }
    for (Caller& c : callers) c.Pump(1);
  }
  for (int status : statuses) EXPECT_TRUE(status == 0 || status == 1) << status;  // 1: the slot was empty
  for (int i = 0; i < kNodes; ++i) {
    callers[i].Pump(10);
    EXPECT_EQ(doors[i].Wait(kStartMs), 0) << i << doors[i].stderrText;
  }

  const std::string wall = tree.ReadDoorFile("graffo.dat");
  const std::vector<std::string> saves = LastFields(tree.ReadDoorFile("graffo.log"));
  const std::vector<std::string> removed = LastFields(tree.ReadDoorFile("graffo.removed"));
  ASSERT_EQ(saves.size(), static_cast<size_t>(kNodes));
  ASSERT_GE(removed.size(), 1u);
  std::vector<std::string> final(16);
  const std::vector<std::string> onDisk = Lines(wall);
  ASSERT_EQ(onDisk.size(), 16u) << wall;
  for (int n = 1; n <= 15; ++n) final[n] = onDisk[static_cast<size_t>(n - 1)];
  EXPECT_EQ(onDisk[15], "120");
  std::set<std::string> seen;
  EXPECT_TRUE(Interleaves(seed, saves, 0, removed, 0, kSlot, final, seen)) << wall;
}

// A save that cannot create its temporary file (a folder named graffo.tmp stands in its way): the
// caller reads that the tag was not stored, the door ends with the I/O error and the wall is whole.
TEST(WallToolE2e, ADoorWhoseSaveFailsTellsTheCaller) {
  BbsTree tree("savefail");
  std::vector<std::string> seed(16);
  seed[15] = SysopLine("old tag");
  tree.WriteDoorFile("graffo.dat", WallText(seed, 41));
  std::filesystem::create_directory(tree.doorDir + "/graffo.tmp");
  tree.WriteNode(1);
  DoorProcess door;
  Caller caller;
  const int port = FreeLoopbackPort();
  door.Start(tree, 1, {{"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port)}});
  ASSERT_TRUE(caller.ConnectTelnet(port, kStartMs));
  ASSERT_TRUE(caller.WaitForText("Aborts.", kStartMs)) << caller.Screen();
  caller.Send("lost tag\r\r47");
  ASSERT_TRUE(caller.WaitForText("Processing..........failed! Your tag could not be stored.", kStepMs))
      << caller.Screen();
  EXPECT_EQ(door.Wait(kStepMs), 5) << door.stderrText;
  EXPECT_EQ(caller.Screen().find("done!"), std::string::npos) << caller.Screen();
  EXPECT_NE(door.stderrText.find("Tag not stored: graffo.tmp: cannot create the next wall: Is a directory"),
            std::string::npos)
      << door.stderrText;
  EXPECT_EQ(tree.ReadDoorFile("graffo.dat"), WallText(seed, 41));
}

}  // namespace
