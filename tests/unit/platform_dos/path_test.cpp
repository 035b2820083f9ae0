// DOS path mapping: backslashes, drive letters through the drive map, case-insensitive matching of
// each component against the host directory, components that do not exist (kept as written), and
// the host look-ups it costs once it remembers what it has resolved.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/file_system.h"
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

// The POSIX table, counting the look-ups of path mapping.
struct LookupCount {
  DosFileSystem real;
  int stats = 0;
  int scans = 0;  // directory listings
};
LookupCount* Lookups = nullptr;

class DosPathLookups : public DosPath {
 protected:
  void SetUp() override {
    DosPath::SetUp();
    count_.real = CurrentDosFileSystem();
    Lookups = &count_;
    DosFileSystem fs = count_.real;
    fs.stat = [](void* ctx, const char* path, DosFileInfo* info) {
      ++Lookups->stats;
      return Lookups->real.stat(ctx, path, info);
    };
    fs.listDir = [](void* ctx, const char* path, void (*each)(void*, const char*), void* user) {
      ++Lookups->scans;
      return Lookups->real.listDir(ctx, path, each, user);
    };
    SetDosFileSystem(fs);  // also forgets what earlier tests resolved
  }
  void TearDown() override {
    SetDosFileSystem(count_.real);
    Lookups = nullptr;
    DosPath::TearDown();
  }
  // The host path and the look-ups one mapping took.
  std::string Map(const std::string& dos, int* stats, int* scans) {
    count_.stats = count_.scans = 0;
    const std::string host = DosHostPath(dos);
    *stats = count_.stats;
    *scans = count_.scans;
    return host;
  }
  LookupCount count_;
};

TEST_F(DosPathLookups, ExactNamesCostOneStatAndResolvedNamesAreRemembered) {
  const std::string d = dir().path();
  struct Case {
    const char* what;
    std::string dos;
    std::string host;
    int stats, scans;
  } cases[] = {
      // In order: each case may use what the cases before it resolved (Quorin after the first).
      {"exact name", "Q:\\Quorin\\CONFIG.7", d + "/Quorin/CONFIG.7", 1, 0},
      {"another case, first time", "Q:\\QUORIN\\texts\\LOGOFF.ANS", d + "/Quorin/TEXTS/Logoff.ans", 3, 2},
      {"the same again", "Q:\\QUORIN\\texts\\LOGOFF.ANS", d + "/Quorin/TEXTS/Logoff.ans", 1, 0},
      {"a sibling under the resolved directory", "Q:\\QUORIN\\config.7", d + "/Quorin/CONFIG.7", 2, 1},
      {"a new file: its directory is known", "Q:\\QUORIN\\NODE.7", d + "/Quorin/NODE.7", 2, 1},
  };
  for (const Case& c : cases) {
    int stats = 0, scans = 0;
    EXPECT_EQ(Map(c.dos, &stats, &scans), c.host) << c.what;
    EXPECT_EQ(stats, c.stats) << c.what;
    EXPECT_EQ(scans, c.scans) << c.what;
  }
}

TEST_F(DosPathLookups, FilesThatComeAndGoDuringTheRunAreFound) {
  const std::string d = dir().path();
  int stats = 0, scans = 0;
  // A file the run creates is found again, under its name as written and in another case.
  EXPECT_EQ(Map("Q:\\QUORIN\\graffo.dat", &stats, &scans), d + "/Quorin/graffo.dat");
  DosFile f;
  ASSERT_EQ(DosOpen(f, "Q:\\QUORIN\\graffo.dat", DosOpenMode::kWrite), kDosOk);
  ASSERT_EQ(DosClose(f), kDosOk);
  EXPECT_EQ(Map("Q:\\QUORIN\\graffo.dat", &stats, &scans), d + "/Quorin/graffo.dat");
  EXPECT_EQ(scans, 0);
  EXPECT_EQ(Map("Q:\\QUORIN\\GRAFFO.DAT", &stats, &scans), d + "/Quorin/graffo.dat");
  // Deleted by the run and put back by someone else in another case: found as it is now.
  EXPECT_EQ(DosDelete("Q:\\QUORIN\\GRAFFO.DAT"), kDosOk);
  WriteFileBytes(d + "/Quorin/Graffo.Dat", "x");
  EXPECT_EQ(Map("Q:\\QUORIN\\GRAFFO.DAT", &stats, &scans), d + "/Quorin/Graffo.Dat");
  // Renamed away by the run: the old name is looked for afresh.
  EXPECT_EQ(DosRename("Q:\\QUORIN\\GRAFFO.DAT", "Q:\\QUORIN\\OLD.DAT"), kDosOk);
  WriteFileBytes(d + "/Quorin/gRAFFO.DAT", "y");
  EXPECT_EQ(Map("Q:\\QUORIN\\GRAFFO.DAT", &stats, &scans), d + "/Quorin/gRAFFO.DAT");
  // Missing files in a known directory and under a missing one keep their DOS results.
  EXPECT_EQ(DosOpen(f, "Q:\\QUORIN\\NONE.DAT", DosOpenMode::kRead), kDosFileNotFound);
  EXPECT_EQ(DosOpen(f, "Q:\\QUORIN\\NODIR\\NONE.DAT", DosOpenMode::kRead), kDosPathNotFound);
}

}  // namespace
