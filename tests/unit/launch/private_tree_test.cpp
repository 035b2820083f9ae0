// Private trees: a made tree is locked while its launcher lives, and the sweep of the tree folder
// removes only trees a killed launcher left behind (whole, half made or half removed), never
// anything else that lies there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "launch/launch_process.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

constexpr char kLock[] = "graffo-launch.lock";

// Whether another process could take the lock at path now.
bool LockIsFree(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// A folder as a private tree looks, with a lock file no one holds.
void MakeFolder(const std::string& path, mode_t mode, bool withLock) {
  ASSERT_TRUE(fs::create_directory(path)) << path;
  if (withLock) WriteFileBytes(path + "/" + std::string(kLock), "");
  WriteFileBytes(path + "/CONFIG.1", "records");
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Gives a folder the last change of one made two minutes ago, so the sweep may take it for stale.
void Backdate(const std::string& path) {
  timespec times[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class PrivateTreeTest : public TempDirTest {};

TEST_F(PrivateTreeTest, AMadeTreeIsPrivateAndLockedUntilItIsRemoved) {
  PrivateTree tree;
  std::string error;
  ASSERT_TRUE(MakePrivateTree(dir().path(), 7, &tree, &error)) << error;
  EXPECT_EQ(fs::path(tree.path).parent_path(), fs::path(dir().path()));
  EXPECT_EQ(fs::path(tree.path).filename().string().rfind("graffo-node7-", 0), 0u) << tree.path;
  struct stat st {};
  ASSERT_EQ(stat(tree.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_FALSE(LockIsFree(tree.path + "/" + kLock));
  // The lock is the only thing in a fresh tree: its passing name is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.path), fs::directory_iterator()), 1);

  SweepStaleTrees(dir().path());
  EXPECT_TRUE(fs::exists(tree.path + "/" + kLock)) << "a live tree was swept";
  const std::string path = tree.path;
  RemovePrivateTree(&tree);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(tree.lockFd, -1);
}

TEST_F(PrivateTreeTest, ATreeFolderThatCannotBeWrittenIsAnError) {
  PrivateTree tree;
  std::string error;
  EXPECT_FALSE(MakePrivateTree(dir().File("missing"), 1, &tree, &error));
  EXPECT_EQ(error.rfind("cannot make a private tree in " + dir().File("missing") + ": ", 0), 0u) << error;
  EXPECT_EQ(tree.lockFd, -1);
}

TEST_F(PrivateTreeTest, TheSweepTakesOnlyTreesWhoseLauncherIsGone) {
  // A tree whose launcher was killed: made as usual, its lock let go without the tree removed.
  const auto leftBehind = [this](const std::string&) -> std::string {
    PrivateTree tree;
    std::string error;
    EXPECT_TRUE(MakePrivateTree(dir().path(), 2, &tree, &error)) << error;
    close(tree.lockFd);
    return tree.path;
  };
  PrivateTree live;
  int making = -1;
  const struct {
    const char* what;
    std::function<std::string(const std::string& path)> make;  // makes the entry; its path
    bool swept;
  } cases[] = {
      {"a killed launcher's tree", leftBehind, true},
      {"a live launcher's tree",
       [&](const std::string&) {
         std::string error;
         EXPECT_TRUE(MakePrivateTree(dir().path(), 3, &live, &error)) << error;
         return live.path;
       },
       false},
      {"another mode",
       [](const std::string& p) {
         MakeFolder(p, 0755, true);
         return p;
       },
       false},
      {"no lock file: killed while it was removed",
       [](const std::string& p) {
         MakeFolder(p, 0700, false);
         Backdate(p);
         return p;
       },
       true},
      {"empty: killed before its lock was made",
       [](const std::string& p) {
         EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
         Backdate(p);
         return p;
       },
       true},
      // A launcher goes from making the folder to its renamed lock in a moment: a young tree with no
      // lock file yet may be that one's.
      {"empty, made just now: a launcher is making it",
       [](const std::string& p) {
         EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
         return p;
       },
       false},
      {"only the lock's passing name, free: killed while taking it",
       [](const std::string& p) {
         EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
         WriteFileBytes(p + "/" + kLock + ".new", "");
         return p;
       },
       true},
      {"only the lock's passing name, held: a tree being made now",
       [&](const std::string& p) {
         EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
         WriteFileBytes(p + "/" + kLock + ".new", "");
         making = open((p + "/" + kLock + ".new").c_str(), O_RDWR);
         EXPECT_EQ(flock(making, LOCK_EX), 0);
         return p;
       },
       false},
      {"empty, another mode",
       [](const std::string& p) {
         EXPECT_EQ(mkdir(p.c_str(), 0755), 0);
         return p;
       },
       false},
      {"another name",
       [this](const std::string&) {
         MakeFolder(dir().File("other-node4-abcdef"), 0700, true);
         return dir().File("other-node4-abcdef");
       },
       false},
      {"a link to a stale tree",
       [this](const std::string& p) {
         MakeFolder(dir().File("elsewhere"), 0700, true);
         fs::create_directory_symlink(dir().File("elsewhere"), p);
         return p;
       },
       false},
      {"a file",
       [](const std::string& p) {
         WriteFileBytes(p, "not a tree");
         return p;
       },
       false},
      {"another user's tree",
       [](const std::string& p) {
         MakeFolder(p, 0700, true);
         // Only root can give a folder away; as anyone else the folder is the sweeper's own.
         if (geteuid() == 0 && chown(p.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown " << p;
         return p;
       },
       geteuid() != 0},
  };
  std::vector<std::string> made;
  int n = 0;
  for (const auto& c : cases) made.push_back(c.make(dir().File("graffo-node9-case" + std::to_string(n++))));
  SweepStaleTrees(dir().path());
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(!fs::exists(fs::symlink_status(made[i])), cases[i].swept) << cases[i].what;
  EXPECT_TRUE(fs::exists(dir().File("elsewhere") + "/" + kLock));
  RemovePrivateTree(&live);
  close(making);
}

}  // namespace
