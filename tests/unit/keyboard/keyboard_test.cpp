// The BIOS keyboard buffer and the service points behind the key-pressed test: key order, extended
// keys as 0 and the scan code, a full buffer, the idle yield after a run of empty tests, the yield
// until an alarm, and what ServiceIdle hands the host's sleeper.
#include "platform/keyboard/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock/clock.h"
#include "platform/service.h"
#include "tests/support/kit_reset.h"
#include "tests/support/support.h"

namespace {

struct Host {
  int polls = 0;
  int flushes = 0;
  int pushKeyOnPoll = -1;  // the poll (1-based) on which a key arrives, -1 never
  int fd = -1;             // what waitFd answers
  int pollEveryMs = -1;    // what pollEveryMs answers
};

struct Sleeps {
  int calls = 0;
  int flushesBefore = 0;  // host flushes seen when the sleeper was called
  int maxMs = 0;
  std::vector<int> fds;
  bool pushKey = false;  // a key arrives while asleep
};
Host* TheHost = nullptr;
Sleeps* TheSleeps = nullptr;

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    TheHost = &host_;
    TheSleeps = &sleeps_;
    ServiceHooks hooks;
    hooks.ctx = &host_;
    hooks.poll = [](void* ctx) {
      Host& h = *static_cast<Host*>(ctx);
      if (++h.polls == h.pushKeyOnPoll) KeyboardPushChar('k');
    };
    hooks.flush = [](void* ctx) { ++static_cast<Host*>(ctx)->flushes; };
    hooks.waitFd = [](void* ctx) { return static_cast<Host*>(ctx)->fd; };
    hooks.pollEveryMs = [](void* ctx) { return static_cast<Host*>(ctx)->pollEveryMs; };
    RegisterService(hooks);
    SetIdleSleeper([](const int* fds, int count, int maxMs) {
      Sleeps& s = *TheSleeps;
      ++s.calls;
      s.flushesBefore = TheHost->flushes;
      s.maxMs = maxMs;
      s.fds.assign(fds, fds + count);
      if (s.pushKey) KeyboardPushExtended(0x3B);
    });
  }
  void TearDown() override {
    ClearServices();
    SetIdleSleeper(nullptr);
  }
  Host host_;
  Sleeps sleeps_;
};

TEST_F(Keyboard, OrdinaryAndExtendedKeysInOrder) {
  KeyboardPushChar('a');
  KeyboardPushExtended(0x44);  // F10
  KeyboardPush(0xE0, 0x48);    // grey cursor up
  KeyboardPush(0xE0, 0);       // the character E0h typed on the keypad
  KeyboardPush('\r', 0x1C);    // Enter: a character with its scan code reads as the character
  const uint8_t want[] = {'a', 0, 0x44, 0, 0x48, 0xE0, '\r'};
  for (uint8_t w : want) {
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), w);
  }
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Keyboard, FullBufferDropsFurtherKeysAndClearEmptiesIt) {
  for (int i = 0; i < kKeyboardBufferSize + 5; ++i) KeyboardPushChar(static_cast<uint8_t>('0' + i % 10));
  EXPECT_EQ(KeyboardBuffer.count, kKeyboardBufferSize);
  for (int i = 0; i < kKeyboardBufferSize; ++i) ASSERT_EQ(ReadKey(), '0' + i % 10);
  KeyboardPushChar('x');  // wraps round the ring
  EXPECT_EQ(ReadKey(), 'x');
  KeyboardPushExtended(0x3B);
  EXPECT_EQ(ReadKey(), 0);
  KeyboardClear();  // the owed scan code goes too
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Keyboard, IdleYieldAfterARunOfEmptyTests) {
  host_.fd = 7;
  for (int i = 1; i < 64; ++i) ASSERT_FALSE(KeyPressed()) << i;
  EXPECT_EQ(sleeps_.calls, 0);
  EXPECT_FALSE(KeyPressed());  // the 64th empty test sleeps
  EXPECT_EQ(sleeps_.calls, 1);
  EXPECT_EQ(sleeps_.maxMs, kKeyIdleSleepMs);
  EXPECT_EQ(sleeps_.fds, std::vector<int>{7});
  EXPECT_GE(sleeps_.flushesBefore, 1);  // output flushed before the sleep
  for (int i = 1; i < 64; ++i) KeyPressed();
  EXPECT_EQ(sleeps_.calls, 1);  // the run starts over
  KeyPressed();
  EXPECT_EQ(sleeps_.calls, 2);
}

TEST_F(Keyboard, AKeyEndsTheEmptyRun) {
  for (int i = 0; i < 60; ++i) KeyPressed();
  KeyboardPushChar('z');
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'z');
  for (int i = 0; i < 60; ++i) KeyPressed();
  EXPECT_EQ(sleeps_.calls, 0);
}

TEST_F(Keyboard, KeyArrivingDuringTheSleepIsSeenAtOnce) {
  sleeps_.pushKey = true;
  for (int i = 1; i < 64; ++i) KeyPressed();
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 0x3B);
}

TEST_F(Keyboard, ReadKeyWaitsThroughKeyPressed) {
  host_.pushKeyOnPoll = 200;
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_EQ(host_.polls, 200);  // no poll after the key came
  EXPECT_EQ(sleeps_.calls, 3);  // 64 tests and one poll after each sleep: 65 polls a yield
}

