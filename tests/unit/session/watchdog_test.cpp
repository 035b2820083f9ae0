// The watchdog in a local session: the time left and its one warning, the end of the time, the
// local node without a carrier watch, the screen blanker and the once-a-minute event check.
#include "kit/session/watchdog.h"

#include <cstdio>
#include <filesystem>

#include "kit/session/events.h"
#include "kit/session/input.h"
#include "tests/unit/session/session_fixture.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

struct TimeLeftCase {
  const char* base;
  int32_t limit;
  int hour, minute, second;
  int32_t left;
};

TEST_F(LocalSessionTest, TimeLeftCountsWholeClockMinutes) {
  const TimeLeftCase cases[] = {
      {"10:00:50", 3600, 10, 1, 5, 3540},  // 15 seconds of use already cost a minute
      {"10:00:50", 3600, 10, 0, 59, 3600},
      {"23:58:00", 600, 0, 5, 0, 180},  // across midnight
  };
  for (const TimeLeftCase& c : cases) {
    SCOPED_TRACE(c.base);
    UseVirtualClock(kTestYear, kTestMonth, kTestDay, c.hour, c.minute, c.second);
    SessionRecord.timeBaseClock = c.base;
    KitState.timeLimitSeconds = c.limit;
    CheckTimeLimit();
    EXPECT_EQ(SessionRecord.timeLeftSeconds, c.left);
    EXPECT_FALSE(KitState.timeWarned);
  }
}

TEST_F(LocalSessionTest, WarningBelowThreeMinutesIsGivenOnce) {
  KitState.timeLimitSeconds = 179;
  CheckTimeLimit();
  EXPECT_TRUE(KitState.timeWarned);
  EXPECT_EQ(SessionRecord.timeLeftSeconds, 179);
  CheckTimeLimit();
  AdvanceVirtualClock(60000);
  CheckTimeLimit();
  EXPECT_EQ(SessionRecord.timeLeftSeconds, 119);
  EXPECT_EQ(ScreenCount("Three minutes left!"), 1);
}

TEST_F(LocalSessionTest, WarningRaisedOnAFullPageIsStillGivenOnce) {
  // The warning's line end raises the page pause, whose key wait checks the time again; were the
  // warning marked only after printing, that check would print it again, without end.
  KitState.timeLimitSeconds = 179;
  KitState.pagePauseOn = true;
  SessionRecord.pageLength = 2;
  KitState.lineCounter = 2;
  Type(std::string(20, '\r'));  // enough answers for every page pause the warning may raise
  CheckTimeLimit();
  EXPECT_EQ(ScreenCount("Three minutes left!"), 1);
}

TEST_F(LocalSessionTest, NoTimeLeftShowsNotimeRawAndEnds) {
  WriteFileBytes(dir().File("NOTIME.ASC"), "@X1FYour time is up\r\n");
  StartCapture();
  KitState.timeLimitSeconds = 120;
  UseVirtualClock(kTestYear, kTestMonth, kTestDay, 10, 2, 0);
  EXPECT_EXIT(CheckTimeLimit(), ExitedWithCode(0), HasSubstr("Usertime expired"));
  // Untranslated: the colour code reaches the capture copy as text.
  EXPECT_THAT(ReadFileBytes(dir().File("QUOCAP.7")), HasSubstr("@X1FYour time is up\r\n"));
}

TEST_F(LocalSessionTest, LocalNodeHasNoCarrierWatch) {
  NodeConfig.portSpeed = 0;
  EXPECT_FALSE(WatchdogPoll());
  Type("k");
  EXPECT_TRUE(WatchdogPoll());
}

TEST_F(LocalSessionTest, BlankerDarkensAtTheThirdMinuteChangeAndAKeyLightsIt) {
  NodeConfig.screenBlankerOn = true;
  NodeConfig.screenBlankSeconds = 120;
  KitState.lastKeyClock = "10:00:30";
  UseVirtualClock(kTestYear, kTestMonth, kTestDay, 10, 2, 59);
  WatchdogPoll();
  EXPECT_FALSE(KitState.screenBlanked);
  EXPECT_TRUE(VideoState.refreshOn);
  AdvanceVirtualClock(1000);  // 10:03:00: elapsed 180 is the first value above 120
  WatchdogPoll();
  EXPECT_TRUE(KitState.screenBlanked);
  EXPECT_FALSE(VideoState.refreshOn);

  Type("k");
  EXPECT_EQ(WaitRawKey(), 'k');
  EXPECT_FALSE(KitState.screenBlanked);
  EXPECT_TRUE(VideoState.refreshOn);
  EXPECT_EQ(KitState.lastKeyClock, "10:03:00");
}

