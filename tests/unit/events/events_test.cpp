// Timed events: the search for the next event in EVENTS.<node>, running an event at its minute and
// the status line's description. Files live in a temp directory; the clock is the virtual one.
#include "kit/session/events.h"

#include <filesystem>
#include <string>

#include "kit/frame/records.h"
#include "kit/frame/startup.h"
#include "platform/clock/clock.h"
#include "platform/video/video.h"
#include "tests/support/support.h"

namespace {

// Start values of a session: the built-in midnight reset, and no event run yet.
void ResetEventState() {
  KitState = {};
  SetKitStartValues();
}

class EventsTest : public TempDirTest {
 protected:
  void SetUp() override {
    NodeConfig.dataDir = Str(std::string_view(dir().path()));
    SessionRecord.nodeNumber = 7;
    SessionRecord.language = 1;
    ResetEventState();
  }
  void WriteEvents(const std::string& text) { WriteFileBytes(dir().File("EVENTS.7"), text); }
};

struct SearchCase {
  const char* name;
  int hour, minute, second;  // clock at the search
  const char* file;          // EVENTS.7
  const char* lastTime;      // time of the event that ran last
  const char* nextTime;      // expected next event
  uint8_t nextFlags;
  const char* nextArg;
};

const SearchCase kSearchCases[] = {
    {"NearestFirst", 21, 0, 0, "22:00 LOGOFF\r\n21:30 BEEP 2\r\n", "xx:xx", "21:30", 0x08, "2"},
    {"AfterTheBeepTheLogoff", 21, 30, 5, "22:00 LOGOFF\r\n21:30 BEEP 2\r\n", "21:30", "22:00", 0x29, ""},
    {"LineFeedEnds", 21, 0, 0, "22:00 LOGOFF\n21:30 BEEP 2\n", "xx:xx", "21:30", 0x08, "2"},
    {"BeforeMidnightFirst", 23, 50, 0, "00:10 RESET\r\n23:59 BEEP 1\r\n", "xx:xx", "23:59", 0x08, "1"},
    {"AcrossMidnight", 23, 59, 10, "00:10 RESET\r\n23:59 BEEP 1\r\n", "23:59", "00:10", 0x11, ""},
    {"SameDistanceLaterLineWins", 22, 0, 0, "23:00 RUN NIGHTLY\r\n23:00 RESET\r\n", "xx:xx", "23:00", 0x11,
     ""},
    {"SameDistanceLaterLineWinsReversed", 22, 0, 0, "23:00 RESET\r\n23:00 RUN NIGHTLY\r\n", "xx:xx", "23:00",
     0x17, "NIGHTLY"},
    {"CurrentMinuteSkipped", 12, 0, 10, "12:00 TYPE NEWS\r\n", "xx:xx", "00:00", 0x01, ""},
    {"CurrentMinuteChosenLater", 12, 1, 0, "12:00 TYPE NEWS\r\n", "xx:xx", "12:00", 0x26, "NEWS"},
    {"KeywordReplacesFlags", 22, 0, 0, "23:00 OFFHOOK LOGOFF\r\n", "xx:xx", "23:00", 0x29, ""},
    {"WhoBitsCarryOver", 22, 0, 0, "23:00 logoff offhook\r\n", "xx:xx", "23:00", 0xA0, ""},
    {"CommentsSkippedLastInvalidChosen", 10, 0, 0, "; 10:30 RESET\r\n25:00 RESET\r\n10:5 BEEP 1\r\n", "xx:xx",
     "10:5", 0x08, "1"},
    {"ValidTimeBeatsInvalid", 10, 0, 0, "25:00 RESET\r\n11:00 BEEP 3\r\nxx BEEP 9\r\n\r\n", "xx:xx", "11:00",
     0x08, "3"},
    // A comment is skipped even where, as the last line with an invalid time, it would win.
    {"CommentNeverChosen", 10, 0, 0, "25:00 RESET\r\n;10:30 BEEP 3\r\n", "xx:xx", "25:00", 0x11, ""},
    // Read again after the minute of the event that ran (a long beep can carry the clock over),
    // the file does not bring that event back.
    {"RanEventSkippedAfterItsMinute", 10, 2, 0, "10:01 BEEP 3\r\n", "10:01", "00:00", 0x01, ""},
    // An invalid time stays whole, so that its first five characters are never taken for a time.
    {"InvalidTimeKeptWhole", 0, 0, 0, "00:01x LOGOFF\r\n", "00:00", "00:01x", 0x29, ""},
    {"NoKeywordMovesTimeOnly", 10, 0, 0, "11:00 HELLO THERE\r\n", "xx:xx", "11:00", 0x01, ""},
    {"NothingAfterTimeChangesNothing", 10, 0, 0, "11:00\r\n", "xx:xx", "00:00", 0x01, ""},
    {"ArgumentCutTo30", 10, 0, 0, "11:00 TYPE ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\r\n", "xx:xx", "11:00",
     0x26, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
};

class EventSearchTest : public EventsTest, public ::testing::WithParamInterface<SearchCase> {};

// The process's open descriptors: a search runs once a minute for the whole session.
int OpenDescriptors() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.exists() ? 1 : 0;
  return n;
}

TEST_P(EventSearchTest, ChoosesTheNextEvent) {
  const SearchCase& c = GetParam();
  WriteEvents(c.file);
  UseVirtualClock(kTestYear, kTestMonth, kTestDay, c.hour, c.minute, c.second);
  KitState.lastEvent.time = c.lastTime;
  const int open = OpenDescriptors();
  FindNextEvent();
  EXPECT_EQ(OpenDescriptors(), open) << "the events file was left open";
  EXPECT_EQ(KitState.nextEventTime.ToStd(), c.nextTime);
  EXPECT_EQ(KitState.nextEventFlags, c.nextFlags);
  EXPECT_EQ(KitState.nextEventArg.ToStd(), c.nextArg);
}

INSTANTIATE_TEST_SUITE_P(Table, EventSearchTest, ::testing::ValuesIn(kSearchCases),
                         [](const ::testing::TestParamInfo<SearchCase>& p) { return p.param.name; });

TEST_F(EventsTest, NoEventsFileLeavesTheNextEvent) {
  KitState.nextEventTime = "21:30";
  KitState.nextEventFlags = 0x08;
  KitState.nextEventArg = "2";
  FindNextEvent();
  EXPECT_EQ(KitState.nextEventTime, "21:30");
  EXPECT_EQ(KitState.nextEventFlags, 0x08);
  EXPECT_EQ(KitState.nextEventArg, "2");
}

struct BeepCase {
  const char* arg;
  uint32_t tones;
};

TEST_F(EventsTest, BeepSoundsItsCountAndLeavesTheBorderRed) {
  const BeepCase cases[] = {{"2", 2}, {"0", 0}, {"-2", 0}, {"x", 0}};
  for (const BeepCase& c : cases) {
    SCOPED_TRACE(c.arg);
    ResetEventState();
    KitState.nextEventTime = "21:30";
    KitState.nextEventFlags = 0x08;
    KitState.nextEventArg = c.arg;
    const uint32_t tonesBefore = VideoState.toneCount;
    const int64_t before = VirtualClock.nowMs;
    RunEvent();
    EXPECT_EQ(VideoState.toneCount - tonesBefore, c.tones);
    EXPECT_EQ(VirtualClock.nowMs - before, 150 * static_cast<int64_t>(c.tones));  // 50 ms gap, 100 ms tone
    EXPECT_EQ(VideoState.speakerHz, 0);
    EXPECT_EQ(VideoState.borderColour, 4);
    EXPECT_EQ(KitState.lastEvent.time, "21:30");
    EXPECT_EQ(KitState.lastEvent.flags, 0x08);
    EXPECT_EQ(KitState.lastEvent.arg, c.arg);
    EXPECT_FALSE(KitState.forcedLogoffPending);
  }
}

TEST_F(EventsTest, KindDecidesLogoffAndBorder) {
  struct Case {
    uint8_t flags;
    bool logoff;
    uint8_t border;
  };
  const Case cases[] = {
      {0x11, false, 0},  // reset: border back
      {0x03, false, 0},  // online door
      {0x29, true, 4},   // forced logoff
      {0x0B, true, 4},   // kind 11 counts as a logoff too
      {0x05, false, 4},  // cd stop leaves it red
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flags));
    ResetEventState();
    KitState.nextEventTime = "22:00";
    KitState.nextEventFlags = c.flags;
    RunEvent();
    EXPECT_EQ(KitState.forcedLogoffPending, c.logoff);
    EXPECT_EQ(VideoState.borderColour, c.border);
  }
}

struct DescribeCase {
  const char* time;
  uint8_t flags;
  const char* arg;
  const char* expected;
};

TEST(DescribeNextEvent, FiftyColumns) {
  const DescribeCase cases[] = {
      {"00:00", 0x01, "", "00:00 BBS Reset                       -      Both "},
      {"23:00", 0x97, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "23:00 Offline Door ABCDEFGHIJKLMNOPQOffhook  No   "},
      {"22:00", 0x69, "", "22:00 Forced Logoff                 Onhook   Yes  "},
      {"02:00", 0x08, "3", "02:00 Beep 3                          -      Both "},
      {"04:00", 0x04, "7", "04:00 Cd Start Track:7                -      Both "},
      {"05:00", 0x0C, "", "                                      -      Both "},
  };
  for (const DescribeCase& c : cases) {
    KitState = {};
    KitState.nextEventTime = c.time;
    KitState.nextEventFlags = c.flags;
    KitState.nextEventArg = c.arg;
    Str text = DescribeNextEvent();
    EXPECT_EQ(text.Length(), 50);
    EXPECT_EQ(text.ToStd(), c.expected);
  }
}

}  // namespace
