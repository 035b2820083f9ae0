// The key wait's idle sleep on the virtual clock: a sleeper that moves the clock by what it is
// asked shows that each sleep ends exactly at the next moment a timed rule can change (the next
// clock minute) and never after it, that the rules then fire at the same clock times as in the
// busy loop, and that input during a sleep ends it at once.
#include <cstdio>
#include <string>
#include <vector>

#include "kit/comm/comm_port.h"
#include "kit/frame/helpers.h"
#include "kit/session/input.h"
#include "kit/session/watchdog.h"
#include "platform/service.h"
#include "tests/support/fake_line.h"
#include "tests/unit/session/session_fixture.h"

namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

std::string ClockText() {
  const int32_t ms = ClockTimeOfDayMs();
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  return text;
}

// The sleeper: logs "start+maxMs", then sleeps on the virtual clock. A scripted wake (a key, a
// caller's byte, a lost carrier) at a moment inside the sleep ends it there instead.
struct SleepLog {
  std::vector<std::string> sleeps;
  std::vector<bool> blanked;  // KitState.screenBlanked at each sleep
  int64_t wakeAtMs = -1;      // virtual clock moment of the scripted wake, -1 none
  void (*onWake)() = nullptr;
};
SleepLog* TheLog = nullptr;

void VirtualSleeper(const int*, int, int maxMs) {
  SleepLog& log = *TheLog;
  log.sleeps.push_back(ClockText() + "+" + std::to_string(maxMs));
  log.blanked.push_back(KitState.screenBlanked);
  const int64_t end = VirtualClock.nowMs + maxMs;
  if (log.wakeAtMs >= 0 && log.wakeAtMs <= end) {
    VirtualClock.nowMs = log.wakeAtMs;
    log.wakeAtMs = -1;
    if (log.onWake) log.onWake();
    return;
  }
  VirtualClock.nowMs = end;
}

// From inside an ended child: every sleep and the clock at the end.
void ReportSleeps(int) {
  std::string text = "sleeps";
  for (const std::string& s : TheLog->sleeps) text += " " + s;
  std::fprintf(stderr, "%s ended at %s\n", text.c_str(), ClockText().c_str());
}

int64_t AtMs(int hour, int minute, int second, int ms) {
  const int32_t now = ClockTimeOfDayMs();
  return VirtualClock.nowMs - now + ((hour * 60 + minute) * 60 + second) * 1000 + ms;
}

class IdleWaitTest : public LocalSessionTest {
 protected:
  void SetUp() override {
    LocalSessionTest::SetUp();
    TheLog = &log_;
    SetIdleSleeper(VirtualSleeper);
  }
  void TearDown() override {
    SetIdleSleeper(nullptr);
    TheLog = nullptr;
    LocalSessionTest::TearDown();
  }
  void StartAt(int hour, int minute, int second, int ms) {
    UseVirtualClock(kTestYear, kTestMonth, kTestDay, hour, minute, second);
    VirtualClock.nowMs += ms;
  }
  SleepLog log_;
};

struct TimeoutCase {
  int hour, minute, second, ms;  // the wait begins here
  const char* expected;          // the sleeps and the end of the session
};

