// DOS file services over the real file system and over a wrapped table that fails on cue:
// open, read, write, seek, lock, close, rename and delete, and the DOS results of each failure.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/posix_files.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_system.h"
#include "tests/support/support.h"

namespace {

using DosFiles = TempDirTest;

// Reads from the file's current position, not from its start, until DosGetByte goes negative. A
// failed read also gives -1, so the returned string alone does not tell an error from the end of
// the file.
std::string ReadAll(DosFile& f) {
  std::string s;
  for (int c = DosGetByte(f); c >= 0; c = DosGetByte(f)) s += static_cast<char>(c);
  return s;
}

// Each row is a path, a mode and the DOS result. The first opens HERE.TXT as here.txt, so names
// match whatever their case. Append and read-write do not create a missing file, and a missing
// directory gives path not found even when the mode would create the file.
TEST_F(DosFiles, OpenResults) {
  WriteFileBytes(dir().File("HERE.TXT"), "abc");
  struct Case {
    std::string path;
    DosOpenMode mode;
    uint16_t result;
  } cases[] = {
      {dir().File("here.txt"), DosOpenMode::kRead, kDosOk},
      {dir().File("MISSING.TXT"), DosOpenMode::kRead, kDosFileNotFound},
      {dir().File("MISSING.TXT"), DosOpenMode::kAppend, kDosFileNotFound},
      {dir().File("MISSING.TXT"), DosOpenMode::kReadWrite, kDosFileNotFound},
      {dir().File("NODIR/X.TXT"), DosOpenMode::kRead, kDosPathNotFound},
      {dir().File("NODIR/X.TXT"), DosOpenMode::kWrite, kDosPathNotFound},
      {dir().File("HERE.TXT/X"), DosOpenMode::kRead, kDosPathNotFound},  // a file used as a directory
      {dir().path(), DosOpenMode::kRead, kDosAccessDenied},              // a directory
      {"", DosOpenMode::kRead, kDosFileNotFound},
  };
  for (const Case& c : cases) {
    // A fresh variable for each row, so the open state checked below can come only from this row's
    // DosOpen.
    DosFile f;
    EXPECT_EQ(DosOpen(f, c.path, c.mode), c.result) << c.path;
    EXPECT_EQ(DosIsOpen(f), c.result == kDosOk) << c.path;
    if (DosIsOpen(f)) DosClose(f);
  }
}

TEST_F(DosFiles, WriteAppendAndReadBack) {
  const std::string path = dir().File("LOG1.TXT");
  DosFile f;
  ASSERT_EQ(DosOpen(f, path, DosOpenMode::kWrite), kDosOk);
  EXPECT_EQ(DosWrite(f, "one\r\n", 5), kDosOk);
  EXPECT_EQ(DosClose(f), kDosOk);
  ASSERT_EQ(DosOpen(f, path, DosOpenMode::kAppend), kDosOk);
  EXPECT_EQ(DosWrite(f, "two\r\n", 5), kDosOk);
  EXPECT_EQ(DosClose(f), kDosOk);
  EXPECT_EQ(ReadFileBytes(path), "one\r\ntwo\r\n");

  // Opened under another spelling of LOG1.TXT. The ten bytes are then taken by peek, single byte,
  // block and loop in turn, which shows that these calls share one position.
  ASSERT_EQ(DosOpen(f, dir().File("log1.TXT"), DosOpenMode::kRead), kDosOk);
  EXPECT_EQ(DosPeekByte(f), 'o');
  EXPECT_EQ(DosGetByte(f), 'o');
  char part[3];
  uint32_t got = 0;
  EXPECT_EQ(DosRead(f, part, 3, &got), kDosOk);
  EXPECT_EQ(std::string(part, got), "ne\r");
  // The peek moved nothing, the single read took 'o' and the block took "ne\r", so the position is
  // 4 and the rest starts at the first line's LF.
  EXPECT_EQ(ReadAll(f), "\ntwo\r\n");
  EXPECT_TRUE(DosEof(f));
  EXPECT_EQ(DosGetByte(f), -1);
  EXPECT_EQ(DosRead(f, part, 3, &got), kDosOk);  // at the end: no error, nothing read
  EXPECT_EQ(got, 0u);
  // "one\r\n" is five bytes, so offset 5 is the first byte of the second line. The seek also has
  // to end the end-of-file state that the reads above reached.
  EXPECT_EQ(DosSeek(f, 5), kDosOk);
  EXPECT_FALSE(DosEof(f));
  EXPECT_EQ(ReadAll(f), "two\r\n");
  EXPECT_EQ(DosClose(f), kDosOk);
}

// The file is one byte shorter than the record: asking for 10000 bytes gives error 100, asking for
// 9999 succeeds. The seek between the two is needed because the short attempt has already moved
// through the file.
TEST_F(DosFiles, ReadExactStopsShortRecordsWith100) {
  WriteFileBytes(dir().File("CONFIG.7"), std::string(9999, 'c'));
  DosFile f;
  ASSERT_EQ(DosOpen(f, dir().File("CONFIG.7"), DosOpenMode::kRead), kDosOk);
  static char record[10000];
  EXPECT_EQ(DosReadExact(f, record, sizeof record), kDosReadPastEnd);
  ASSERT_EQ(DosSeek(f, 0), kDosOk);
  EXPECT_EQ(DosReadExact(f, record, 9999), kDosOk);  // bigger than the buffer, exactly the file
  EXPECT_EQ(record[9998], 'c');
  DosClose(f);
}

TEST_F(DosFiles, WrongModeAndClosedFileResults) {
  WriteFileBytes(dir().File("R.TXT"), "r");
  DosFile f;
  char b[4];
  // Starts at a value no read here could give, so the zero checked below proves that a refused
  // DosRead still sets the count.
  uint32_t got = 99;
  EXPECT_EQ(DosClose(f), kDosFileNotOpen);
  EXPECT_EQ(DosRead(f, b, 1, &got), kDosFileNotOpen);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(DosWrite(f, "x", 1), kDosFileNotOpen);
  EXPECT_EQ(DosSeek(f, 0), kDosFileNotOpen);
  EXPECT_EQ(DosLock(f, 0, 1), kDosFileNotOpen);
  EXPECT_EQ(DosGetByte(f), -1);
  ASSERT_EQ(DosOpen(f, dir().File("R.TXT"), DosOpenMode::kRead), kDosOk);
  EXPECT_EQ(DosWrite(f, "x", 1), kDosNotOpenForOutput);
  DosClose(f);
  ASSERT_EQ(DosOpen(f, dir().File("W.TXT"), DosOpenMode::kWrite), kDosOk);
  EXPECT_EQ(DosRead(f, b, 1, &got), kDosNotOpenForInput);
  DosClose(f);
  EXPECT_EQ(DosClose(f), kDosFileNotOpen);  // twice

  // A zero-filled file variable is closed, not descriptor 0.
  DosFile zeroed;
  zeroed.handle = 0;
  EXPECT_FALSE(DosIsOpen(zeroed));
}

// Reading fills a buffer beyond what the program has taken, so the host's file position runs ahead
// of the program's. A write has to go to the program's position and drop or correct what was read
// ahead.
TEST_F(DosFiles, WriteAfterReadingGoesWhereTheProgramRead) {
  WriteFileBytes(dir().File("RW.DAT"), "0123456789");
  DosFile f;
  ASSERT_EQ(DosOpen(f, dir().File("RW.DAT"), DosOpenMode::kReadWrite), kDosOk);
  EXPECT_EQ(DosGetByte(f), '0');
  EXPECT_EQ(DosGetByte(f), '1');
  // Two bytes were read, so the program stands at offset 2: "ab" replaces '2' and '3', and the
  // next byte read is '4'.
  EXPECT_EQ(DosWrite(f, "ab", 2), kDosOk);  // the buffer read ahead to the end; the write must not
  EXPECT_EQ(DosGetByte(f), '4');
  DosClose(f);
  EXPECT_EQ(ReadFileBytes(dir().File("RW.DAT")), "01ab456789");
}

TEST_F(DosFiles, RenameReplacesAndDeleteResults) {
  WriteFileBytes(dir().File("GRAFFO.$$$"), "new");
  WriteFileBytes(dir().File("graffo.dat"), "old");
  EXPECT_EQ(DosRename(dir().File("graffo.$$$"), dir().File("GRAFFO.DAT")), kDosOk);
  EXPECT_EQ(ReadFileBytes(dir().File("graffo.dat")), "new");
  EXPECT_FALSE(HostFileExists(dir().File("GRAFFO.$$$")));
  EXPECT_EQ(DosRename(dir().File("NONE"), dir().File("X")), kDosFileNotFound);
  EXPECT_EQ(DosRename(dir().File("graffo.dat"), dir().File("NODIR/X")), kDosPathNotFound);

  EXPECT_EQ(DosDelete(dir().File("GRAFFO.DAT")), kDosOk);
  EXPECT_FALSE(HostFileExists(dir().File("graffo.dat")));
  EXPECT_EQ(DosDelete(dir().File("GRAFFO.DAT")), kDosFileNotFound);
  EXPECT_EQ(DosDelete(dir().File("NODIR/X")), kDosPathNotFound);
  EXPECT_EQ(DosDelete(dir().path()), kDosAccessDenied);
}

// Both opens belong to one process. Plain POSIX record locks are owned by the process and would
// let b through, so this test holds only if a lock belongs to the open file.
TEST_F(DosFiles, RegionLocksExcludeOtherOpensAndNeverWait) {
  WriteFileBytes(dir().File("NODE.7"), std::string(106, ' '));
  DosFile a, b;
  ASSERT_EQ(DosOpen(a, dir().File("NODE.7"), DosOpenMode::kReadWrite), kDosOk);
  ASSERT_EQ(DosOpen(b, dir().File("NODE.7"), DosOpenMode::kReadWrite), kDosOk);
  EXPECT_EQ(DosLock(a, 0, 106), kDosOk);
  // Region 100 to 109 overlaps the held region 0 to 105 in its last six bytes, and a partial
  // overlap is enough to be refused.
  EXPECT_EQ(DosLock(b, 100, 10), kDosLockViolation);
  EXPECT_EQ(DosLock(b, 106, 10), kDosOk);  // past the held region
  EXPECT_EQ(DosUnlock(a, 0, 106), kDosOk);
  EXPECT_EQ(DosLock(b, 0, 10), kDosOk);
  EXPECT_EQ(DosCommit(a), kDosOk);
  DosClose(a);
  DosClose(b);
}

// The wait sleeps until the holder lets go: here a child that holds the region until the parent
// has started waiting. A region that stays held ends the wait with 33 when its time is up.
TEST_F(DosFiles, LockWaitTakesTheRegionWhenTheHolderLetsGoAndGivesUpAtItsDeadline) {
  // The file stays empty: a lock names a range of offsets, and the bytes need not exist.
  WriteFileBytes(dir().File("graffo.lck"), "");
  DosFile a, b;
  ASSERT_EQ(DosOpen(a, dir().File("graffo.lck"), DosOpenMode::kReadWrite), kDosOk);
  ASSERT_EQ(DosOpen(b, dir().File("graffo.lck"), DosOpenMode::kReadWrite), kDosOk);
  ASSERT_EQ(DosLock(a, 0, 1), kDosOk);
  EXPECT_EQ(DosLockWait(b, 0, 1, 30), kDosLockViolation);
  EXPECT_EQ(DosLockWait(b, 1, 1, 30), kDosOk);  // another region is free at once
  // A wait of a second or more keeps its length too: not cut short, not stretched.
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(DosLockWait(b, 0, 1, 1000), kDosLockViolation);
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  EXPECT_GE(waited.count(), 1000);
  EXPECT_LT(waited.count(), 3000);
  // Gives up byte 0 before the fork, so that the child's own DosLock on it can succeed. File b
  // holds only byte 1 by now.
  DosClose(a);

  // The child writes to this pipe once it holds the lock, and the parent's read blocks until then.
  // Without it the parent could try the region before the child has taken it.
  int locked[2];
  ASSERT_EQ(pipe(locked), 0);
  const pid_t child = fork();
  // The child leaves through _exit, so it runs neither the test framework's reporting nor the
  // fixture's clean-up of the directory the parent still uses. Its status is 1 if it could not
  // lock, 2 if no waiter showed up in time, and 0 otherwise.
  if (child == 0) {
    DosFile c;
    if (DosOpen(c, dir().File("graffo.lck"), DosOpenMode::kReadWrite) != kDosOk || DosLock(c, 0, 1) != kDosOk)
      _exit(1);
    (void)!write(locked[1], "x", 1);
    // Ending lets the region go: only once the parent is queued for it.
    _exit(WaitForLockWaiter(dir().File("graffo.lck"), 20000) ? 0 : 2);
  }
  char byte = 0;
  ASSERT_EQ(read(locked[0], &byte, 1), 1);
  // The attempt without waiting proves that the child really holds the region; the waiting call
  // after it is what the child watches for before it ends.
  EXPECT_EQ(DosLock(b, 0, 1), kDosLockViolation);
  EXPECT_EQ(DosLockWait(b, 0, 1, 20000), kDosOk);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(locked[0]);
  close(locked[1]);
  DosClose(b);
}

TEST_F(DosFiles, TheLastFailureKeepsTheHostsReason) {
  DosFile f;
  EXPECT_EQ(DosOpen(f, dir().File("MISSING"), DosOpenMode::kRead), kDosFileNotFound);
  EXPECT_STREQ(f.failure.reason, std::strerror(ENOENT));
  EXPECT_FALSE(DosAccessWasDenied(f.failure));
  // Copies the working table and replaces open alone, so the denial goes through the same
  // PosixFileFailure conversion as a real one, without depending on the rights of the user who
  // runs the test.
  DosFileSystem denied = CurrentDosFileSystem();
  denied.open = [](void*, const char*, DosOpenMode, DosFailureRecord* failure) {
    return PosixFileFailure(PosixFileCall::kOpen, EACCES, failure);
  };
  SetDosFileSystem(denied);
  EXPECT_EQ(DosOpen(f, dir().File("graffo.tmp"), DosOpenMode::kWrite), kDosAccessDenied);
  EXPECT_STREQ(f.failure.reason, std::strerror(EACCES));
  EXPECT_TRUE(DosAccessWasDenied(f.failure));
}

// DosWrite leaves three bytes in the buffer and the program at offset 3. Truncating has to send
// those bytes out and then cut at that offset, so the 11-byte file ends as "new".
TEST_F(DosFiles, TruncateEndsTheFileWhereItStands) {
  WriteFileBytes(dir().File("graffo.dat"), "old old old");
  DosFile f;
  ASSERT_EQ(DosOpen(f, dir().File("graffo.dat"), DosOpenMode::kReadWrite), kDosOk);
  EXPECT_EQ(DosWrite(f, "new", 3), kDosOk);
  EXPECT_EQ(DosTruncate(f), kDosOk);
  DosClose(f);
  EXPECT_EQ(ReadFileBytes(dir().File("graffo.dat")), "new");
  EXPECT_EQ(DosTruncate(f), kDosFileNotOpen);
}

// The POSIX table with reads and writes that fail on cue.
struct Faults {
  // The table that was current before the test: the replaced read and write forward to it, and
  // TearDown puts it back.
  DosFileSystem real;
  int readsLeft = -1;         // successful reads before the failing one; -1 never fails
  int readError = 0;          // -errno the failing read returns
  int writesLeft = -1;        // successful writes before the failing one
  int writeError = 0;         // -errno, or 0 for a write that takes nothing
  uint32_t shortWriteBy = 0;  // each successful write takes this many bytes fewer
  int writeCalls = 0;         // write calls that reached the table
};
// The table takes plain function pointers, so its lambdas cannot capture, and ctx belongs to the
// real table. They find the counters through this pointer, which is set only between SetUp and
// TearDown.
Faults* ActiveFaults = nullptr;

class DosFaults : public TempDirTest {
 protected:
  void SetUp() override {
    faults_.real = CurrentDosFileSystem();
    ActiveFaults = &faults_;
    DosFileSystem fs = faults_.real;
    fs.read = [](void* ctx, int h, void* buf, uint32_t n, DosFailureRecord* failure) -> int32_t {
      Faults& f = *ActiveFaults;
      // A countdown: with readsLeft at 1 the first read passes and lowers it to 0, and the second
      // fails. The errors are stored negative, as -EIO, and PosixFileFailure takes the positive
      // number, hence the sign change.
      if (f.readsLeft == 0) return PosixFileFailure(PosixFileCall::kRead, -f.readError, failure);
      if (f.readsLeft > 0) --f.readsLeft;
      return f.real.read(ctx, h, buf, n, failure);
    };
    fs.write = [](void* ctx, int h, const void* buf, uint32_t n, DosFailureRecord* failure) -> int32_t {
      Faults& f = *ActiveFaults;
      // Counted before the fault check, so a write that fails is counted as well.
      ++f.writeCalls;
      if (f.writesLeft == 0)
        return f.writeError == 0 ? 0 : PosixFileFailure(PosixFileCall::kWrite, -f.writeError, failure);
      if (f.writesLeft > 0) --f.writesLeft;
      // Only a write longer than the shortfall is cut. With shortWriteBy at 3, ten bytes go out as
      // 7 and then 3, the last part whole; cutting that too would make a write of nothing, which
      // counts as a failure.
      return f.real.write(ctx, h, buf, n > f.shortWriteBy ? n - f.shortWriteBy : n, failure);
    };
    SetDosFileSystem(fs);
  }
  void TearDown() override {
    SetDosFileSystem(faults_.real);
    ActiveFaults = nullptr;
  }
  Faults faults_;
};

// Crosses each host fault with each call that can empty the buffer. The expected result depends on
// the fault alone, so every way out must report it alike.
TEST_F(DosFaults, FailedWritesAreReportedWhereTheBytesLeave) {
  struct Fault {
    const char* what;
    int writesLeft;
    int error;
    uint32_t shortBy;
    uint16_t result;
  } faults[] = {
      {"disk full", 0, -ENOSPC, 0, kDosDiskWriteError},
      {"i/o error", 0, -EIO, 0, kDosDiskWriteError},
      {"short write, then full", 1, -ENOSPC, 3, kDosDiskWriteError},
      {"write takes nothing", 0, 0, 0, kDosDiskWriteError},
      {"handle gone", 0, -EBADF, 0, kDosFileNotOpen},
  };
  // Where the buffered bytes go to the host: each is the call that reports the failure.
  enum class Leave { kClose, kCommit, kSeek, kTruncate, kFullBuffer, kDiskResetThenNextWrite };
  const Leave ways[] = {Leave::kClose,    Leave::kCommit,     Leave::kSeek,
                        Leave::kTruncate, Leave::kFullBuffer, Leave::kDiskResetThenNextWrite};
  for (const Fault& c : faults) {
    for (Leave way : ways) {
      SCOPED_TRACE(std::string(c.what) + " / " + std::to_string(static_cast<int>(way)));
      faults_.writesLeft = -1;
      DosFile f;
      ASSERT_EQ(DosOpen(f, dir().File("GRAFFO.DAT"), DosOpenMode::kWrite), kDosOk);
      EXPECT_EQ(DosWrite(f, "0123456789", 10), kDosOk);  // held: nothing has failed yet
      // The fault is armed only after the ten bytes are in the buffer, so it meets the call chosen
      // by the switch and not the open or the first write.
      faults_.writesLeft = c.writesLeft;
      faults_.writeError = c.error;
      faults_.shortWriteBy = c.shortBy;
      switch (way) {
        case Leave::kClose:
          EXPECT_EQ(DosClose(f), c.result);
          EXPECT_FALSE(DosIsOpen(f));  // closed all the same
          break;
        case Leave::kCommit:
          EXPECT_EQ(DosCommit(f), c.result);
          break;
        case Leave::kSeek:
          EXPECT_EQ(DosSeek(f, 0), c.result);
          break;
        case Leave::kTruncate:
          EXPECT_EQ(DosTruncate(f), c.result);
          break;
        case Leave::kFullBuffer: {
          // 4095 bytes alone would fit the 4096-byte buffer, but with the ten already held they
          // make 4105, so this write has to empty the buffer first.
          static const std::string kBig(4095, 'b');
          EXPECT_EQ(DosWrite(f, kBig.data(), static_cast<uint32_t>(kBig.size())), c.result);
          break;
        }
        case Leave::kDiskResetThenNextWrite:
          // The reset's own failure is not seen here; it is kept with the file and returned by its
          // next write. The fault is still armed for the write after that, which succeeds because
          // its byte is only buffered and the kept error has been handed over.
          DosDiskReset();
          EXPECT_EQ(DosWrite(f, "x", 1), c.result);
          EXPECT_EQ(DosWrite(f, "y", 1), kDosOk);  // reported once
          break;
      }
      // Disarmed before the clean-up close, so that bytes still held can leave and the next round
      // starts without a fault.
      faults_.writesLeft = -1;
      faults_.shortWriteBy = 0;
      if (DosIsOpen(f)) DosClose(f);
    }
  }
  // A short write that the next call completes is no error.
  faults_.writesLeft = -1;
  // Ten bytes go out as 6 and then 4. The flush has to continue from where the short write
  // stopped, neither losing nor repeating bytes.
  faults_.shortWriteBy = 4;
  DosFile f;
  ASSERT_EQ(DosOpen(f, dir().File("GRAFFO.DAT"), DosOpenMode::kWrite), kDosOk);
  EXPECT_EQ(DosWrite(f, "0123456789", 10), kDosOk);
  EXPECT_EQ(DosClose(f), kDosOk);
  EXPECT_EQ(ReadFileBytes(dir().File("GRAFFO.DAT")), "0123456789");
}

// Small writes collect in the 4096-byte buffer: 32 pieces of 72 bytes are 2304 and leave in one
// call. In the 10000-byte case piece 41 is split, 96 bytes filling the buffer and 4 starting the
// next. The 9000-byte write goes out in a single call instead of in buffer-sized parts.
TEST_F(DosFaults, WritesReachTheHostInFewCalls) {
  struct Case {
    const char* what;
    int pieces;
    uint32_t pieceBytes;
    int hostWrites;
  } cases[] = {
      {"a wall: 16 lines and their line ends", 32, 72, 1},
      {"a 106-byte record", 1, 106, 1},
      {"10000 bytes in 100-byte writes", 100, 100, 3},  // 4096, 4096, 1808
      {"one write bigger than the buffer", 1, 9000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DosFile f;
    ASSERT_EQ(DosOpen(f, dir().File("OUT.DAT"), DosOpenMode::kWrite), kDosOk);
    faults_.writeCalls = 0;
    std::string expected;
    for (int i = 0; i < c.pieces; ++i) {
      const std::string piece(c.pieceBytes, static_cast<char>('a' + i % 26));
      ASSERT_EQ(DosWrite(f, piece.data(), c.pieceBytes), kDosOk);
      expected += piece;
    }
    // The commit sends what is left in the buffer, so the close after it has nothing to write and
    // adds no call to the count.
    EXPECT_EQ(DosCommit(f), kDosOk);
    EXPECT_EQ(DosClose(f), kDosOk);
    EXPECT_EQ(faults_.writeCalls, c.hostWrites);
    EXPECT_EQ(ReadFileBytes(dir().File("OUT.DAT")), expected);
  }
}

TEST_F(DosFiles, BufferedWritesKeepAppendsReadsAndOtherFilesRight) {
  const std::string path = dir().File("QUOCAP.7");
  WriteFileBytes(path, "old\r\n");
  DosFile capture, other;
  ASSERT_EQ(DosOpen(capture, path, DosOpenMode::kAppend), kDosOk);
  ASSERT_EQ(DosOpen(other, dir().File("NODE.7"), DosOpenMode::kWrite), kDosOk);
  // The writes to the two files alternate, so each must keep its own buffer: "one " and "two" have
  // to join although "node" came between them.
  EXPECT_EQ(DosWrite(capture, "one ", 4), kDosOk);
  EXPECT_EQ(DosWrite(other, "node", 4), kDosOk);
  EXPECT_EQ(DosWrite(capture, "two", 3), kDosOk);
  EXPECT_EQ(ReadFileBytes(path), "old\r\n");  // still held
  DosDiskReset();                             // what every wait does
  EXPECT_EQ(ReadFileBytes(path), "old\r\none two");
  EXPECT_EQ(ReadFileBytes(dir().File("NODE.7")), "node");
  EXPECT_EQ(DosWrite(capture, "!", 1), kDosOk);
  EXPECT_EQ(DosClose(capture), kDosOk);
  EXPECT_EQ(DosClose(other), kDosOk);
  EXPECT_EQ(ReadFileBytes(path), "old\r\none two!");

  // A file open for reading and writing reads what it has just written.
  DosFile rw;
  ASSERT_EQ(DosOpen(rw, path, DosOpenMode::kReadWrite), kDosOk);
  // Replaces the first three bytes while they are still held. The read after it must continue at
  // offset 3, the CR, and the seek back must then show the new 'O' rather than the old 'o'.
  EXPECT_EQ(DosWrite(rw, "OLD", 3), kDosOk);
  EXPECT_EQ(DosGetByte(rw), '\r');
  EXPECT_EQ(DosSeek(rw, 0), kDosOk);
  EXPECT_EQ(DosGetByte(rw), 'O');
  EXPECT_EQ(DosClose(rw), kDosOk);
  EXPECT_EQ(ReadFileBytes(path), "OLD\r\none two!");
}

// Each file keeps the reason of its own last failure: another file's failure, before or after,
// changes nothing in it, and a flush that failed between calls hands its reason to its file.
TEST_F(DosFaults, EachFileKeepsTheReasonOfItsOwnFailure) {
  DosFile missing, full, fine;
  EXPECT_EQ(DosOpen(missing, dir().File("MISSING"), DosOpenMode::kRead), kDosFileNotFound);
  ASSERT_EQ(DosOpen(full, dir().File("QUOCAP.7"), DosOpenMode::kWrite), kDosOk);
  ASSERT_EQ(DosOpen(fine, dir().File("NODE.7"), DosOpenMode::kWrite), kDosOk);
  EXPECT_EQ(DosWrite(full, "held", 4), kDosOk);
  faults_.writesLeft = 0;
  faults_.writeError = -ENOSPC;
  // Only full holds bytes at this moment, so it alone meets the fault. The table works again
  // before the next write, so the error that write returns can only be the one kept from this
  // reset.
  DosDiskReset();
  faults_.writesLeft = -1;
  EXPECT_EQ(DosWrite(full, "x", 1), kDosDiskWriteError);
  EXPECT_EQ(DosWrite(fine, "y", 1), kDosOk);
  EXPECT_EQ(DosClose(fine), kDosOk);
  EXPECT_STREQ(full.failure.reason, std::strerror(ENOSPC));
  // The record keeps a finer code than the call returned: the write answered with the general disk
  // write error, while the record says that the disk was full.
  EXPECT_EQ(full.failure.error, kDosDiskFull);
  EXPECT_STREQ(missing.failure.reason, std::strerror(ENOENT));
  EXPECT_STREQ(fine.failure.reason, "");
  EXPECT_FALSE(DosAccessWasDenied(full.failure));
  DosClose(full);
}

// The 8192-byte request takes two host reads of 4096. The first succeeds and the second fails, so
// the call returns an error and still counts the bytes that arrived.
TEST_F(DosFaults, FailedReadIsAReadErrorNotAnEnd) {
  WriteFileBytes(dir().File("STRS1.7"), std::string(10000, 's'));
  faults_.readsLeft = 1;
  faults_.readError = -EIO;
  DosFile f;
  ASSERT_EQ(DosOpen(f, dir().File("STRS1.7"), DosOpenMode::kRead), kDosOk);
  static char record[8192];
  uint32_t got = 0;
  EXPECT_EQ(DosRead(f, record, sizeof record, &got), kDosReadPastEnd);
  EXPECT_EQ(got, 4096u);  // what the first read brought
  DosClose(f);

  faults_.readsLeft = 0;
  ASSERT_EQ(DosOpen(f, dir().File("STRS1.7"), DosOpenMode::kRead), kDosOk);
  // DosGetByte answers -1 here just as at a real end of file; only readError, checked next, tells
  // the two apart.
  EXPECT_EQ(DosGetByte(f), -1);
  EXPECT_EQ(f.readError, kDosReadPastEnd);
  DosClose(f);
}

TEST(DosNoFileSystem, EveryOperationAnswersAccessDenied) {
  const DosFileSystem saved = CurrentDosFileSystem();
  // An empty table stands for a program with no file system attached. The results are collected
  // first and the saved table put back before anything is checked.
  SetDosFileSystem(DosFileSystem{});
  DosFile f;
  DosSearchRec rec;
  const uint16_t open = DosOpen(f, "CONFIG.7", DosOpenMode::kRead);
  const uint16_t rename = DosRename("A", "B");
  const uint16_t del = DosDelete("A");
  const uint16_t find = DosFindFirst("A", kAttrArchive, rec);
  // Path mapping works without a table: the drive letter goes, backslashes become slashes, and the
  // case of the names is kept.
  const std::string mapped = DosHostPath("C:\\QUORIN\\CONFIG.7");
  SetDosFileSystem(saved);
  EXPECT_EQ(open, kDosAccessDenied);
  EXPECT_EQ(rename, kDosAccessDenied);
  EXPECT_EQ(del, kDosAccessDenied);
  EXPECT_EQ(find, kDosAccessDenied);
  EXPECT_EQ(mapped, "/QUORIN/CONFIG.7");
}

}  // namespace
