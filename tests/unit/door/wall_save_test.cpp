// Saving the wall when the file system fails: every step of the save failing in turn (through the
// platform's file table), what the caller is told, what the sysop reads, and that the old wall is
// left byte for byte with no temporary file and no write made without the wall's lock. Also the
// walls that cannot be read at start, the in-place rewrite of a wall in a folder that takes no new
// file, and the log line of a stored tag.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "door/door.h"
#include "door/wall_files.h"
#include "door/wall_screens.h"
#include "host/posix_files.h"
#include "platform/dos/file_system.h"
#include "tests/support/other_user.h"
#include "tests/unit/door/door_session.h"

namespace {

// The file table around the POSIX one: the named step fails with the chosen error, and any write
// made while the wall's lock is not held ends the program at once with exit 77.
struct SaveFaultsRecord {
  DosFileSystem real;
  std::string step;    // "lock file", "lock wait", "create", "write", "commit", "close", "rename"
  int error = 0;       // the failing step's -errno
  int tempHandle = 0;  // graffo.tmp while it is open
  int lockHandle = 0;  // the file the wall's lock was taken on
  bool locked = false;
};
SaveFaultsRecord Faults;

std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void WroteWithoutTheLock() {
  const char text[] = "a write without the wall's lock\n";
  (void)!write(2, text, sizeof text - 1);
  _exit(77);
}

// The answer of the step that fails, as the POSIX table gives it for that errno.
int Fail(PosixFileCall call, DosFailureRecord* failure) {
  return PosixFileFailure(call, -Faults.error, failure);
}

void InstallSaveFaults(const std::string& step, int error) {
  Faults = SaveFaultsRecord{};
  Faults.real = CurrentDosFileSystem();
  Faults.step = step;
  Faults.error = error;
  DosFileSystem fs = Faults.real;
  fs.open = [](void* ctx, const char* path, DosOpenMode mode, DosFailureRecord* failure) -> int {
    const std::string name = BaseName(path);
    if (name == "graffo.lck" && Faults.step == "lock file") return Fail(PosixFileCall::kOpen, failure);
    if (name == "graffo.tmp" && mode == DosOpenMode::kWrite && Faults.step == "create")
      return Fail(PosixFileCall::kOpen, failure);
    if ((name == "graffo.tmp" || name == "graffo.dat") && mode == DosOpenMode::kWrite && !Faults.locked)
      WroteWithoutTheLock();
    const int h = Faults.real.open(ctx, path, mode, failure);
    if (name == "graffo.tmp" && h > 0) Faults.tempHandle = h;
    return h;
  };
  fs.write = [](void* ctx, int handle, const void* buffer, uint32_t count,
                DosFailureRecord* failure) -> int32_t {
    if (!Faults.locked) WroteWithoutTheLock();
    if (Faults.step == "write") return Fail(PosixFileCall::kWrite, failure);
    return Faults.real.write(ctx, handle, buffer, count, failure);
  };
  fs.truncate = [](void* ctx, int handle, uint64_t length, DosFailureRecord* failure) -> int {
    if (!Faults.locked) WroteWithoutTheLock();
    return Faults.real.truncate(ctx, handle, length, failure);
  };
  fs.sync = [](void* ctx, int handle, DosFailureRecord* failure) -> int {
    if (Faults.step == "commit") return Fail(PosixFileCall::kSync, failure);
    return Faults.real.sync(ctx, handle, failure);
  };
  fs.close = [](void* ctx, int handle, DosFailureRecord* failure) -> int {
    if (handle == Faults.lockHandle) Faults.locked = false;
    const int r = Faults.real.close(ctx, handle, failure);
    if (handle == Faults.tempHandle) {
      Faults.tempHandle = 0;
      if (Faults.step == "close") return Fail(PosixFileCall::kClose, failure);
    }
    return r;
  };
  fs.rename = [](void* ctx, const char* from, const char* to, DosFailureRecord* failure) -> int {
    if (Faults.step == "rename") return Fail(PosixFileCall::kRename, failure);
    return Faults.real.rename(ctx, from, to, failure);
  };
  fs.lockWait = [](void* ctx, int handle, uint64_t offset, uint64_t length, uint32_t timeoutMs,
                   DosFailureRecord* failure) -> int {
    // Another node held it past the deadline.
    if (Faults.step == "lock wait") return PosixFileFailure(PosixFileCall::kLock, EAGAIN, failure);
    const int r = Faults.real.lockWait(ctx, handle, offset, length, timeoutMs, failure);
    if (r == 0) {
      Faults.locked = true;
      Faults.lockHandle = handle;
    }
    return r;
  };
  fs.lock = [](void* ctx, int handle, uint64_t offset, uint64_t length, DosFailureRecord* failure) -> int {
    const int r = Faults.real.lock(ctx, handle, offset, length, failure);
    if (r == 0) {
      Faults.locked = true;
      Faults.lockHandle = handle;
    }
    return r;
  };
  fs.unlock = [](void* ctx, int handle, uint64_t offset, uint64_t length, DosFailureRecord* failure) -> int {
    if (handle == Faults.lockHandle) Faults.locked = false;
    return Faults.real.unlock(ctx, handle, offset, length, failure);
  };
  SetDosFileSystem(fs);
}

// What the caller's line received, judged in the stopping program: the failure line after the dots
// and never "done!".
FakeLine* CallerLine = nullptr;
void TellWhatTheCallerGot(int) {
  const std::string& got = CallerLine->written;
  const bool told =
      got.find("Processing..........failed! Your tag could not be stored.") != std::string::npos;
  std::fprintf(stderr, "caller %s\n", told && got.find("done!") == std::string::npos ? "told" : "NOT told");
}

std::string OldWall() {
  std::string wall;
  for (int n = 1; n <= 15; ++n) wall += "  @X04old tag " + std::to_string(n) + "\r\n";
  return wall + "15\r\n";
}

class WallSave : public DoorSessionTest {
 protected:
  void SetUp() override {
    DoorSessionTest::SetUp();
    CallerLine = &line_;
  }
};

// Each step of the save failing in turn: the caller is told, the program stops with the step's I/O
// error, the sysop reads the file and the system's reason, and the old wall is as it was.
TEST_F(WallSave, AFailedSaveTellsTheCallerStopsWithItsErrorAndKeepsTheOldWall) {
  struct Case {
    const char* step;
    int error;
    int exitCode;
    const char* report;  // on stderr (and the sysop's screen), after "Tag not stored: "
  } cases[] = {
      {"lock file", -EROFS, 5, "graffo\\.lck: cannot open the lock file: Read-only file system"},
      // A lock file that is there but not this user's to open: other doors lock it, so this one
      // may not lock the wall instead.
      {"lock file", -EACCES, 5, "graffo\\.lck: cannot open the lock file: Permission denied"},
      {"lock wait", -EAGAIN, 33, "graffo\\.lck: another save held the wall's lock for 10 seconds"},
      {"create", -EROFS, 5, "graffo\\.tmp: cannot create the next wall: Read-only file system"},
      // The DOS layer holds the written bytes until the commit, so a full disk shows there.
      {"write", -ENOSPC, 101, "graffo\\.tmp: cannot put the next wall on the disk: No space left on device"},
      {"commit", -EIO, 101, "graffo\\.tmp: cannot put the next wall on the disk: Input/output error"},
      {"close", -EIO, 101, "graffo\\.tmp: cannot close the next wall: Input/output error"},
      {"rename", -EACCES, 5, "graffo\\.tmp: cannot replace graffo\\.dat: Permission denied"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir().File("graffo.dat"), OldWall());
    WriteFileBytes(dir().File("graffo.lck"), "");
    LoadWall();
    line_.Type("My tag\r\r47");
    const std::string expected = std::string("Tag not stored: ") + c.report + "\n(.|\n)*Runtime error " +
                                 std::to_string(c.exitCode) + "(.|\n)*caller told";
    EXPECT_EXIT((InstallSaveFaults(c.step, c.error), AddExitHook(TellWhatTheCallerGot), TagEntry()),
                ::testing::ExitedWithCode(c.exitCode), expected)
        << c.step;
    EXPECT_EQ(ReadFileBytes(dir().File("graffo.dat")), OldWall()) << c.step;
    EXPECT_FALSE(HostFileExists(dir().File("graffo.tmp"))) << c.step;
    InstallPosixFileSystem();
    line_.TakeWritten();
  }
}

TEST_F(WallSave, AStoredTagEndsTheDotsWithDoneAndIsNeverWrittenWithoutTheLock) {
  WriteFileBytes(dir().File("graffo.dat"), OldWall());
  LoadWall();
  InstallSaveFaults("", 0);
  line_.Type("My tag\r\r47");
  TagEntry();
  EXPECT_NE(line_.TakeWritten().find("Processing..........done!"), std::string::npos);
  EXPECT_EQ(tagCount, 16);
  EXPECT_NE(ReadFileBytes(dir().File("graffo.dat")).find("My tag"), std::string::npos);
  EXPECT_FALSE(Faults.locked);
}

// A folder that takes no new file, while graffo.dat itself is writable: the wall is rewritten in
// place under the same lock, and stderr says so once. Without graffo.lck the lock is on the wall.
TEST_F(WallSave, AFolderThatTakesNoNewFileGetsTheWallRewrittenInPlace) {
  struct Case {
    const char* denied;  // what the folder refuses to create
    const char* note;
  } cases[] = {
      {"create", "graffo.tmp: cannot be created: Permission denied; rewriting graffo.dat in place\n"},
      {"lock file", "graffo.lck cannot be created here; rewriting graffo.dat in place\n"},
  };
  for (const Case& c : cases) {
    std::remove(dir().File("graffo.lck").c_str());  // a folder that takes no new file has none
    // Longer than the wall the save writes, so a rewrite that does not cut the file leaves a tail.
    std::string wall = OldWall();
    for (int n = 0; n < 10; ++n) wall += "trailing words the door never wrote\r\n";
    WriteFileBytes(dir().File("graffo.dat"), wall);
    LoadWall();
    InstallSaveFaults(c.denied, -EACCES);
    line_.Type("In place\r\r47");
    ::testing::internal::CaptureStderr();
    TagEntry();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.note) << c.denied;
    EXPECT_NE(line_.TakeWritten().find("Processing..........done!"), std::string::npos) << c.denied;
    std::string expected;
    for (int n = 2; n <= 15; ++n) expected += "  @X04old tag " + std::to_string(n) + "\r\n";
    expected +=
        "  @X01In place" + std::string(50, ' ') + " @X07Sysop Sam" + std::string(7, ' ') + "\r\n16\r\n";
    EXPECT_EQ(ReadFileBytes(dir().File("graffo.dat")), expected) << c.denied;
    EXPECT_FALSE(HostFileExists(dir().File("graffo.tmp"))) << c.denied;
    InstallPosixFileSystem();
  }
}