// What one test installs in the service table (a backend, a sleeper, a probe, an alarm) must not
// reach the next one, even when the test ends before taking it away.
TEST_F(Keyboard, TheTestResetLeavesTheServiceTableAsAtStart) {
  SetProgramInputProbe([] { return true; });
  ServiceSetAlarm(DosTime{}, DosTime{0, 0, 1, 0});
  ResetKitState();
  ServicePoll();
  ServiceIdle(5);
  EXPECT_EQ(host_.polls, 0);
  EXPECT_EQ(host_.flushes, 0);
  EXPECT_EQ(sleeps_.calls, 0);
  EXPECT_FALSE(ServiceAlarmSet());
  EXPECT_FALSE(ServiceInputWaiting(true));
}

TEST_F(Keyboard, IdleWithoutSleeperOnlyFlushesAndSkipsAbsentDescriptors) {
  ServiceIdle(5);
  EXPECT_EQ(sleeps_.calls, 1);
  EXPECT_TRUE(sleeps_.fds.empty());  // waitFd answered -1
  SetIdleSleeper(nullptr);
  const int flushes = host_.flushes;
  ServiceIdle(5);
  EXPECT_EQ(host_.flushes, flushes + 1);
  EXPECT_EQ(sleeps_.calls, 1);
}

DosTime At(int hour, int minute, int second, int hundredths = 0) {
  return DosTime{static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), static_cast<uint8_t>(second),
                 static_cast<uint8_t>(hundredths)};
}

TEST_F(Keyboard, AlarmSleepLastsExactlyUntilTheAlarm) {
  struct Case {
    const char* name;
    DosTime reading, at;
    int clockMs;    // the clock when the test sleeps: ms after 10:00:00 (negative: before)
    int pollEvery;  // the backend's poll interval, -1 none
    int wantCalls;  // sleeper calls
    int wantMaxMs;
  };
  const Case cases[] = {
      {"NextMinute", At(10, 0, 0), At(10, 1, 0), 0, -1, 1, 60000},
      {"ReadingTakenEarlier", At(9, 59, 59, 50), At(10, 1, 0), 250, -1, 1, 59750},
      {"OneMsLeft", At(10, 0, 30), At(10, 1, 0), 59999, -1, 1, 1},
      {"AlreadyDue", At(10, 0, 30), At(10, 1, 0), 60000, -1, 0, 0},
      {"PassedLongAgo", At(10, 0, 30), At(10, 1, 0), 3 * 3600 * 1000, -1, 0, 0},
      {"AcrossMidnight", At(23, 59, 45), At(0, 0, 0), -36015000, -1, 1, 15000},
      {"BackendPollsSooner", At(10, 0, 0), At(10, 1, 0), 0, 20, 1, 20},
      {"BackendPollsLater", At(10, 0, 0), At(10, 0, 5), 0, 9000, 1, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseVirtualClock(kTestYear, kTestMonth, kTestDay, 10, 0, 0);
    VirtualClock.nowMs += c.clockMs;
    host_.pollEveryMs = c.pollEvery;
    sleeps_ = Sleeps{};
    KeyPressed();  // no input since: the next test is quiet
    ServiceSetAlarm(c.reading, c.at);
    const int flushes = host_.flushes;
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(sleeps_.calls, c.wantCalls);
    if (c.wantCalls) {
      EXPECT_EQ(sleeps_.maxMs, c.wantMaxMs);
    }
    EXPECT_GT(host_.flushes, flushes);  // flushed whether it slept or not
    EXPECT_FALSE(ServiceAlarmSet());    // the test took it
  }
}

TEST_F(Keyboard, InputSinceThePreviousTestSkipsTheAlarmSleep) {
  KeyPressed();
  ServiceNoteInput();  // a line byte reached the driver between the two tests
  ServiceSetAlarm(At(10, 0, 0), At(10, 1, 0));
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(sleeps_.calls, 0);
  EXPECT_FALSE(ServiceAlarmSet());
  ServiceSetAlarm(At(10, 0, 0), At(10, 1, 0));
  EXPECT_FALSE(KeyPressed());  // quiet now
  EXPECT_EQ(sleeps_.calls, 1);
  // Input on every test that never becomes a key keeps it awake for a run of 64 tests at most.
  for (int i = 1; i < 64; ++i) {
    ServiceNoteInput();
    ServiceSetAlarm(At(10, 0, 0), At(10, 1, 0));
    ASSERT_FALSE(KeyPressed());
  }
  EXPECT_EQ(sleeps_.calls, 1);
  ServiceNoteInput();
  ServiceSetAlarm(At(10, 0, 0), At(10, 1, 0));
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(sleeps_.calls, 2);
  // A key waiting takes the alarm without a sleep; without an alarm the old yield counts again.
  KeyboardPushChar('a');
  ServiceSetAlarm(At(10, 0, 0), At(10, 1, 0));
  EXPECT_TRUE(KeyPressed());
  EXPECT_FALSE(ServiceAlarmSet());
  EXPECT_EQ(sleeps_.calls, 2);
}

TEST_F(Keyboard, KeyArrivingDuringTheAlarmSleepIsSeenAtOnce) {
  KeyPressed();
  sleeps_.pushKey = true;
  ServiceSetAlarm(At(10, 0, 0), At(10, 1, 0));
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 0x3B);
}

}  // namespace
