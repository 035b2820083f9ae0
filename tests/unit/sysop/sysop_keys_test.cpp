// The sysop's extended keys in a local session: GetKey's table and ChatKey's smaller set, the
// toggles, the time keys with their saturation and the session end, the capture file, the local
// file viewer, the 25/50-line switch, the status line toggle and the macros sent to the caller.
#include "kit/session/sysop_keys.h"

#include <cstdio>
#include <string>

#include "kit/comm/status_line.h"
#include "kit/frame/helpers.h"
#include "kit/output/print.h"
#include "kit/session/input.h"
#include "platform/keyboard/scan_codes.h"
#include "platform/serial/host_line.h"
#include "platform/service.h"
#include "tests/support/fake_line.h"
#include "tests/unit/session/session_fixture.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

// Pushes scan codes into the keyboard queue, reads them back through GetKey or ChatKey, and checks
// both the returned byte and what the key changed in SessionRecord, KitState, NodeConfig and video
// memory. That state is shared by the rows of a case table, so a loop puts back what the next row
// depends on, or leaves it alone where one press must build on the last. Keys that end the session
// run inside death tests, whose child process exits while the parent keeps its state. The derived
// fixture swaps the local session for a caller on a fake line.
class SysopKeyTest : public LocalSessionTest {
 protected:
  void SetUp() override {
    LocalSessionTest::SetUp();
    SessionRecord.pageLength = 24;  // no page pause in the middle of a test's output
    InstallSysopKeys();
  }

  // One extended key, then an ordinary key that ends GetKey if the extended key kept it waiting.
  static uint8_t PressInGetKey(uint8_t scanCode) {
    KeyboardPushExtended(scanCode);
    Type("q");
    const uint8_t result = GetKey();
    // Any other result leaves the q unread, and the next press would take it for its own. A key
    // that itself returned 'q' could not be told from one that kept waiting.
    if (result != 'q') KeyboardClear();  // the key finished the wait itself
    return result;
  }

  // No second key is queued: ChatKey returns after an extended key even when it has nothing to
  // report, with 0.
  static uint8_t PressInChat(uint8_t scanCode) {
    KeyboardPushExtended(scanCode);
    return ChatKey();
  }