// A graffo.tmp left by a door of another group member that was killed mid-save is this user's to
// remove but not to open: under the lock it is a leftover, removed, and the save goes by rename.
TEST_F(WallSave, ATemporaryFileLeftByAStoppedSaveIsRemovedFirst) {
  WriteFileBytes(dir().File("graffo.dat"), OldWall());
  WriteFileBytes(dir().File("graffo.tmp"), "half a wall");
  LoadWall();
  InstallSaveFaults("", 0);
  DosFileSystem fs = CurrentDosFileSystem();
  fs.open = [](void* ctx, const char* path, DosOpenMode mode, DosFailureRecord* failure) -> int {
    if (BaseName(path) == "graffo.tmp" && HostFileExists(path))
      return PosixFileFailure(PosixFileCall::kOpen, EACCES, failure);
    return Faults.real.open(ctx, path, mode, failure);
  };
  SetDosFileSystem(fs);
  line_.Type("My tag\r\r47");
  ::testing::internal::CaptureStderr();
  TagEntry();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // no rewrite in place
  EXPECT_NE(line_.TakeWritten().find("Processing..........done!"), std::string::npos);
  EXPECT_NE(ReadFileBytes(dir().File("graffo.dat")).find("My tag"), std::string::npos);
  EXPECT_FALSE(HostFileExists(dir().File("graffo.tmp")));
}

