// DOS path mapping: backslashes, drive letters through the drive map, case-insensitive matching of
// each component against the host directory, and components that do not exist (kept as written).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "tests/support/support.h"

namespace {

class DosPath : public TempDirTest {
 protected:
  void SetUp() override {
    mkdir(dir().File("Quorin").c_str(), 0755);
    mkdir(dir().File("Quorin/TEXTS").c_str(), 0755);
    WriteFileBytes(dir().File("Quorin/CONFIG.7"), "x");
    WriteFileBytes(dir().File("Quorin/TEXTS/Logoff.ans"), "x");
    SetDosDrive('Q', dir().path());
    SetDosDrive('Z', "");
    setenv("DOOR_DRIVE_Q", dir().path().c_str(), 1);
    unsetenv("DOOR_DRIVE_Z");
  }
  void TearDown() override {
    SetDosDrive('Q', "");
    unsetenv("DOOR_DRIVE_Q");
  }
};

TEST_F(DosPath, MapsDrivesSeparatorsAndLetterCase) {
  const std::string d = dir().path();
  struct Case {
    std::string dos;
    std::string host;
  } cases[] = {
      {"Q:\\Quorin\\CONFIG.7", d + "/Quorin/CONFIG.7"},  // as written
      {"q:\\QUORIN\\config.7", d + "/Quorin/CONFIG.7"},  // drive and names in any case
      {"Q:\\quorin\\texts\\LOGOFF.ANS", d + "/Quorin/TEXTS/Logoff.ans"},
      {"Q:\\QUORIN\\NODE.7", d + "/Quorin/NODE.7"},                      // new file: kept as written
      {"Q:\\QUORIN\\NEWDIR\\quorin\\x", d + "/Quorin/NEWDIR/quorin/x"},  // nothing below a missing dir
      {"Q:\\QUORIN\\\\CONFIG.7", d + "/Quorin/CONFIG.7"},                // doubled backslash
      {"Q:\\QUORIN\\", d + "/Quorin/"},                                  // trailing backslash stays
      {d + "/QUORIN/config.7", d + "/Quorin/CONFIG.7"},                  // host path, no drive
      {"Z:\\etc\\hostname", "/etc/hostname"},                            // unset drive: prefix dropped
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DosHostPath(c.dos), c.host) << c.dos;
}

TEST_F(DosPath, DriveDirectoryWithTrailingSlashAndDriveRelativePath) {
  SetDosDrive('Q', dir().path() + "/");
  EXPECT_EQ(DosHostPath("Q:\\QUORIN\\CONFIG.7"), dir().path() + "/Quorin/CONFIG.7");
  EXPECT_EQ(DosHostPath("Q:QUORIN\\CONFIG.7"), dir().path() + "/Quorin/CONFIG.7");
}

TEST_F(DosPath, RelativePathsStayRelative) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir().File("Quorin").c_str()), 0);
  const std::string found = DosHostPath("config.7");
  const std::string inSub = DosHostPath("texts\\logoff.ANS");
  const std::string fresh = DosHostPath("graffo.dat");
  const std::string dotted = DosHostPath(".\\CONFIG.7");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(found, "CONFIG.7");
  EXPECT_EQ(inSub, "TEXTS/Logoff.ans");
  EXPECT_EQ(fresh, "graffo.dat");
  EXPECT_EQ(dotted, "./CONFIG.7");
}

TEST_F(DosPath, CommandLineAndEnvironment) {
  char prog[] = "graffo", one[] = "7", two[] = "quick";
  char* argv[] = {prog, one, two};
  SetCommandLine(3, argv);
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(0), "graffo");
  EXPECT_EQ(ParamStr(1), "7");
  EXPECT_EQ(ParamStr(2), "quick");
  EXPECT_EQ(ParamStr(3), "");
  EXPECT_EQ(ParamStr(-1), "");
  SetCommandLine(1, argv);
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_EQ(DosGetEnv("DOOR_DRIVE_Q"), dir().path());
  EXPECT_EQ(DosGetEnv("DOOR_DRIVE_Z"), "");
}

}  // namespace