  // One row of a screen of up to 50 rows (1-based), trailing blanks removed.
  static std::string Row(int row) {
    const uint8_t* memory = VideoMemory();
    std::string text;
    for (int column = 0; column < kScreenColumns; ++column) {
      // Each cell is two bytes, the character first and its attribute second, so with 80 columns
      // row 3 starts at byte 320.
      text += static_cast<char>(memory[((row - 1) * kScreenColumns + column) * 2]);
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // The status line takes screen rows 1 and 2 and the window starts below it, so window row 5 is
  // screen row 7 while the line is shown.
  void ShowStatusLine() {
    SessionRecord.statusLineOn = true;
    CrtWindow(1, 3, kScreenColumns, 25);
    DrawStatusLine();
  }
};

TEST_F(SysopKeyTest, GetKeyTable) {
  struct Case {
    const char* name;
    uint8_t scanCode;
    uint8_t result;  // 'q': the key kept GetKey waiting
    bool flagC, flagF, flagS, fileDisplayOff;
    uint8_t statusPage;
  };
  // The codes for Alt-1 to Alt-0 run from 120 to 129 and the page is the code less 119: 124 gives
  // page 5 and 129 gives page 10.
  const Case cases[] = {
      {"F7", 65, 'q', true, false, false, false, 1},
      {"AltC", 46, 'q', true, false, false, false, 1},
      {"AltF", 33, 'q', false, true, false, false, 1},
      {"AltG", 34, 'q', false, false, false, true, 1},
      {"AltSOutsideChat", 31, 0, false, false, false, false, 1},
      {"Alt1", 120, 'q', false, false, false, false, 1},
      {"Alt5", 124, 'q', false, false, false, false, 5},
      {"Alt0", 129, 'q', false, false, false, false, 10},
      {"AltW", 17, 17, false, false, false, false, 1},
      {"F5", 63, 0, false, false, false, false, 1},
      {"CursorUp", 72, 0, false, false, false, false, 1},
      {"CursorDown", 80, 0, false, false, false, false, 1},
      {"CursorLeft", 75, 0, false, false, false, false, 1},
      {"CursorRight", 77, 0, false, false, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // F7 and Alt-C both have to turn flagC on from off, so a flag left over from the row before
    // would spoil the check.
    SessionRecord.flagC = SessionRecord.flagF = SessionRecord.flagS = false;
    KitState.fileDisplayOff = false;
    KitState.statusPage = 1;
    EXPECT_EQ(PressInGetKey(c.scanCode), c.result);
    EXPECT_EQ(SessionRecord.flagC, c.flagC);
    EXPECT_EQ(SessionRecord.flagF, c.flagF);
    EXPECT_EQ(SessionRecord.flagS, c.flagS);
    EXPECT_EQ(KitState.fileDisplayOff, c.fileDisplayOff);
    EXPECT_EQ(KitState.statusPage, c.statusPage);
  }
}

TEST_F(SysopKeyTest, ChatKeySet) {
  struct Case {
    const char* name;
    uint8_t scanCode;
    uint8_t result;
    bool flagC, flagS;
    uint8_t statusPage;
  };
  // F1 returns 27, the same byte as a typed ESC, so a chat loop needs to test for one value only.
  // Alt-S changes flagS here, while under GetKey it leaves the flag alone.
  const Case cases[] = {
      {"F1EndsTheChat", 59, 27, false, false, 1}, {"AltSToggles", 31, 0, false, true, 1},
      {"AltCToggles", 46, 0, true, false, 1},     {"F7DoesNothing", 65, 0, false, false, 1},
      {"F5DoesNothing", 63, 0, false, false, 1},  {"AltIDoesNothing", 23, 0, false, false, 1},
      {"Alt0", 129, 0, false, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRecord.flagC = SessionRecord.flagS = false;
    KitState.statusPage = 1;
    KitState.statusCycle = 0;
    EXPECT_EQ(PressInChat(c.scanCode), c.result);
    EXPECT_EQ(SessionRecord.flagC, c.flagC);
    EXPECT_EQ(SessionRecord.flagS, c.flagS);
    EXPECT_EQ(KitState.statusPage, c.statusPage);
  }
  // Ordinary keys, ESC and BEL included, pass unfiltered.
  Type("a\x1b\x07");
  EXPECT_EQ(ChatKey(), 'a');
  EXPECT_EQ(ChatKey(), 27);
  EXPECT_EQ(ChatKey(), 7);
}

TEST_F(SysopKeyTest, AltATogglesGraphicsMode) {
  struct Case {
    const char* start;
    const char* afterOne;
    const char* afterTwo;
  };
  // The comparison with "ANS" ignores case, and whatever is not "ANS", the empty text included,
  // switches to "ANS". The ChatKey press goes on from the mode GetKey left: "xyz" becomes "ANS",
  // then "ASC".
  const Case cases[] = {
      {"ANS", "ASC", "ANS"}, {"ASC", "ANS", "ASC"}, {"ans", "ASC", "ANS"},
      {"xyz", "ANS", "ASC"}, {"", "ANS", "ASC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    SessionRecord.graphicsMode = c.start;
    EXPECT_EQ(PressInGetKey(kScanAltA), 'q');
    EXPECT_EQ(SessionRecord.graphicsMode.ToStd(), c.afterOne);
    EXPECT_EQ(PressInChat(kScanAltA), 0);
    EXPECT_EQ(SessionRecord.graphicsMode.ToStd(), c.afterTwo);
  }
}

TEST_F(SysopKeyTest, AltICyclesStatusPages) {
  // After page 22 the cycle shows page 1 in the place of 17, so 18 follows it and 17 appears only
  // on the first press. The state must carry over between presses, hence no reset in the loop.
  const uint8_t expected[] = {17, 18, 19, 20, 21, 22, 1, 18, 19};
  for (uint8_t page : expected) {
    EXPECT_EQ(PressInGetKey(kScanAltI), 'q');
    EXPECT_EQ(KitState.statusPage, page);
  }
}

TEST_F(SysopKeyTest, PgUpAddsTimeAndSaturates) {
  struct Case {
    int32_t start, expected;
  };
  // The step is 300 seconds. From 2147483348 the sum would pass the 32-bit maximum by one, so the
  // limit stops at 2147483647 instead of wrapping to a negative time.
  const Case cases[] = {
      {3600, 3900},
      {2147483347, 2147483647},  // exactly 300 below the largest value still adds
      {2147483348, 2147483647},
      {2147483647, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    KitState.timeLimitSeconds = c.start;
    EXPECT_EQ(PressInGetKey(kScanPgUp), 0);
    EXPECT_EQ(KitState.timeLimitSeconds, c.expected);
    // Put back so that ChatKey is tested from the same start and not from GetKey's result.
    KitState.timeLimitSeconds = c.start;
    EXPECT_EQ(PressInChat(kScanPgUp), 0);
    EXPECT_EQ(KitState.timeLimitSeconds, c.expected);
  }
  EXPECT_EQ(SessionRecord.timeLeftSeconds, 2147483647);  // the check ran with the new limit
}

TEST_F(SysopKeyTest, PgDnTakesTime) {
  KitState.timeLimitSeconds = 3600;
  EXPECT_EQ(PressInGetKey(kScanPgDn), 0);
  EXPECT_EQ(KitState.timeLimitSeconds, 3300);
  // This press continues from 3300, so the two readers together take 600 seconds off.
  EXPECT_EQ(PressInChat(kScanPgDn), 0);
  EXPECT_EQ(KitState.timeLimitSeconds, 3000);
  EXPECT_EQ(SessionRecord.timeLeftSeconds, 3000);
}

TEST_F(SysopKeyTest, PgDnBelowTheElapsedTimeEndsTheSession) {
  UseVirtualClock(kTestYear, kTestMonth, kTestDay, 10, 10, 0);
  // PgDn lowers the limit from 700 to 400, which is below the 600 seconds already used.
  KitState.timeLimitSeconds = 600 + 100;  // ten minutes used, a hundred seconds left
  // One push serves both checks, because the key is read in the death test's child and stays in
  // the parent's queue.
  KeyboardPushExtended(kScanPgDn);
  EXPECT_EXIT(GetKey(), ExitedWithCode(0), HasSubstr("Usertime expired"));
  EXPECT_EXIT(ChatKey(), ExitedWithCode(0), HasSubstr("Usertime expired"));
}

TEST_F(SysopKeyTest, HangUpAndExitKeysEndTheSession) {
  struct Case {
    uint8_t scanCode;
    int exitCode;
    const char* reason;
  };
  const Case cases[] = {{kScanAltH, 0, "Sysop hangup."}, {kScanAltX, 100, "Sysop exit."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    KeyboardPushExtended(c.scanCode);
    EXPECT_EXIT(GetKey(), ExitedWithCode(c.exitCode), HasSubstr(c.reason));
    EXPECT_EXIT(ChatKey(), ExitedWithCode(c.exitCode), HasSubstr(c.reason));
    // The parent never read the key; left in the queue, Alt-H would be read first in the Alt-X
    // row.
    KeyboardClear();
  }
}

TEST_F(SysopKeyTest, AltQAppendsOrCreatesTheCaptureFile) {
  const std::string path = dir().File("QUOCAP.7");
  struct Case {
    const char* name;
    bool exists;
    const char* contents;
  };
  const Case cases[] = {
      {"Appends", true, "old\r\nCaptured\r\n"},
      {"Creates", false, "Captured\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.exists) {
      WriteFileBytes(path, "old\r\n");
    } else {
      // The row before left its file here, and with it the key would append instead of create.
      std::remove(path.c_str());
    }
    EXPECT_EQ(PressInGetKey(kScanAltQ), 'q');
    EXPECT_TRUE(SessionRecord.captureOn);
    PrintLine("Captured");
    EXPECT_EQ(PressInChat(kScanAltQ), 0);  // ChatKey's Alt-Q closes it again
    EXPECT_FALSE(SessionRecord.captureOn);
    PrintLine("Not captured");
    // The exact comparison also proves that the line printed after closing stayed out and that the
    // old contents were kept.
    EXPECT_EQ(ReadFileBytes(path), c.contents);
  }
}

TEST_F(SysopKeyTest, MacroKeysSendTheMacroThroughTheTranslator) {
  struct Case {
    uint8_t scanCode;
    int macro;
  };
  // The macro index is the scan code less 84. The rows are the ends of two runs of ten: 84 to 93
  // for macros 0 to 9, and 94 to 103 for 10 to 19.
  const Case cases[] = {{84, 0}, {93, 9}, {94, 10}, {103, 19}};
  SessionRecord.userName = "ANN SMITH";
  SessionRecord.graphicsMode = "ANS";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    NodeConfig.sysopMacro[c.macro] = "@X0EHello @NAME@ " + IntToText(static_cast<int16_t>(c.macro), 0);
    // A fresh screen puts each macro on row 1, so neither text nor colour can come from the row
    // before.
    VideoReset(25);
    AnsiReset();
    EXPECT_EQ(PressInGetKey(c.scanCode), 0);
    EXPECT_EQ(ScreenRow(1), "Hello ANN SMITH " + std::to_string(c.macro));
    EXPECT_EQ(VideoMemory()[1], 0x0E);  // the colour code coloured the text
  }
  // The chat's key reader sends them the same way.
  VideoReset(25);
  AnsiReset();
  EXPECT_EQ(PressInChat(84), 0);
  EXPECT_EQ(ScreenRow(1), "Hello ANN SMITH 0");
}

TEST_F(SysopKeyTest, F10HidesAndShowsTheStatusLineKeepingTheCursorOnScreen) {
  ShowStatusLine();
  CrtGotoXY(10, 5);
  CrtWrite("text");
  // Back to the start of the text, so that the checks can follow one fixed screen place.
  CrtGotoXY(10, 5);
  EXPECT_NE(Row(1), "");
  EXPECT_EQ(PressInGetKey(kScanF10), 'q');
  EXPECT_FALSE(SessionRecord.statusLineOn);
  EXPECT_EQ(KitState.lineCounter, 0);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(ConsoleState.windowTop, 1);
  // The q echoed nothing (GetKey only reads); the cursor is at the same screen place.
  EXPECT_EQ(CrtWhereX(), 10);
  // The window now starts at row 1 instead of 3, so the same screen row 7 counts as window row 7
  // and no longer as 5.
  EXPECT_EQ(CrtWhereY(), 7);

  EXPECT_EQ(PressInChat(kScanF10), 0);
  EXPECT_TRUE(SessionRecord.statusLineOn);
  EXPECT_EQ(KitState.lineCounter, 2);
  EXPECT_NE(Row(1), "");
  EXPECT_EQ(ConsoleState.windowTop, 3);
  EXPECT_EQ(CrtWhereX(), 10);
  EXPECT_EQ(CrtWhereY(), 5);
  // Nine blanks and then the text at column 10: only the window moved, not the screen contents.
  EXPECT_EQ(Row(7), "         text");
}

TEST_F(SysopKeyTest, AltMSwitches25And50Lines) {
  NodeConfig.screen25 = true;
  ShowStatusLine();
  // Window rows 1 to 23 are screen rows 3 to 25, and each is labelled with its screen row so that
  // a shifted line shows up.
  for (int row = 1; row <= 23; ++row) {
    CrtGotoXY(1, row);
    CrtWrite("line " + std::to_string(row + 2));
  }
  CrtGotoXY(5, 10);
  EXPECT_EQ(PressInGetKey(kScanAltM), 'q');
  EXPECT_EQ(VideoState.rows, 50);
  EXPECT_EQ(KitState.screenLines, 50);
  EXPECT_TRUE(NodeConfig.screen50);
  EXPECT_FALSE(NodeConfig.screen25);
  EXPECT_EQ(ConsoleState.windowTop, 3);
  EXPECT_EQ(ConsoleState.windowBottom, 50);
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(Row(row), "line " + std::to_string(row));
  for (int row = 26; row <= 50; ++row) EXPECT_EQ(Row(row), "") << row;
  EXPECT_EQ(CrtWhereX(), 5);
  EXPECT_EQ(CrtWhereY(), 10);

  // Back to 25 lines: a row that still fits stays; one below the new screen moves 25 rows up.
  struct Case {
    int row, expectedRow;
  };
  // Window row 23 is screen row 25, the last that fits. Window row 40 is screen row 42; less 25
  // that is screen row 17, or window row 15.
  const Case cases[] = {{23, 23}, {40, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The first row starts in 50 lines from the switch above; the second finds the 25 lines the
    // first one left.
    if (KitState.screenLines == 25) {
      EXPECT_EQ(PressInGetKey(kScanAltM), 'q');
    }
    CrtGotoXY(7, c.row);
    EXPECT_EQ(PressInGetKey(kScanAltM), 'q');
    EXPECT_EQ(VideoState.rows, 25);
    EXPECT_EQ(KitState.screenLines, 25);
    EXPECT_TRUE(NodeConfig.screen25);
    // Even where the cursor moves up by 25 rows, the text keeps its place.
    EXPECT_EQ(Row(3), "line 3");
    EXPECT_EQ(Row(25), "line 25");
    EXPECT_EQ(CrtWhereX(), 7);
    EXPECT_EQ(CrtWhereY(), c.expectedRow);
  }
}

TEST_F(SysopKeyTest, AltVShowsALocalFileThenWaitsForAKey) {
  StringTable.entries[73] = "Sysop is choosing a file";
  StringTable.entries[74] = "Here it comes";
  WriteFileBytes(dir().File("SHOW.ASC"), "Shown text\r\n");
  struct Case {
    const char* name;
    const char* file;
    bool shown;
  };
  const Case cases[] = {{"Existing", "SHOW", true}, {"Missing", "NOPE", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoReset(25);
    AnsiReset();
    // All the input is queued beforehand, because the viewer reads its file name and closing key
    // inside this one GetKey call. The name is typed without its extension, yet SHOW finds
    // SHOW.ASC.
    KeyboardPushExtended(kScanAltV);
    Type(dir().path() + "/" + c.file + "\r");
    Type("k");  // the key for the prompt that ends the viewer
    Type("z");  // stays for the caller's next read
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(ScreenCount("Sysop is choosing a file"), 1);
    EXPECT_EQ(ScreenCount("Here it comes"), 1);
    EXPECT_EQ(ScreenCount("Enter local filename"), 0);  // the prompt went with the restore
    EXPECT_EQ(ScreenCount("Shown text"), c.shown ? 1 : 0);
    EXPECT_EQ(ScreenCount("Press any key"), 0);  // erased after the key
    EXPECT_TRUE(KitState.pagePauseOn);
    EXPECT_EQ(GetKey(), 'z');
  }
}

// The caller on a fake line: the macro reaches the line translated, colour codes as ANSI.
class SysopKeyRemoteTest : public SysopKeyTest {
 protected:
  void SetUp() override {
    SysopKeyTest::SetUp();
    SessionRecord.localMode = false;
    SessionRecord.graphicsMode = "ANS";
    ConnectFakeCaller(line_, 2);
    // Drops what connecting wrote, so the test sees only the macro's bytes.
    line_.TakeWritten();
  }
  void TearDown() override {
    // Detached while line_ still exists; the fixture object is destroyed only after TearDown.
    DetachComLines();
    SysopKeyTest::TearDown();
  }
  FakeLine line_;
};

TEST_F(SysopKeyRemoteTest, ShiftF1SendsTheTranslatedMacroToTheCaller) {
  SessionRecord.userName = "ANN";
  NodeConfig.sysopMacro[0] = "@X0FHi @NAME@";
  EXPECT_EQ(PressInGetKey(84), 0);
  ServicePoll();
  const std::string sent = line_.TakeWritten();
  EXPECT_THAT(sent, HasSubstr("\x1b["));
  EXPECT_THAT(sent, HasSubstr("Hi ANN"));
  // A leftover "@" would mean that a colour code or macro went out untranslated.
  EXPECT_THAT(sent, ::testing::Not(HasSubstr("@")));
}

}  // namespace