TEST_F(WallSave, AFailedInPlaceRewriteStopsWithItsError) {
  WriteFileBytes(dir().File("graffo.dat"), OldWall());
  LoadWall();
  line_.Type("My tag\r\r47");
  // The folder refuses graffo.tmp, so the save falls back to the in-place rewrite; its write fails.
  EXPECT_EXIT(
      {
        InstallSaveFaults("create", -EACCES);
        Faults.step = "create";
        DosFileSystem fs = CurrentDosFileSystem();
        fs.write = [](void*, int, const void*, uint32_t, DosFailureRecord* failure) -> int32_t {
          return PosixFileFailure(PosixFileCall::kWrite, ENOSPC, failure);
        };
        SetDosFileSystem(fs);
        AddExitHook(TellWhatTheCallerGot);
        TagEntry();
      },
      ::testing::ExitedWithCode(101),
      "Tag not stored: graffo\\.dat: cannot rewrite the wall: No space left on device(.|\n)*caller told");
  EXPECT_EQ(ReadFileBytes(dir().File("graffo.dat")), OldWall());
}

// A wall that is there but cannot be read is no missing wall: the door stops with the error and the
// file keeps every byte (a missing one is created empty, as before).
TEST_F(WallSave, AWallThatCannotBeOpenedStopsTheDoorAndIsLeftAsItIs) {
  WriteFileBytes(dir().File("graffo.dat"), OldWall());
  DosFileSystem fs = CurrentDosFileSystem();
  fs.open = [](void* ctx, const char* path, DosOpenMode mode, DosFailureRecord* failure) -> int {
    if (BaseName(path) == "graffo.dat" && mode == DosOpenMode::kRead)
      return PosixFileFailure(PosixFileCall::kOpen, EACCES, failure);
    return Faults.real.open(ctx, path, mode, failure);
  };
  Faults.real = CurrentDosFileSystem();
  EXPECT_EXIT((SetDosFileSystem(fs), LoadWall()), ::testing::ExitedWithCode(5),
              "graffo\\.dat: cannot read the wall: Permission denied\n(.|\n)*Runtime error 5");
  EXPECT_EQ(ReadFileBytes(dir().File("graffo.dat")), OldWall());
}

