// The kit's start-up in-process: the start values it sets, the local mode rule, the 25-line clamp,
// the window and cursor, QUICK, the capture file, and the three start-up errors' exit code.
#include "kit/frame/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "kit/comm/status_line.h"
#include "kit/frame/records.h"
#include "kit/frame/string_table.h"
#include "kit/output/print.h"
#include "platform/memory.h"
#include "platform/video/video.h"
#include "tests/support/support.h"
#include "tools/bbsfiles/bbsfiles.h"

namespace {

// Runs KitStartup inside the test program against a node 7 written to a temporary folder, then
// checks the global records, the screen window and the files it leaves. A test first writes the
// node with WriteNode, sets the command line with Args and, where needed, places the cursor or
// replaces the memory probe, since KitStartup reads all of these. Cases that end the program run
// in a child process, so their exit code can be checked.
class StartupTest : public TempDirTest {
 protected:
  void SetUp() override {
    setenv("QUORIN", dir().path().c_str(), 1);
    // Puts the window back to the full screen, because a start-up leaves its top at row 3 and
    // cursor positions count from the window. Without this, the rows given to CrtGotoXY would not
    // be screen rows.
    CrtWindow(1, 1, 80, 25);
  }
  void TearDown() override { unsetenv("QUORIN"); }

  // The pointers in argv_ lead into the strings of args_, so they are rebuilt after the strings
  // have been moved in. Both are members so that the pointers still hold when KitStartup runs
  // after this returns.
  void Args(std::vector<std::string> args) {
    args_ = std::move(args);
    argv_.clear();
    for (std::string& a : args_) argv_.push_back(a.data());
    SetCommandLine(static_cast<int>(argv_.size()), argv_.data());
  }
  // Writes the three files of node 7, with all folders set to the temporary one. The string table
  // is the one for language 1, so a drop file needs language = 1 to get entry 71.
  void WriteNode(const std::string& config, const std::string& drop) {
    std::string error;
    const std::string dirs =
        "dataDir = " + dir().path() + "\nsystemDir = " + dir().path() + "\nlogDir = " + dir().path() + "\n";
    ASSERT_TRUE(WriteNodeConfigFile(dir().File("CONFIG.7"), dirs + config, &error)) << error;
    ASSERT_TRUE(WriteDropFile(dir().File("QUODOOR.7"), drop, &error)) << error;
    ASSERT_TRUE(WriteStringTableFile(dir().File("STRS1.7"), "string[71] = Press any key\n", &error)) << error;
  }