class IdleTimeoutSleepTest : public IdleWaitTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(IdleTimeoutSleepTest, EachSleepEndsAtTheNextMinuteAndTheTimeOutKeepsItsMoment) {
  const TimeoutCase& c = GetParam();
  StartAt(c.hour, c.minute, c.second, c.ms);
  SessionRecord.timeBaseClock = ClockNow();  // the caller's time is not what ends these waits
  EXPECT_EXIT(
      {
        AddExitHook(ReportSleeps);
        WaitRawKey();
      },
      ExitedWithCode(0), AllOf(HasSubstr("User timeout"), HasSubstr(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdleTimeoutSleepTest,
    ::testing::Values(
        TimeoutCase{10, 3, 30, 250,
                    "sleeps 10:03:30.250+29750 10:04:00.000+60000 10:05:00.000+60000 10:06:00.000+60000 "
                    "10:07:00.000+60000 ended at 10:08:00.000"},
        TimeoutCase{10, 0, 30, 0,
                    "sleeps 10:00:30.000+30000 10:01:00.000+60000 10:02:00.000+60000 10:03:00.000+60000 "
                    "10:04:00.000+60000 10:05:00.000+60000 ended at 10:06:00.000"},
        // Across midnight the next minute is 00:00 of the next day, 15 s away.
        TimeoutCase{23, 59, 45, 0,
                    "sleeps 23:59:45.000+15000 00:00:00.000+60000 00:01:00.000+60000 00:02:00.000+60000 "
                    "00:03:00.000+60000 ended at 00:04:00.000"}));

TEST_F(IdleWaitTest, TimeWarningAndExpiryComeAtTheirMinute) {
  // 240 s from 10:00:00: 180 left at 10:01 (no warning yet), 120 at 10:02, none at 10:04.
  KitState.timeLimitSeconds = 240;
  StartAt(10, 0, 10, 0);
  EXPECT_EXIT(
      {
        AddExitHook(ReportSleeps);
        WaitRawKey();
      },
      ExitedWithCode(0),
      AllOf(HasSubstr("Usertime expired"),
            HasSubstr("sleeps 10:00:10.000+50000 10:01:00.000+60000 "
                      "10:02:00.000+60000 10:03:00.000+60000 ended at 10:04:00.000")));
  KitState.timeLimitSeconds = 240;
  log_.wakeAtMs = AtMs(10, 2, 0, 1);
  log_.onWake = [] { KeyboardPushChar('k'); };
  EXPECT_EQ(WaitRawKey(), 'k');
  EXPECT_EQ(ScreenCount("Three minutes left!"), 1);
  EXPECT_THAT(log_.sleeps, ElementsAre("10:00:10.000+50000", "10:01:00.000+60000", "10:02:00.000+60000"));
}

TEST_F(IdleWaitTest, ForcedLogoffEventStartsAtItsMinute) {
  KitState.nextEventTime = "10:02";
  KitState.nextEventFlags = 0x29;
  StartAt(10, 0, 59, 999);
  EXPECT_EXIT(
      {
        AddExitHook(ReportSleeps);
        WaitRawKey();
      },
      ExitedWithCode(0),
      AllOf(HasSubstr("Forced logoff"),
            HasSubstr("sleeps 10:00:59.999+1 10:01:00.000+60000 ended at 10:02:00.000")));
}

TEST_F(IdleWaitTest, BlankerDarkensAtItsMinuteAndTheKeyThatEndsTheSleepLightsIt) {
  NodeConfig.screenBlankerOn = true;
  NodeConfig.screenBlankSeconds = 120;  // dark once 180 s have passed since the local key at 10:00
  StartAt(10, 0, 0, 500);
  log_.wakeAtMs = AtMs(10, 3, 20, 0);
  log_.onWake = [] { KeyboardPushChar('z'); };
  EXPECT_EQ(WaitRawKey(), 'z');
  EXPECT_THAT(log_.sleeps, ElementsAre("10:00:00.500+59500", "10:01:00.000+60000", "10:02:00.000+60000",
                                       "10:03:00.000+60000"));
  EXPECT_THAT(log_.blanked, ElementsAre(false, false, false, true));
  EXPECT_FALSE(KitState.screenBlanked);
  EXPECT_EQ(ClockText(), "10:03:20.000");
}

TEST_F(IdleWaitTest, ChatPollsSleepFromTheirPreviousReading) {
  // A chat loop polls the watchdog alone; its alarm comes from the reading of its previous poll.
  StartAt(10, 0, 15, 0);
  EXPECT_FALSE(WatchdogPoll());
  EXPECT_FALSE(WatchdogPoll());
  EXPECT_FALSE(WatchdogPoll());
  ASSERT_GE(log_.sleeps.size(), 2u);
  EXPECT_EQ(log_.sleeps[log_.sleeps.size() - 2], "10:00:15.000+45000");
  EXPECT_EQ(log_.sleeps.back(), "10:01:00.000+60000");
}

class RemoteIdleWaitTest : public IdleWaitTest {
 protected:
  void SetUp() override {
    IdleWaitTest::SetUp();
    SessionRecord.localMode = false;
    ConnectFakeCaller(line_, 2);
    line_.TakeWritten();
    TheLine = &line_;
  }
  void TearDown() override {
    DetachComLines();
    TheLine = nullptr;
    IdleWaitTest::TearDown();
  }
  static FakeLine* TheLine;
  FakeLine line_;
};
FakeLine* RemoteIdleWaitTest::TheLine = nullptr;

TEST_F(RemoteIdleWaitTest, CallerByteWakesTheSleepAndIsReadAtOnce) {
  StartAt(10, 0, 5, 0);
  log_.wakeAtMs = AtMs(10, 0, 7, 300);
  log_.onWake = [] { TheLine->Type("q"); };
  EXPECT_EQ(WaitRawKey(), 'q');
  EXPECT_EQ(KitState.lastKeySource, 2);
  EXPECT_THAT(log_.sleeps, ElementsAre("10:00:05.000+55000"));
  EXPECT_EQ(ClockText(), "10:00:07.300");
}

TEST_F(RemoteIdleWaitTest, ByteAlreadyOnTheLineIsNeverSleptOn) {
  // The byte reaches the driver's ring at a port access of the pass, after the pass may already
  // have looked for one: the pass after it takes it without sleeping.
  StartAt(10, 0, 5, 0);
  line_.Type("w");
  EXPECT_EQ(WaitRawKey(), 'w');
  EXPECT_TRUE(log_.sleeps.empty());
  EXPECT_EQ(ClockText(), "10:00:05.000");
}

TEST_F(RemoteIdleWaitTest, CarrierLostDuringTheSleepEndsTheSessionThen) {
  StartAt(10, 0, 5, 0);
  log_.wakeAtMs = AtMs(10, 0, 9, 0);
  log_.onWake = [] { TheLine->SetCarrier(false); };
  EXPECT_EXIT(
      {
        AddExitHook(ReportSleeps);
        WaitRawKey();
      },
      // The end comes a second after the carrier went: the hang-up holds DTR down that long.
      ExitedWithCode(0),
      AllOf(HasSubstr("Lost carrier"), HasSubstr("sleeps 10:00:05.000+55000 ended at 10:00:10.000")));
}

TEST_F(IdleWaitTest, RemoteNodeWithoutALineEndsWithoutSleeping) {
  // A remote node whose port is wired to nothing never had a carrier, so no change of it wakes a
  // sleep; in the clock's first minute of the hour the first pass is no new minute either.
  NodeConfig.portSpeed = 9600;
  SessionRecord.localMode = false;
  StartAt(10, 0, 5, 0);
  EXPECT_EXIT(
      {
        AddExitHook(ReportSleeps);
        WaitRawKey();
      },
      ExitedWithCode(0), AllOf(HasSubstr("Lost carrier"), HasSubstr("sleeps ended at 10:00:05.000")));
}

}  // namespace