// A missing wall that cannot be made stops the door at start-up with the reason, before the caller
// could type a tag that can never be stored.
TEST_F(WallSave, AMissingWallThatCannotBeCreatedStopsTheDoorAtStart) {
  DosFileSystem fs = CurrentDosFileSystem();
  fs.open = [](void* ctx, const char* path, DosOpenMode mode, DosFailureRecord* failure) -> int {
    if (BaseName(path) == "graffo.dat" && mode != DosOpenMode::kRead)
      return PosixFileFailure(PosixFileCall::kOpen, EROFS, failure);
    return Faults.real.open(ctx, path, mode, failure);
  };
  Faults.real = CurrentDosFileSystem();
  EXPECT_EXIT((SetDosFileSystem(fs), LoadWall()), ::testing::ExitedWithCode(5),
              "graffo\\.dat: cannot create the wall: Read-only file system\n(.|\n)*Runtime error 5");
  EXPECT_FALSE(HostFileExists(dir().File("graffo.dat")));
}

// A FIFO or a device in the wall's place is refused at once, named: opening a FIFO would wait for a
// writer for ever, and a device such as /dev/zero reads without end.
TEST_F(WallSave, AWallThatIsNoOrdinaryFileIsRefusedAtOnce) {
  for (const char* kind : {"fifo", "device"}) {
    std::remove(dir().File("graffo.dat").c_str());
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(mkfifo(dir().File("graffo.dat").c_str(), 0644), 0);
    } else {
      ASSERT_EQ(symlink("/dev/zero", dir().File("graffo.dat").c_str()), 0);
    }
    EXPECT_EXIT(LoadWall(), ::testing::ExitedWithCode(5),
                "graffo\\.dat: cannot read the wall: not a regular file\n(.|\n)*Runtime error 5")
        << kind;
  }
}

