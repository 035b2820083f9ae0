// Node locks in a lock folder other users can reach: a node whose lock cannot be opened, or in a
// folder everyone may write belongs to another user, is skipped and named for the sysop; in a folder
// of the group every member's lock serves; a folder anyone may write without the sticky bit is
// refused, and only nodes held by a session count as busy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launch/launch_process.h"
#include "tests/support/other_user.h"
#include "tests/support/support.h"

namespace {

class NodeLockTest : public TempDirTest {
 protected:
  std::string Lock(int n) const { return dir().File("graffo-node" + std::to_string(n) + ".lock"); }
};

TEST_F(NodeLockTest, ANodeWhoseLockIsNotOursIsSkippedAndNamed) {
  // Node 1's lock cannot be opened (a folder in its place), node 2's is held by a session.
  ASSERT_EQ(mkdir(Lock(1).c_str(), 0700), 0);
  const int held = open(Lock(2).c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  int node = 0;
  bool busy = false;
  std::vector<std::string> skipped;
  std::string error;
  const int fd = LockFreeNode(dir().path(), 1, 3, &node, &busy, &skipped, &error);
  EXPECT_GE(fd, 0) << error;
  EXPECT_EQ(node, 3);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0], "node 1 skipped: cannot open the node lock " + Lock(1) + ": Is a directory");
  close(fd);

  // With no free node left, held ones make the nodes busy; only skipped ones are no busy node.
  skipped.clear();
  EXPECT_LT(LockFreeNode(dir().path(), 1, 2, &node, &busy, &skipped, &error), 0);
  EXPECT_TRUE(busy);
  EXPECT_EQ(error, "all nodes 1-2 are busy");
  skipped.clear();
  EXPECT_LT(LockFreeNode(dir().path(), 1, 1, &node, &busy, &skipped, &error), 0);
  EXPECT_FALSE(busy);
  EXPECT_EQ(error, "no node of 1-1 has a lock this user can take in " + dir().path());
  close(held);
}

// In a shared folder with the sticky bit, another user plants node 1's lock: mode 0600, so the
// launcher cannot open it, or world-writable, so the stranger could hold it for as long as they like.
TEST_F(NodeLockTest, AnotherUsersPlantedLockCostsOneNodeOnly) {
  if (!OtherUserAvailable()) GTEST_SKIP() << kNoOtherUser;
  ShareFolder(dir().path(), true);
  OtherUserProcess planter;
  ASSERT_TRUE(planter.Start(CreateFileAsOtherUser, Lock(1)));
  ASSERT_EQ(planter.Wait(), 0);
  for (mode_t mode : {0600, 0666}) {
    ASSERT_EQ(chmod(Lock(1).c_str(), mode), 0);
    int node = 0;
    bool busy = false;
    std::vector<std::string> skipped;
    std::string error;
    const int fd = LockFreeNode(dir().path(), 1, 2, &node, &busy, &skipped, &error);
    EXPECT_GE(fd, 0) << mode << ": " << error;
    EXPECT_EQ(node, 2) << mode;
    ASSERT_EQ(skipped.size(), 1u) << mode;
    EXPECT_EQ(skipped[0].rfind("node 1 skipped: ", 0), 0u) << skipped[0];
    close(fd);
  }
}

// In a folder only its user and group may write (the package's wall folder), a group member's lock
// is a lock like ours: the node is taken, not skipped; and the locks made there the group can open.
TEST_F(NodeLockTest, InAFolderOfTheGroupEveryMembersLockServes) {
  if (!OtherUserAvailable()) GTEST_SKIP() << kNoOtherUser;
  ASSERT_EQ(chown(dir().path().c_str(), 0, OtherUserGroup()), 0);
  ASSERT_EQ(chmod(dir().path().c_str(), 02770), 0);
  OtherUserProcess member;
  ASSERT_TRUE(member.Start(CreateFileAsOtherUser, Lock(1)));
  ASSERT_EQ(member.Wait(), 0);
  ASSERT_EQ(chmod(Lock(1).c_str(), 0660), 0);
  const mode_t before = umask(0007);
  int node = 0;
  bool busy = false;
  std::vector<std::string> skipped;
  std::string error;
  const int first = LockFreeNode(dir().path(), 1, 2, &node, &busy, &skipped, &error);
  EXPECT_EQ(node, 1) << error;
  EXPECT_TRUE(skipped.empty()) << skipped[0];
  const int second = LockFreeNode(dir().path(), 1, 2, &node, &busy, &skipped, &error);
  EXPECT_EQ(node, 2) << error;
  umask(before);
  struct stat st {};
  ASSERT_EQ(stat(Lock(2).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  close(first);
  close(second);
}

// The umask a caller's program hands down (022 under inetd or a shell) would make the first
// caller's files the only writer's: in a folder shared with its group the group gets the user's bits.
TEST_F(NodeLockTest, AFolderSharedWithItsGroupGetsTheGroupsWriteBits) {
  const struct {
    mode_t folder;
    mode_t maskBefore, maskAfter;
  } cases[] = {{02770, 022, 002}, {02775, 077, 007}, {0770, 022, 022}, {0700, 077, 077}};
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(dir().path().c_str(), c.folder), 0);
    const mode_t saved = umask(c.maskBefore);
    ShareWithTheFoldersGroup(dir().path());
    EXPECT_EQ(umask(saved), c.maskAfter) << std::oct << c.folder;
  }
  chmod(dir().path().c_str(), 0700);
}

TEST_F(NodeLockTest, ALockFolderAnyoneMayWriteNeedsTheStickyBit) {
  const struct {
    mode_t mode;
    bool refused;
  } cases[] = {{0777, true}, {01777, false}, {0755, false}, {0700, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(dir().path().c_str(), c.mode), 0);
    std::string error;
    EXPECT_EQ(PrivateLockFolder(dir().path(), &error), !c.refused) << std::oct << c.mode;
    if (c.refused) {
      EXPECT_EQ(error, "lock-dir " + dir().path() +
                           " may be written by every user and has no sticky bit: any of them could take the "
                           "node locks; use a folder of the door's own user");
    }
  }
  chmod(dir().path().c_str(), 0700);
  std::string error;
  EXPECT_FALSE(PrivateLockFolder(dir().File("missing"), &error));
  EXPECT_EQ(error, "lock-dir " + dir().File("missing") + ": No such file or directory");
}

}  // namespace
