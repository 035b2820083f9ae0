// The print primitives: what the caller's line, the local screen and the capture file receive,
// line counting and the page pause, the cursor sequences, the raw prints, the local colour printer
// and the actions that run while a text is translated.
#include "kit/output/print.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/output/translate.h"
#include "platform/clock/clock.h"
#include "tests/unit/output/output_fixture.h"

namespace {

using PrintTest = OutputTest;

TEST_F(PrintTest, PrintSendsTranslatedTextAndShowsItLocally) {
  ConnectCaller();
  Print("@X1FHi @USERNAME@");
  EXPECT_EQ(line_.TakeWritten(), "\x1b[1;37;44mHi ");
  EXPECT_EQ(ScreenRow(1), "Hi");
  EXPECT_EQ(AttrAt(1, 1), 0x1F);
  EXPECT_EQ(KitState.lineCounter, 0);  // Print counts no line
}

TEST_F(PrintTest, CursorSequences) {
  ConnectCaller();
  struct Case {
    void (*call)();
    const char* bytes;
    int counterChange;
  } cases[] = {
      {[] { GotoXY(10, 5); }, "\x1b[5;10H", 0},
      {[] { CursorLeft(3); }, "\x1b[3D", 0},
      {[] { CursorRight(12); }, "\x1b[12C", 0},
      {[] { CursorUp(3); }, "\x1b[3A", -1},
      {[] { CursorUp(24); }, "\x1b[24A", -1},
      {[] { CursorUp(0); }, "", 0},
      {[] { CursorUp(-4); }, "", 0},
      {[] { CursorUp(25); }, "\x1b[25A\x1b[0A", 0},
      {[] { CursorUp(30); }, "\x1b[25A\x1b[5A", 0},
  };
  for (const Case& c : cases) {
    KitState.lineCounter = 10;
    c.call();
    EXPECT_EQ(line_.TakeWritten(), c.bytes);
    EXPECT_EQ(KitState.lineCounter, 10 + c.counterChange) << c.bytes;
  }
}

TEST_F(PrintTest, PrintLineOfEmptyTextSendsTheLineEndAndCounts) {
  ConnectCaller();
  PrintLine("");
  EXPECT_EQ(line_.TakeWritten(), "\r\n");
  EXPECT_EQ(KitState.lineCounter, 1);
}

TEST_F(PrintTest, LocalModeSendsNothingButStillCounts) {
  ConnectCaller();
  SessionRecord.localMode = true;
  PrintLine("one");
  Print("two");
  PrintLineRaw("three");
  EXPECT_EQ(line_.TakeWritten(), "");
  EXPECT_EQ(KitState.lineCounter, 2);
  EXPECT_EQ(ScreenRow(1), "one");
  EXPECT_EQ(ScreenRow(2), "twothree");
}

TEST_F(PrintTest, PagePauseAtAFullPage) {
  // The prompt's "N" answer marks the abort, which shows that the prompt ran.
  struct Case {
    uint8_t pageLength;
    bool pauseOn;
    uint8_t counterBefore;
    bool prompted;
    uint8_t counterAfter;
  } cases[] = {
      {10, true, 8, false, 9}, {10, true, 9, true, 1},  {10, false, 9, false, 10},
      {0, true, 0, true, 1},   {0, true, 200, true, 1}, {10, true, 255, false, 0},  // wraps to 0
  };
  for (const Case& c : cases) {
    KeyboardClear();
    Type("N\r");
    SessionRecord.pageLength = c.pageLength;
    KitState.pagePauseOn = c.pauseOn;
    KitState.lineCounter = c.counterBefore;
    KitState.displayAborted = false;
    PrintLine("");
    EXPECT_EQ(KitState.displayAborted, c.prompted) << int(c.pageLength) << " " << int(c.counterBefore);
    if (!c.prompted) {
      EXPECT_EQ(KitState.lineCounter, c.counterAfter);
    }
  }
}

TEST_F(PrintTest, PrintLineRawCountsButNeverPauses) {
  ConnectCaller();
  SessionRecord.pageLength = 1;
  KitState.pagePauseOn = true;
  Type("N\r");
  PrintLineRaw("@X1F\x1b[2Jraw");
  EXPECT_EQ(line_.TakeWritten(), "@X1F\x1b[2Jraw\r\n");
  EXPECT_FALSE(KitState.displayAborted);
  EXPECT_EQ(KitState.lineCounter, 1);
  PrintRaw("@USERNAME@");
  EXPECT_EQ(line_.TakeWritten(), "@USERNAME@");
}

TEST_F(PrintTest, CaptureGetsVisibleTextWhileTheCallerGetsItAll) {
  ConnectCaller();
  SessionRecord.userName = Str::Repeat('n', 30);
  // 13 names: 78 source characters, 390 translated ones, two pieces.
  Str longLine = "@X1F";
  for (int i = 0; i < 13; ++i) longLine += "@NAME@";
  const Str plain = "@X0E" + Str::Repeat('p', 100);

  PrintLine(longLine);
  Print(plain);
  const std::string withoutCapture = line_.TakeWritten();

  StartCapture();
  PrintLine(longLine);
  Print(plain);
  EXPECT_EQ(line_.TakeWritten(), withoutCapture);

  const std::string n240(240, 'n'), n150(150, 'n');
  EXPECT_EQ(Captured(), n240 + "\r\n" + n150 + "\r\n" + std::string(79, 'p'));
}

TEST_F(PrintTest, CapturePassWritesPauseAndSkipsDelay) {
  StartCapture();
  Type("x");
  PrintLine("a@PAUSE@b@DELAY@c");
  EXPECT_EQ(KeyboardBuffer.count, 0);  // the live pass waited for the key
  // The prompt, printed from inside the translation, is captured first.
  const std::string captured = Captured();
  EXPECT_EQ(captured.find("Press any key"), 0u);
  EXPECT_EQ(captured.substr(captured.size() - 12), "a@PAUSE@bc\r\n");
}

TEST_F(PrintTest, RawPrintsAreCapturedUnchanged) {
  StartCapture();
  PrintRaw("@X1Fa");
  PrintLineRaw("b");
  EXPECT_EQ(Captured(), "@X1Fab\r\n");
}

TEST_F(PrintTest, FailedCaptureWriteStopsWithTheErrorNumber) {
  // Capture marked on with no file open: the write fails and the program stops with 103.
  SessionRecord.captureOn = true;
  EXPECT_EXIT(Print("x"), ::testing::ExitedWithCode(kDosFileNotOpen), "");
}

TEST_F(PrintTest, ActionsRunBeforeTheTextOfTheirString) {
  ConnectCaller();
  Print("ab@GOTOXY:10,5@cd");
  EXPECT_EQ(line_.TakeWritten(), "\x1b[5;10Habcd");
  EXPECT_EQ(ScreenRow(5), std::string(9, ' ') + "abcd");

  Type("k");
  Print("x\x01y");
  EXPECT_EQ(KeyboardBuffer.count, 0);
  const std::string sent = line_.TakeWritten();
  EXPECT_NE(sent.find("Press any key"), std::string::npos);
  EXPECT_EQ(sent.substr(sent.size() - 2), "xy");
}

TEST_F(PrintTest, HangUpMacroDropsTheLine) {
  ConnectCaller();
  line_.controls.clear();
  Print("@HANGUP@");
  bool dtrDropped = false;
  for (const FakeLineControl& c : line_.controls) dtrDropped = dtrDropped || !c.dtr;
  EXPECT_TRUE(dtrDropped);
}

TEST_F(PrintTest, CallerTextCannotActButStillColours) {
  ConnectCaller();
  line_.controls.clear();
  Type("k");
  KitState.pagePauseOn = true;
  CrtGotoXY(1, 3);
  const Str wall = "  @X1FHi@HANGUP@@PAUSE@@GOTOXY:1,1@@DELAY@@PAUSEOFF@\x01\x1b[2J@X07!";
  const int64_t before = ClockMillis();
  PrintLineCallerText(wall);
  EXPECT_TRUE(line_.controls.empty());  // no hang-up
  EXPECT_EQ(KeyboardBuffer.count, 1);   // no pause
  EXPECT_EQ(ClockMillis(), before);     // no delay
  EXPECT_TRUE(KitState.pagePauseOn);
  EXPECT_EQ(line_.TakeWritten(),
            "  \x1b[1;37;44mHi@HANGUP@@PAUSE@@GOTOXY:1,1@@DELAY@@PAUSEOFF@[2J\x1b[0;37;40m!\r\n");
  EXPECT_EQ(ScreenRow(3), "  Hi@HANGUP@@PAUSE@@GOTOXY:1,1@@DELAY@@PAUSEOFF@[2J!");
  EXPECT_EQ(AttrAt(3, 3), 0x1F);
  EXPECT_EQ(CrtWhereY(), 4);  // the cursor only moved down by the line end
}

TEST_F(PrintTest, LocalColourPrintShowsColoursOnTheLocalScreenOnly) {
  ConnectCaller();
  StartCapture();
  LocalColourPrint("@X1FAB@XzzC@X9ED");
  EXPECT_EQ(ScreenRow(1), "ABCD");
  EXPECT_EQ(AttrAt(1, 1), 0x1F);
  EXPECT_EQ(AttrAt(3, 1), 0x73);  // not hexadecimal digits: foreground 3 on background 7
  EXPECT_EQ(AttrAt(4, 1), 0x1E);  // background 9 shows as 1, without blinking
  EXPECT_EQ(line_.TakeWritten(), "");
  EXPECT_EQ(Captured(), "");
}

}  // namespace