// The sysop learns which file and which line to mend; the wall is not touched.
TEST_F(WallSave, ACountThatIsNoNumberNamesTheFileAndTheLine) {
  struct Case {
    std::string tail;  // what follows the fifteen wall lines
    const char* report;
  } cases[] = {
      {"12x\r\n", "graffo\\.dat line 16: the count \"12x\" is not a number"},
      {"\r\n  \r\nabc def\r\n", "graffo\\.dat line 18: the count \"abc\" is not a number"},
  };
  for (const Case& c : cases) {
    const std::string wall = OldWall().substr(0, OldWall().size() - 4) + c.tail;
    WriteFileBytes(dir().File("graffo.dat"), wall);
    EXPECT_EXIT(LoadWall(), ::testing::ExitedWithCode(106),
                std::string(c.report) + "\n(.|\n)*Runtime error 106")
        << c.tail;
    EXPECT_EQ(ReadFileBytes(dir().File("graffo.dat")), wall);
  }
}

// graffo.log is text for today's tools: UTF-8 (the code page's letters as their characters), tab
// separated, LF ended.
TEST_F(WallSave, EachStoredTagIsLoggedWithWhoWroteIt) {
  LoadWall();
  line_.Type("First\rAce\r47");
  TagEntry();
  SessionRecord.userName = "Tab\tby J\x81rgen";
  line_.Type("Second\r\r11");
  TagEntry();
  EXPECT_EQ(ReadFileBytes(dir().File("graffo.log")),
            "2024-05-17 10:00:00\t7\tSysop Sam\tAce\tFirst\n"
            "2024-05-17 10:00:00\t7\tTabby J\xC3\xBCrgen\tTabby J\xC3\xBCrgen\tSecond\n");
}

// A full disk that still takes graffo.tmp but not the log line: the tag is stored, the caller hears
// "done!" and the sysop is told the line is missing.
TEST_F(WallSave, ALogLineThatCannotBeWrittenIsToldAndCostsNoTag) {
  WriteFileBytes(dir().File("graffo.dat"), OldWall());
  LoadWall();
  InstallSaveFaults("", 0);
  DosFileSystem fs = CurrentDosFileSystem();
  fs.open = [](void* ctx, const char* path, DosOpenMode mode, DosFailureRecord* failure) -> int {
    if (BaseName(path) == "graffo.log") return PosixFileFailure(PosixFileCall::kOpen, ENOSPC, failure);
    return Faults.real.open(ctx, path, mode, failure);
  };
  SetDosFileSystem(fs);
  line_.Type("My tag\r\r47");
  ::testing::internal::CaptureStderr();
  TagEntry();
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      "graffo.log: the tag is stored, but its log line could not be written: No space left on device\n");
  EXPECT_NE(line_.TakeWritten().find("Processing..........done!"), std::string::npos);
  EXPECT_NE(ReadFileBytes(dir().File("graffo.dat")).find("My tag"), std::string::npos);
}

// A log line that cannot be written, in a save that then fails too: the sysop is not told the tag is
// stored.
TEST_F(WallSave, ALogLineThatCannotBeWrittenInAFailedSaveClaimsNoStoredTag) {
  WriteFileBytes(dir().File("graffo.dat"), OldWall());
  LoadWall();
  line_.Type("My tag\r\r47");
  EXPECT_EXIT(
      {
        InstallSaveFaults("rename", -EACCES);
        DosFileSystem fs = CurrentDosFileSystem();
        fs.open = [](void* ctx, const char* path, DosOpenMode mode, DosFailureRecord* failure) -> int {
          if (BaseName(path) == "graffo.log") return PosixFileFailure(PosixFileCall::kOpen, ENOSPC, failure);
          return Faults.real.open(ctx, path, mode, failure);
        };
        SetDosFileSystem(fs);
        TagEntry();
      },
      ::testing::ExitedWithCode(5),
      "^graffo\\.log: the tag's log line could not be written: No space left on device\n"
      "Tag not stored: graffo\\.tmp: cannot replace graffo\\.dat: Permission denied\n");
  EXPECT_EQ(ReadFileBytes(dir().File("graffo.dat")), OldWall());
}

