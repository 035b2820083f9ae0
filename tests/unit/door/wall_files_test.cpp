// The door's files: colour scheme defaults and short files, the wall's line and count rules, and a
// save that keeps every tag when many nodes save at once and never leaves a torn wall.
#include "door/wall_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/wall_screens.h"
#include "host/posix_files.h"
#include "platform/dos/file_system.h"

namespace fs = std::filesystem;

namespace {

// The wall is filled from the bottom, so a file with one tag is EmptyLines(14), then the tag line,
// then the count line.
std::string EmptyLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}

// A save that must work; one that fails stops with its error, as the door does.
void Save(const Str& line) {
  Str failure;
  const uint16_t result = SaveWall(line, "", failure);
  if (result != kDosOk) {
    // The reason goes out first because RuntimeErrorStop ends the process with the result as its
    // exit code.
    DosReportLine(failure.View());
    RuntimeErrorStop(result);
  }
}

// The door opens its files by bare name, so each test gets its own current directory. The wall,
// the colours and the count are globals that outlive a test, so SetUp clears them too.
class DoorFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/graffo-door-XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::current_path(dir_);
    for (Str& s : schemeColor) s = Str();
    for (Str& s : wallLine) s = Str();
    tagCount = 0;
  }
  void TearDown() override {
    // Step out of the folder before deleting it; the next SetUp asks for the current path, which
    // fails once that directory is gone.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the door reads it. Binary mode keeps CRLF and Ctrl-Z as given.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened gives an empty string, the same as an empty file.
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path old_;
  std::string dir_;
};

TEST_F(DoorFiles, ColourSchemeDefaultsWhenMissingAndNotCreated) {
  LoadColourScheme();
  const char* expected[] = {"@X01", "@X07", "@X16", "@X07", "@X05", "@X03", "@X02", "@X06", "@X07", "@X05"};
  // The door's slots count from 1 and the array from 0, hence n - 1.
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(schemeColor[n], expected[n - 1]) << n;
  EXPECT_FALSE(fs::exists("GRAFFO.INI"));
}

TEST_F(DoorFiles, ColourSchemeTakesFourCharactersAndShortFilesGiveEmptyCodes) {
  Write("GRAFFO.INI", "@X1F frame colour\r\n@X2\r\n@X0E\r\n");
  LoadColourScheme();
  EXPECT_EQ(schemeColor[1], "@X1F");
  EXPECT_EQ(schemeColor[2], "@X2");
  EXPECT_EQ(schemeColor[3], "@X0E");
  for (int n = 4; n <= 10; ++n) EXPECT_TRUE(schemeColor[n].Empty()) << n;
}

TEST_F(DoorFiles, MissingWallIsCreatedEmpty) {
  LoadWall();
  EXPECT_TRUE(fs::exists("graffo.dat"));
  EXPECT_EQ(fs::file_size("graffo.dat"), 0u);
  EXPECT_EQ(tagCount, 0);
  for (int n = 1; n <= 15; ++n) EXPECT_TRUE(wallLine[n].Empty());
}

TEST_F(DoorFiles, WallLinesAreCutAt145AndTheCountFollowsLine15) {
  std::string file;
  for (int n = 1; n <= 15; ++n)
    file += (n == 3 ? std::string(200, 'x') : "line" + std::to_string(n)) + "\r\n";
  // The count is looked for past blank lines, and only its first word is read: the line of spaces
  // is skipped and " 42 trailing words" gives 42.
  file += "  \r\n 42 trailing words\r\n";
  Write("graffo.dat", file);
  LoadWall();
  EXPECT_EQ(wallLine[1], "line1");
  EXPECT_EQ(wallLine[3].Length(), 145);
  EXPECT_EQ(wallLine[15], "line15");
  EXPECT_EQ(tagCount, 42);
}

