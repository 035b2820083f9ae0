// Finding the drop file: the one a folder holds (by rank, in any letter case), a file named in
// another letter case than it has, and the messages for a missing file or an empty folder.
#include "launch/drop_file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

const char kDoor32[] = "0\n-1\n0\nBBS\n1\nReal\nHandle\n10\n5\n1\n1\n";
// Nineteen lines, ending at the minutes left, which is the shortest DOOR.SYS the reader takes.
const char kDoorSys[] = "COM0:\n0\n0\n2\n0\n0\n0\n0\n0\nDoor Sys\n0\n0\n0\n0\n10\n0\n0\n300\n5\n";
const char kDorinfo[] = "BBS\nS\nS\nCOM0\n0\n0\nDOR\nINFO\nX\n1\n10\n5\n";

// The rows pin the order of choice: DOOR32.SYS before DOOR.SYS before DORINFOn.DEF, whatever the
// letter case, with a lone DORINFO7.DEF still taken for node 0.
TEST(DropFileSearch, AFolderGivesItsBestDropFile) {
  const struct {
    std::vector<std::pair<std::string, std::string>> files;
    // Decides between several DORINFOn.DEF files: node 3 picks dorinfo3.def over DORINFO1.DEF, and
    // node 0 picks number 1 over number 2.
    int node;
    std::string found;
  } cases[] = {
      {{{"door.sys", kDoorSys}, {"door32.sys", kDoor32}, {"DORINFO1.DEF", kDorinfo}}, 0, "door32.sys"},
      {{{"DORINFO1.DEF", kDorinfo}, {"Door.Sys", kDoorSys}}, 0, "Door.Sys"},
      {{{"DORINFO1.DEF", kDorinfo}, {"dorinfo3.def", kDorinfo}}, 3, "dorinfo3.def"},
      {{{"DORINFO2.DEF", kDorinfo}, {"dorinfo1.def", kDorinfo}}, 0, "dorinfo1.def"},
      {{{"DORINFO7.DEF", kDorinfo}, {"notes.txt", "x"}}, 0, "DORINFO7.DEF"},
  };
  for (const auto& c : cases) {
    // A new folder for each row keeps the files of the row before from being ranked with this
    // one's.
    TempDir dir;
    for (const auto& [name, text] : c.files) WriteFileBytes(dir.File(name), text);
    DropInfo info;
    std::string path, error;
    ASSERT_TRUE(LoadDropFile(dir.path(), c.node, &info, &path, &error)) << error;
    // The comparison is exact, so the path must carry the name as it is spelled on disk, Door.Sys
    // and not DOOR.SYS.
    EXPECT_EQ(path, dir.File(c.found));
  }
}

TEST(DropFileSearch, AFileNamedInAnotherLetterCaseIsFound) {
  TempDir dir;
  WriteFileBytes(dir.File("door32.sys"), kDoor32);
  DropInfo info;
  std::string path, error;
  ASSERT_TRUE(LoadDropFile(dir.File("DOOR32.SYS"), 0, &info, &path, &error)) << error;
  EXPECT_EQ(path, dir.File("door32.sys"));
  EXPECT_EQ(info.userName, "Handle");
}

TEST(DropFileSearch, NothingToReadIsOneLineNamingThePlace) {
  TempDir dir;
  WriteFileBytes(dir.File("graffo.dat"), "x");
  std::filesystem::create_directory(dir.File("empty"));
  // A FIFO would hold the open until a writer came; a device would read without end.
  std::filesystem::create_directory(dir.File("fifo"));
  // The FIFO bears a proper drop file name, so its refusal comes from the kind of file and not
  // from the name check that stops graffo.dat.
  ASSERT_EQ(mkfifo(dir.File("fifo/DOOR32.SYS").c_str(), 0644), 0);
  // This link also makes the DOOR.SYS row stricter: a file asked for by name is reported missing
  // even though the folder holds another drop file name.
  std::filesystem::create_symlink("/dev/zero", dir.File("DORINFO1.DEF"));
  const struct {
    std::string arg;
    std::string error;
  } cases[] = {
      {dir.File("nowhere/door32.sys"), dir.File("nowhere/door32.sys") + ": no such drop file or folder"},
      {dir.File("DOOR.SYS"), dir.File("DOOR.SYS") + ": no such drop file or folder"},
      {dir.File("empty"), dir.File("empty") + ": holds no DOOR32.SYS, DOOR.SYS or DORINFOn.DEF"},
      {dir.File("graffo.dat"),
       dir.File("graffo.dat") + ": not a drop file name (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)"},
      {dir.File("fifo/DOOR32.SYS"), dir.File("fifo/DOOR32.SYS") + ": not a regular file"},
      {dir.File("DORINFO1.DEF"), dir.File("DORINFO1.DEF") + ": not a regular file"},
  };
  for (const auto& c : cases) {
    DropInfo info;
    std::string path, error;
    EXPECT_FALSE(LoadDropFile(c.arg, 0, &info, &path, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