// The log line is on the disk (committed) before the new wall takes the old one's place, so a stop or
// a power cut between the two can leave a line too many but never a stored tag without its line.
TEST_F(WallSave, TheLogLineIsWrittenBeforeTheNewWallIsPutInPlace) {
  for (const char* denied : {"", "create"}) {  // by rename, and rewritten in place
    WriteFileBytes(dir().File("graffo.dat"), OldWall());
    std::remove(dir().File("graffo.log").c_str());
    LoadWall();
    InstallSaveFaults(denied, -EACCES);
    static bool logged, committed, logSynced;
    static int logHandle;
    logged = committed = logSynced = false;
    logHandle = 0;
    DosFileSystem fs = CurrentDosFileSystem();
    fs.open = [](void* ctx, const char* path, DosOpenMode mode, DosFailureRecord* failure) -> int {
      const int h = Faults.real.open(ctx, path, mode, failure);
      if (BaseName(path) == "graffo.log") logHandle = h;
      return h;
    };
    fs.sync = [](void* ctx, int handle, DosFailureRecord* failure) -> int {
      if (handle == logHandle) logSynced = true;
      return Faults.real.sync(ctx, handle, failure);
    };
    fs.rename = [](void* ctx, const char* from, const char* to, DosFailureRecord* failure) -> int {
      logged = HostFileExists("graffo.log");
      committed = logSynced;
      return Faults.real.rename(ctx, from, to, failure);
    };
    fs.truncate = [](void* ctx, int handle, uint64_t length, DosFailureRecord* failure) -> int {
      logged = HostFileExists("graffo.log");
      committed = logSynced;
      return Faults.real.truncate(ctx, handle, length, failure);
    };
    SetDosFileSystem(fs);
    line_.Type("My tag\r\r47");
    ::testing::internal::CaptureStderr();
    TagEntry();
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(logged) << denied;
    EXPECT_TRUE(committed) << denied;
    EXPECT_NE(ReadFileBytes(dir().File("graffo.log")).find("My tag"), std::string::npos) << denied;
    InstallPosixFileSystem();
  }
}

// Two nodes that find no log at the same moment both make it: the line of the one that made it first
// is kept, not cut away by the other's creation.
TEST_F(WallSave, ALogMadeByAnotherNodeAtTheSameMomentKeepsItsLine) {
  LoadWall();
  InstallSaveFaults("", 0);
  static bool planted;
  planted = false;
  DosFileSystem fs = CurrentDosFileSystem();
  fs.open = [](void* ctx, const char* path, DosOpenMode mode, DosFailureRecord* failure) -> int {
    const int h = Faults.real.open(ctx, path, mode, failure);
    // An open that finds no log leaves a moment before it makes one: the other node's line lands.
    if (BaseName(path) == "graffo.log" && h == -kDosFileNotFound) {
      WriteFileBytes(path, "other node\n");
      planted = true;
    }
    return h;
  };
  SetDosFileSystem(fs);
  line_.Type("First\rAce\r47");
  TagEntry();
  EXPECT_EQ(ReadFileBytes(dir().File("graffo.log")),
            std::string(planted ? "other node\n" : "") + "2024-05-17 10:00:00\t7\tSysop Sam\tAce\tFirst\n");
}