TEST_F(DoorFiles, CtrlZEndsTheWallFile) {
  // The hex escape ends at the o, which is no hex digit, so the file holds sec, Ctrl-Z, ond. What
  // follows the Ctrl-Z is dropped, the later line included.
  Write("graffo.dat", "first\r\nsec\x1aond\r\nthird\r\n");
  LoadWall();
  EXPECT_EQ(wallLine[1], "first");
  EXPECT_EQ(wallLine[2], "sec");
  for (int n = 3; n <= 15; ++n) EXPECT_TRUE(wallLine[n].Empty()) << n;
  EXPECT_EQ(tagCount, 0);
}

TEST_F(DoorFiles, ACountThatIsNoSixteenBitNumberStopsWithError106) {
  // A letter after digits, one more than the largest 16-bit value, and no digits at all.
  for (const char* count : {"12x", "32768", "abc"}) {
    Write("graffo.dat", EmptyLines(15) + count + "\r\n");
    EXPECT_EXIT(LoadWall(), ::testing::ExitedWithCode(106), "106") << count;
  }
}

// Every read of the file system fails as a disk would, opens and writes still work.
void FailReads() {
  DosFileSystem failing = CurrentDosFileSystem();
  failing.read = [](void*, int, void*, uint32_t, DosFailureRecord* failure) -> int32_t {
    return PosixFileFailure(PosixFileCall::kRead, EIO, failure);
  };
  SetDosFileSystem(failing);
}

TEST_F(DoorFiles, AFailedReadStopsWithItsErrorAndTheWallStaysWhole) {
  std::string wall;
  for (int n = 1; n <= 15; ++n) wall += "tag" + std::to_string(n) + "\r\n";
  wall += "15\r\n";
  Write("graffo.dat", wall);
  Write("GRAFFO.INI", "@X01\r\n");
  LoadWall();
  struct Case {
    const char* what;
    void (*run)();
  } cases[] = {
      {"colour scheme", [] { LoadColourScheme(); }},
      {"wall at start", [] { LoadWall(); }},
      {"wall re-read by the save", [] { Save("  @X04new"); }},
  };
  for (const Case& c : cases) {
    // The comma expression runs in the death test's child process, so the failing file table never
    // reaches the parent or the next case.
    EXPECT_EXIT((FailReads(), c.run()), ::testing::ExitedWithCode(kDosReadPastEnd), "100") << c.what;
    EXPECT_EQ(Read("graffo.dat"), wall) << c.what;
  }
}

TEST_F(DoorFiles, FirstSaveWritesFourteenEmptyLinesTheTagAndOne) {
  LoadWall();
  Save("  @X04tag");
  // Fifteen empty slots move up by one, which leaves fourteen above the tag, and the count goes
  // from 0 to 1.
  std::string expected = EmptyLines(14) + "  @X04tag\r\n1\r\n";
  EXPECT_EQ(Read("graffo.dat"), expected);
  EXPECT_FALSE(fs::exists("graffo.tmp"));
}

TEST_F(DoorFiles, SaveShiftsTheWallUpAndKeepsA145CharacterSlot) {
  std::string file;
  for (int n = 1; n <= 15; ++n) file += (n == 2 ? std::string(200, 'y') : "old" + std::to_string(n)) + "\r\n";
  file += "99\r\n";
  Write("graffo.dat", file);
  LoadWall();
  Save("new");
  std::string expected;
  // old1 falls off the top, old2 to old15 move to slots 1 to 14, and the new tag takes slot 15.
  // The count goes from 99 to 100.
  for (int n = 2; n <= 15; ++n)
    expected += (n == 2 ? std::string(145, 'y') : "old" + std::to_string(n)) + "\r\n";
  expected += "new\r\n100\r\n";
  EXPECT_EQ(Read("graffo.dat"), expected);
  EXPECT_EQ(tagCount, 100);
}

TEST_F(DoorFiles, SaveRereadsTheWallThatAnotherNodeWroteSinceLoading) {
  LoadWall();
  // Another node saved after this one loaded the empty wall.
  std::string other = EmptyLines(14) + "other node\r\n1\r\n";
  Write("graffo.dat", other);
  Save("this node");
  // The other node's tag moves from slot 15 to 14 and the count becomes 2. A save built from the
  // wall in memory would write a count of 1 and lose that tag.
  std::string expected = EmptyLines(13) + "other node\r\nthis node\r\n2\r\n";
  EXPECT_EQ(Read("graffo.dat"), expected);
}