 private:
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

TEST_F(StartupTest, SetsTheStartValuesAndTheWindow) {
  WriteNode("screen50 = true\n", "timeLeftSeconds = 1200\nlanguage = 1\nnodeNumber = 7\n");
  Args({"graffo", "7"});
  CrtGotoXY(5, 10);
  KitStartup();

  EXPECT_EQ(StartupState.cmdNodeNumber, 7);
  EXPECT_FALSE(StartupState.quickStart);
  EXPECT_EQ(GetString(71), "Press any key");
  EXPECT_TRUE(SessionRecord.localMode);  // portSpeed 0 forces a local session
  EXPECT_EQ(KitState.lineCounter, 1);
  EXPECT_EQ(KitState.timeLimitSeconds, 1200);
  EXPECT_EQ(KitState.nextEventTime, "00:00");
  EXPECT_EQ(KitState.nextEventFlags, 1);
  EXPECT_EQ(KitState.lastEvent.time, "xx:xx");
  EXPECT_EQ(KitState.lastKeyClock, "10:00:00");
  EXPECT_EQ(KitState.statusPage, 1);
  EXPECT_EQ(KitState.altDropStamp, 0);
  EXPECT_EQ(StartupState.savedScreen, nullptr);
  // No 25-line flag asks for 50 lines, which a 25-row screen cannot show.
  EXPECT_EQ(KitState.screenLines, 25);
  // The clamp also rewrites the flags, so the configuration agrees with the 25 lines in use
  // although the file asked for 50.
  EXPECT_TRUE(NodeConfig.screen25);
  EXPECT_FALSE(NodeConfig.screen50);

  // The window starts at row 3, so the cursor's screen row 10 becomes window row 10 - 3 + 1 = 8.
  EXPECT_EQ(ConsoleState.windowTop, 3);
  EXPECT_EQ(ConsoleState.windowBottom, 25);
  EXPECT_EQ(StartupState.startCursorX, 5);
  EXPECT_EQ(StartupState.startCursorY, 10);
  EXPECT_EQ(CrtWhereX(), 5);
  EXPECT_EQ(CrtWhereY(), 8);  // the same screen row, relative to the window
}

TEST_F(StartupTest, FiftyLinesStayOnAFiftyRowScreen) {
  // The screen has to have 50 rows before start-up, as the line count is limited by the rows found
  // then.
  VideoReset(50);
  WriteNode("", "");
  Args({"graffo", "7"});
  KitStartup();
  EXPECT_EQ(KitState.screenLines, 50);
  EXPECT_FALSE(NodeConfig.screen25);
  EXPECT_EQ(ConsoleState.windowBottom, 50);
}

// Screen row 2 lies above the window's top row 3 and has no row inside it, so the cursor is left
// on the window's first row.
TEST_F(StartupTest, CursorAboveTheWindowStaysWhereTheWindowPutsIt) {
  WriteNode("screen25 = true\n", "");
  Args({"graffo", "7"});
  CrtGotoXY(30, 2);
  KitStartup();
  EXPECT_EQ(ConsoleState.windowTop, 3);
  EXPECT_EQ(CrtWhereY(), 1);
}

// The language 1 table does exist here, so an empty entry 71 shows that loading was skipped and
// not that the file was missing. The node number may also carry a plus sign.
TEST_F(StartupTest, QuickInAnyCaseSkipsTheStringTable) {
  WriteNode("", "language = 1\n");
  Args({"graffo", "+7", "quick"});
  KitStartup();
  EXPECT_TRUE(StartupState.quickStart);
  EXPECT_EQ(StartupState.cmdNodeNumber, 7);
  EXPECT_TRUE(GetString(71).Empty());
}

TEST_F(StartupTest, HexNodeNumber) {
  WriteNode("", "");
  Args({"graffo", "$7"});
  KitStartup();
  EXPECT_EQ(StartupState.cmdNodeNumber, 7);
}

TEST_F(StartupTest, CaptureFileIsCreatedOrAppendedTo) {
  WriteNode("", "captureOn = true\nnodeNumber = 7\n");
  Args({"graffo", "7"});
  KitStartup();
  ASSERT_TRUE(DosIsOpen(StartupState.captureFile));
  EXPECT_EQ(DosWrite(StartupState.captureFile, "A", 1), kDosOk);
  // Closing ends the first session's use of the file. OpenCaptureFile then has to find it and
  // continue at its end: starting it afresh would leave only "B".
  DosClose(StartupState.captureFile);
  OpenCaptureFile();
  EXPECT_EQ(DosWrite(StartupState.captureFile, "B", 1), kDosOk);
  DosClose(StartupState.captureFile);
  EXPECT_EQ(ReadFileBytes(dir().File("QUOCAP.7")), "AB");
}

// A speed of zero overrides localMode = false from the drop file, while any other speed here
// leaves the drop file's value alone.
TEST_F(StartupTest, ZeroSpeedForcesLocalOtherwiseTheDropFileDecides) {
  struct Case {
    const char* config;
    const char* drop;
    bool local;
  } cases[] = {
      {"portSpeed = 0\n", "localMode = false\n", true},
      {"portSpeed = 9600\n", "localMode = false\n", false},  // commDriver 0: no line, still remote
      {"portSpeed = 9600\n", "localMode = true\n", true},
  };
  for (const Case& c : cases) {
    WriteNode(c.config, c.drop);
    Args({"graffo", "7"});
    KitStartup();
    EXPECT_EQ(SessionRecord.localMode, c.local) << c.config << c.drop;
  }
}

TEST_F(StartupTest, StatusLineIsDrawnWhenTheDropFileAsksForIt) {
  WriteNode("screen25 = true\nboardName = Wall\n", "statusLineOn = true\nuserName = JOHN\n");
  Args({"graffo", "7"});
  KitStartup();
  const uint8_t* cells = VideoMemory();
  bool drawn = false;
  // Each cell is a character byte and an attribute byte, so column * 2 picks the characters. The
  // count runs over two rows of cells, the rows above the window.
  for (int column = 0; column < kScreenColumns * 2; column++) drawn |= cells[column * 2] != ' ';
  EXPECT_TRUE(drawn);
}

TEST_F(StartupTest, TooLittleMemoryForTheStringTableStops) {
  WriteNode("", "");
  Args({"graffo", "7"});
  // 40000 bytes is less than the table's 200 entries of 256 bytes, 51200 in all. The child process
  // inherits the probe, and the parent has to remove it afterwards so that later tests do not see
  // it.
  SetFreeMemoryProbe([]() -> uint64_t { return 40000; });
  EXPECT_EXIT(KitStartup(), ::testing::ExitedWithCode(203), "203");
  SetFreeMemoryProbe(nullptr);
}

// Lives outside the test because the probe is a plain function pointer and cannot carry a counter
// of its own.
int memoryProbes = 0;
uint64_t CountedGigabyte() {
  ++memoryProbes;
  // 1 << 30 bytes is 1073741824, which divided by 1024 gives the 1048576k looked for on the status
  // pages.
  return 1ull << 30;
}

TEST_F(StartupTest, StartupCheckAndStatusLinesShareOneMemoryMeasurement) {
  WriteNode("screen25 = true\n", "statusLineOn = true\nuserName = JOHN\n");
  Args({"graffo", "7"});
  memoryProbes = 0;
  SetFreeMemoryProbe(&CountedGigabyte);
  KitStartup();
  // The status pages that show the figure, each drawn after the start-up check has measured it.
  for (uint8_t page : {1, 10, 11, 16}) {
    KitState.statusPage = page;
    DrawStatusLine();
    std::string screen;
    // Collects the characters of all 25 rows without their attributes, so the figure is found
    // wherever a page puts it.
    for (int cell = 0; cell < kScreenColumns * 25; ++cell)
      screen += static_cast<char>(VideoMemory()[cell * 2]);
    EXPECT_NE(screen.find("1048576k"), std::string::npos) << "page " << int{page};
  }
  // Had each of the four draws measured again, the count would be at least 5.
  EXPECT_EQ(memoryProbes, 1);
  SetFreeMemoryProbe(nullptr);
}

// Covers an unset and an empty QUORIN, a missing or unusable node number, and a valid number
// without a configuration. 257 is 256 + 1 and would pass as node 1 if cut to one byte. Node 8
// fails because WriteNode creates files for node 7 only.
TEST_F(StartupTest, StartupErrorsEndWithExitCodeOne) {
  WriteNode("", "");
  struct Case {
    std::vector<std::string> args;
    const char* quorin;  // nullptr: unset
    const char* message;
  } cases[] = {
      {{"graffo", "7"}, nullptr, "Set enviromentstring"},
      {{"graffo", "7"}, "", "Set enviromentstring"},
      {{"graffo"}, "dir", "Nodenumber expected"},
      {{"graffo", "0"}, "dir", "Nodenumber expected"},
      {{"graffo", "226"}, "dir", "Nodenumber expected"},
      {{"graffo", "257"}, "dir", "Nodenumber expected"},
      // Values beyond 32 bits whose low bits would read as node 1.
      {{"graffo", "4294967297"}, "dir", "Nodenumber expected"},
      {{"graffo", "$100000001"}, "dir", "Nodenumber expected"},
      {{"graffo", "-4294967295"}, "dir", "Nodenumber expected"},
      {{"graffo", "abc"}, "dir", "Nodenumber expected"},
      {{"graffo", "8"}, "dir", "CONFIG.8 does not exist!"},
  };
  for (const Case& c : cases) {
    if (!c.quorin) {
      unsetenv("QUORIN");
    } else {
      // "dir" stands for the temporary folder, while any other text is used as it is, which lets
      // the empty string through as a value that is set but blank.
      setenv("QUORIN", std::string(c.quorin) == "dir" ? dir().path().c_str() : c.quorin, 1);
    }
    Args(c.args);
    // The child is forked after the environment and arguments are set, so it sees this case's
    // values, and whatever start-up changes is gone before the next case.
    EXPECT_EXIT(KitStartup(), ::testing::ExitedWithCode(1), c.message) << c.args.size();
  }
}

}  // namespace