// The log and the removed tags name callers: only the door's user and group may read them.
TEST_F(WallSave, TheLogIsCreatedForTheDoorsUserAndGroupOnly) {
  const mode_t old = umask(022);
  LoadWall();
  line_.Type("First\rAce\r47");
  TagEntry();
  AppendWallText("graffo.removed", "2024-05-17 10:00:00\t1\tgone");
  umask(old);
  for (const char* name : {"graffo.log", "graffo.removed"}) {
    struct stat st {};
    ASSERT_EQ(stat(dir().File(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
  }
}

// Another local user who can open the lock file holds a read lock on it for as long as they like.
// The door takes the lock on a file of its own user and group instead, and saves at once.
TEST_F(WallSave, AnotherUsersReadLockDelaysNoSave) {
  if (!OtherUserAvailable()) GTEST_SKIP() << kNoOtherUser;
  ShareFolder(dir().path());
  WriteFileBytes(dir().File("graffo.dat"), OldWall());
  WriteFileBytes(dir().File("graffo.lck"), "");
  chmod(dir().File("graffo.lck").c_str(), 0644);  // as earlier versions made it
  LoadWall();
  OtherUserProcess stranger;
  ASSERT_TRUE(stranger.Start(HoldReadLock, dir().File("graffo.lck"))) << stranger.exitCode();
  // The wait would run out after ten seconds; a save blocked by the stranger fails at that point.
  InstallSaveFaults("", 0);
  DosFileSystem fs = CurrentDosFileSystem();
  fs.lockWait = [](void* ctx, int handle, uint64_t offset, uint64_t length, uint32_t,
                   DosFailureRecord* failure) -> int {
    const int r = Faults.real.lockWait(ctx, handle, offset, length, 0, failure);
    if (r == 0) {
      Faults.locked = true;
      Faults.lockHandle = handle;
    }
    return r;
  };
  SetDosFileSystem(fs);
  line_.Type("My tag\r\r47");
  TagEntry();
  EXPECT_NE(line_.TakeWritten().find("Processing..........done!"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(dir().File("graffo.lck").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u);
  // Nothing is left of the replacement but the one lock file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir().path()), {}), 3);  // .dat .lck .log
}

// Opens arg as the wall's lock file, as a door of this user does, then stays until killed.
int OpenTheLockFile(const std::string& path, int readyFd) {
  InstallPosixFileSystem();
  DosFile f;
  if (DosOpen(f, path.c_str(), DosOpenMode::kLockFile) != kDosOk) return 1;
  if (write(readyFd, "o", 1) != 1) return 3;
  for (;;) pause();
}

// A door that cannot replace a lock file others may open (its folder takes no new file) keeps no
// read lock on it: two such doors would each block the other's lock until both saves failed.
TEST_F(WallSave, ALockFileThatCannotBeReplacedKeepsNoReadLock) {
  if (!OtherUserAvailable()) GTEST_SKIP() << kNoOtherUser;
  ShareFolder(dir().path());
  WriteFileBytes(dir().File("graffo.lck"), "");
  chmod(dir().File("graffo.lck").c_str(), 0666);
  OtherUserProcess door;
  ASSERT_TRUE(door.Start(OpenTheLockFile, dir().File("graffo.lck"))) << door.exitCode();
  const int fd = open(dir().File("graffo.lck").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_OFD_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_type, F_UNLCK);
  close(fd);
}

// Where the folder takes no lock file, the lock is on the wall: the wall is kept for the door's user
// and group, so no later stranger can open it to hold a lock.
TEST_F(WallSave, TheWallHoldingTheLockInPlaceIsKeptFromOtherUsers) {
  if (!OtherUserAvailable()) GTEST_SKIP() << kNoOtherUser;
  ShareFolder(dir().path());
  WriteFileBytes(dir().File("graffo.dat"), OldWall());
  chmod(dir().File("graffo.dat").c_str(), 0644);
  LoadWall();
  InstallSaveFaults("lock file", -EACCES);
  line_.Type("In place\r\r47");
  ::testing::internal::CaptureStderr();
  TagEntry();
  ::testing::internal::GetCapturedStderr();
  EXPECT_NE(line_.TakeWritten().find("Processing..........done!"), std::string::npos);
  OtherUserProcess stranger;
  EXPECT_FALSE(stranger.Start(HoldReadLock, dir().File("graffo.dat")));
  EXPECT_EQ(stranger.exitCode(), 1);  // it could not open the wall
}

}  // namespace