TEST_F(DoorFiles, CountAtTheLargestValueStaysReadable) {
  Write("graffo.dat", EmptyLines(15) + "32767\r\n");
  LoadWall();
  // The count stays at its limit; 32768 in the file would make the next LoadWall stop with error
  // 106.
  Save("one more");
  LoadWall();
  EXPECT_EQ(tagCount, 32767);
}

// Another program holding the wall's lock for two seconds only delays a save, which waits up to ten.
TEST_F(DoorFiles, ASaveWaitsOutAnotherProgramHoldingTheLock) {
  LoadWall();
  int locked[2];
  ASSERT_EQ(pipe(locked), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    DosFile f;
    if (DosOpen(f, kWallLockName, DosOpenMode::kReadWrite) != kDosOk || DosLock(f, 0, 1) != kDosOk) _exit(1);
    (void)!write(locked[1], "x", 1);
    usleep(2000 * 1000);  // the other program's work under the lock; ending lets it go
    _exit(0);
  }
  char byte = 0;
  // Blocks until the child has the lock; without this the save could get there first and have
  // nothing to wait for.
  ASSERT_EQ(read(locked[0], &byte, 1), 1);
  Str failure;
  EXPECT_EQ(SaveWall("after the wait", "", failure), kDosOk) << failure.View();
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(locked[0]);
  close(locked[1]);
  EXPECT_EQ(Read("graffo.dat"), EmptyLines(14) + "after the wait\r\n1\r\n");
}

TEST_F(DoorFiles, TwentyNodesSavingAtOnceLoseNoTag) {
  LoadWall();
  std::vector<pid_t> children;
  for (int node = 1; node <= 20; ++node) {
    pid_t pid = fork();
    if (pid == 0) {
      // The nodes wait for each other in the host's lock queue, whatever clock the platform reads.
      LoadWall();
      Save(Str(("tag of node " + std::to_string(node)).c_str()));
      // Leaves without returning into the test, whose TearDown would delete the folder the other
      // nodes are still using.
      std::_Exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  LoadWall();
  // The wall shows only fifteen tags, so the count is what reveals a lost save among the twenty.
  EXPECT_EQ(tagCount, 20);
  std::set<std::string> tags;
  for (int n = 1; n <= 15; ++n) tags.insert(wallLine[n].ToStd());
  EXPECT_EQ(tags.size(), 15u);  // the newest fifteen of twenty distinct tags
}

TEST(DoorText, CountTextIsPaddedToSixColumns) {
  struct Case {
    int16_t count;
    // One digit is zero-filled to three and two to four digits to four, then spaces fill up to
    // six: 7 gives 007, 42 gives 0042.
    const char* text;
  } cases[] = {{0, "   000"},   {7, "   007"},   {42, "  0042"},   {99, "  0099"},   {100, "  0100"},
               {512, "  0512"}, {999, "  0999"}, {1000, "  1000"}, {1234, "  1234"}, {32767, " 32767"}};
  for (const Case& c : cases) EXPECT_EQ(CountText(c.count), c.text) << c.count;
}

TEST(DoorText, PaddingAndControlCharacters) {
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  EXPECT_EQ(PadRight("abcdef", 3), "abc");
  EXPECT_EQ(PadLeft("abc", 5), "  abc");
  // Too long a text loses its left end here, while PadRight cuts the right end.
  EXPECT_EQ(PadLeft("abcdef", 3), "def");
  // Only the control bytes go, so the rest of the escape sequence stays as plain text. 0xB0 must
  // survive although it is negative where char is signed.
  EXPECT_EQ(DropControlCharacters(Str("a\x1b[2Jb\x01\x7f") + static_cast<char>(0xB0)),
            Str("a[2Jb") + static_cast<char>(0xB0));
}

}  // namespace