TEST_F(LocalSessionTest, EventRunsOnceInItsMinute) {
  KitState.nextEventTime = "10:01";
  KitState.nextEventFlags = 0x08;
  KitState.nextEventArg = "1";
  UseVirtualClock(kTestYear, kTestMonth, kTestDay, 10, 1, 0);
  const uint32_t tonesBefore = VideoState.toneCount;
  WatchdogPoll();
  EXPECT_EQ(VideoState.toneCount - tonesBefore, 1u);
  EXPECT_EQ(KitState.lastEvent.time, "10:01");
  EXPECT_EQ(KitState.lastMinuteChecked, 1);
  // No events file: the next event stays the one that ran, and never runs again.
  WatchdogPoll();
  AdvanceVirtualClock(24 * 3600 * 1000LL);
  WatchdogPoll();
  EXPECT_EQ(VideoState.toneCount - tonesBefore, 1u);
}

TEST_F(LocalSessionTest, BeepEventAtItsMinuteThenTheNextLineOfTheFile) {
  WriteFileBytes(dir().File("EVENTS.7"), "22:00 LOGOFF\r\n21:30 BEEP 2\r\n");
  KitState.nextEventTime = "21:30";
  KitState.nextEventFlags = 0x08;
  KitState.nextEventArg = "2";
  UseVirtualClock(kTestYear, kTestMonth, kTestDay, 21, 30, 0);
  SessionRecord.timeBaseClock = "21:29:00";
  KitState.lastKeyClock = "21:29:00";
  const uint32_t tonesBefore = VideoState.toneCount;
  WatchdogPoll();
  EXPECT_EQ(VideoState.toneCount - tonesBefore, 2u);
  EXPECT_EQ(KitState.nextEventTime, "22:00");
  EXPECT_EQ(KitState.nextEventFlags, 0x29);
  EXPECT_EQ(VideoState.borderColour, 4);
  EXPECT_FALSE(KitState.forcedLogoffPending);
}

// TYPE shows its file from the language folder; RUN names a program, not a display file, so even
// a file of that name stays unshown. Both leave the border red.
TEST_F(LocalSessionTest, TypeEventShowsItsFileRunEventShowsNone) {
  WriteFileBytes(dir().File("NEWS.ASC"), "Today's news\r\n");
  WriteFileBytes(dir().File("NIGHTLY.ASC"), "This is a program name\r\n");
  WriteFileBytes(dir().File("NIGHTLY"), "This is a program name\r\n");
  struct Case {
    uint8_t flags;
    const char* arg;
    const char* text;
    int shown;
  } cases[] = {{0x26, "NEWS", "Today's news", 1}, {0x17, "NIGHTLY", "program name", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    VideoReset(25);
    KitState.nextEventTime = "12:01";
    KitState.nextEventFlags = c.flags;
    KitState.nextEventArg = c.arg;
    KitState.lastEvent.time = "xx:xx";
    KitState.lastMinuteChecked = 0;
    SessionRecord.pageLength = 24;
    KitState.pagePauseOn = false;  // each display starts a page of its own
    UseVirtualClock(kTestYear, kTestMonth, kTestDay, 12, 1, 0);
    SessionRecord.timeBaseClock = "11:59:00";
    KitState.lastKeyClock = "11:59:00";
    WatchdogPoll();
    EXPECT_EQ(KitState.lastEvent.flags, c.flags);  // it did run
    EXPECT_EQ(ScreenCount(c.text), c.shown);
    EXPECT_EQ(VideoState.borderColour, 4);
  }
}

TEST_F(LocalSessionTest, LogoffEventShowsLogoffAndEnds) {
  WriteFileBytes(dir().File("LOGOFF.ASC"), "Goodbye from the schedule\r\n");
  StartCapture();
  KitState.nextEventTime = "10:01";
  KitState.nextEventFlags = 0x29;
  UseVirtualClock(kTestYear, kTestMonth, kTestDay, 10, 1, 0);
  EXPECT_EXIT(WatchdogPoll(), ExitedWithCode(0), HasSubstr("Forced logoff"));
  EXPECT_THAT(ReadFileBytes(dir().File("QUOCAP.7")), HasSubstr("Goodbye from the schedule"));
}

TEST_F(LocalSessionTest, EventRunsOnceInItsMinuteAlsoWhenTheFileIsReadAgain) {
  // After the run the file is read again and still holds the event's own line and a second one
  // at the same minute; neither may run again, in that minute, the next or a day later.
  WriteFileBytes(dir().File("EVENTS.7"), "10:01 BEEP 1\r\n10:01 BEEP 2\r\n");
  KitState.nextEventTime = "10:01";
  KitState.nextEventFlags = 0x08;
  KitState.nextEventArg = "1";
  const uint32_t tonesBefore = VideoState.toneCount;
  struct Poll {
    int day, hour, minute, second;  // day 0 is the test's date
  } polls[] = {{0, 10, 1, 0}, {0, 10, 1, 30}, {0, 10, 2, 0}, {1, 10, 1, 0}};
  for (const Poll& p : polls) {
    UseVirtualClock(kTestYear, kTestMonth, kTestDay + p.day, p.hour, p.minute, p.second);
    WatchdogPoll();
  }
  EXPECT_EQ(VideoState.toneCount - tonesBefore, 1u);
  EXPECT_EQ(KitState.nextEventArg, "1");  // the re-read chose neither line of the current minute
}

TEST_F(LocalSessionTest, EventWithAnInvalidTimeNeverRuns) {
  // The only line has an invalid time, so the search after the midnight event chooses it; its
  // first five characters must not make it run at 00:01.
  WriteFileBytes(dir().File("LOGOFF.ASC"), "Goodbye from the schedule\r\n");
  WriteFileBytes(dir().File("EVENTS.7"), "00:01x LOGOFF\r\n");
  SessionRecord.timeBaseClock = "00:00:00";
  KitState.lastKeyClock = "00:00:00";
  KitState.lastMinuteChecked = 59;  // the last check was at 23:59
  EXPECT_EXIT(
      {
        for (int minute = 0; minute <= 2; ++minute) {
          UseVirtualClock(kTestYear, kTestMonth, kTestDay, 0, minute, 0);
          WatchdogPoll();
        }
        std::fprintf(stderr, "still in session, next event %s\n", KitState.nextEventTime.ToStd().c_str());
        DosExit(3);
      },
      ExitedWithCode(3), HasSubstr("still in session, next event 00:01x"));
}

TEST_F(LocalSessionTest, LanguageOutsideTheFoldersTableTakesTheFirst) {
  // Five language folders; a caller's language outside 1..5 reads folder 1, never a slot past the
  // table. A TYPE event shows its file from the caller's folder.
  std::filesystem::create_directory(dir().File("one"));
  std::filesystem::create_directory(dir().File("five"));
  WriteFileBytes(dir().File("one/NEWS.ASC"), "News of folder one\r\n");
  WriteFileBytes(dir().File("five/NEWS.ASC"), "News of folder five\r\n");
  struct Case {
    uint8_t language;
    const char* shown;
  } cases[] = {
      {1, "folder one"}, {5, "folder five"}, {6, "folder one"}, {0, "folder one"}, {255, "folder one"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.language));
    VideoReset(25);
    NodeConfig.languageTextDir[1] = Str(std::string_view(dir().File("one")));
    NodeConfig.languageTextDir[5] = Str(std::string_view(dir().File("five")));
    SessionRecord.language = c.language;
    SessionRecord.pageLength = 24;
    KitState.pagePauseOn = false;  // each display starts a page of its own
    KitState.nextEventTime = "12:01";
    KitState.nextEventFlags = 0x26;
    KitState.nextEventArg = "NEWS";
    RunEvent();
    EXPECT_EQ(ScreenCount("News of"), 1);
    EXPECT_EQ(ScreenCount(c.shown), 1);
  }
}

}  // namespace
