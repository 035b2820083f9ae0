// The virtual clock and the clock services read through it: dates, times, delays, the step per
// read that lets busy loops make progress, and the service points a delay passes.
#include "platform/clock/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include "host/real_clock.h"
#include "platform/service.h"
#include "tests/support/support.h"

namespace {

// Sets, steps and replaces the clock, then checks what the date, time, millisecond and delay calls
// make of it. GetDate, GetTime and ClockMillis read either the virtual clock or an installed
// source, while Delay moves or sleeps on that same clock and runs the registered service hooks.
// The clock, its source and the hooks are global state, so a test has to start from a known
// setting. The first two tests work as a pair: one leaves the clock an hour ahead and the other
// looks for that hour.
TEST(Clock, StartsAtTheTestDateEveryTest) {
  const DosDate d = GetDate();
  const DosTime t = GetTime();
  EXPECT_EQ(d.year, kTestYear);
  EXPECT_EQ(d.month, kTestMonth);
  EXPECT_EQ(d.day, kTestDay);
  EXPECT_EQ(d.dayOfWeek, 5);  // Friday
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  AdvanceVirtualClock(3600 * 1000);  // the next test must not see this
}

// Would read 11 if the hour added at the end of the test above leaked through, so it proves this
// only when it runs after that test.
TEST(Clock, StartsAtTheTestDateEveryTestAgain) {
  EXPECT_EQ(GetTime().hour, 10);
}

TEST(Clock, CalendarFields) {
  struct Case {
    int year, month, day, hour, minute, second;
    int64_t advanceMs;
    // Weekdays count from 0 for Sunday. In the hundredths row, 15 s plus 1234 ms gives second 16
    // and 23 hundredths, with the last 4 ms not shown.
    DosDate date;
    DosTime time;
  } cases[] = {
      {1999, 12, 31, 23, 59, 59, 1000, {2000, 1, 1, 6}, {0, 0, 0, 0}},        // across a century
      {2024, 2, 28, 23, 0, 0, 3600 * 1000, {2024, 2, 29, 4}, {0, 0, 0, 0}},   // leap day
      {2100, 2, 28, 12, 0, 0, 86400 * 1000, {2100, 3, 1, 1}, {12, 0, 0, 0}},  // 2100 has no leap day
      {2026, 7, 4, 8, 30, 15, 1234, {2026, 7, 4, 6}, {8, 30, 16, 23}},        // hundredths
      {1969, 12, 31, 23, 59, 59, 0, {1969, 12, 31, 3}, {23, 59, 59, 0}},      // before 1970
  };
  for (const Case& c : cases) {
    UseVirtualClock(c.year, c.month, c.day, c.hour, c.minute, c.second);
    // The 1969 row adds nothing: counted from 1970 it is already at -1 second, where plain C++
    // division truncates toward zero and would land on 1 January 1970.
    AdvanceVirtualClock(c.advanceMs);
    const DosDate d = GetDate();
    const DosTime t = GetTime();
    EXPECT_EQ(d.year, c.date.year) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(d.month, c.date.month) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(d.day, c.date.day) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(d.dayOfWeek, c.date.dayOfWeek) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(t.hour, c.time.hour) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(t.minute, c.time.minute) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(t.second, c.time.second) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(t.hundredths, c.time.hundredths) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(Clock, StepPerReadMovesTheClockAfterEachReading) {
  VirtualClock.stepPerReadMs = 250;
  const int64_t first = ClockMillis();
  // A reading returns the old value and then adds the step. GetTime and GetDate cost one step
  // each, so they read at 500 and 750 and the last reading is at 1000.
  EXPECT_EQ(ClockMillis(), first + 250);
  GetTime();
  GetDate();
  EXPECT_EQ(ClockMillis(), first + 1000);
}

struct Counters {
  int flushes = 0;
  int polls = 0;
  int64_t clockAtFlush = 0;
};

TEST(Clock, DelayFlushesBeforeItWaitsThenAdvances) {
  Counters n;
  ServiceHooks hooks;
  hooks.ctx = &n;
  hooks.flush = [](void* ctx) {
    auto* c = static_cast<Counters*>(ctx);
    ++c->flushes;
    // Read straight from the field, because a ClockMillis call would itself move the clock
    // whenever a step per read is set.
    c->clockAtFlush = VirtualClock.nowMs;
  };
  hooks.poll = [](void* ctx) { ++static_cast<Counters*>(ctx)->polls; };
  RegisterService(hooks);
  const int64_t before = VirtualClock.nowMs;
  Delay(1500);
  // The hooks hold a pointer to the local n, so they must be gone before the test returns.
  ClearServices();
  EXPECT_EQ(n.flushes, 1);
  EXPECT_EQ(n.clockAtFlush, before);  // output went out before the wait, not after it
  EXPECT_EQ(n.polls, 1);
  EXPECT_EQ(VirtualClock.nowMs, before + 1500);
}

TEST(Clock, InstalledSourceIsReadAndSleptOn) {
  struct Fake {
    int64_t now = 0;
    uint32_t slept = 0;
  } fake;
  fake.now = (int64_t{19859} * 86400 + 13 * 3600) * 1000;  // 2024-05-16 13:00
  ClockSource source;
  source.ctx = &fake;
  source.nowMs = [](void* ctx) { return static_cast<Fake*>(ctx)->now; };
  source.sleepMs = [](void* ctx, uint32_t ms) { static_cast<Fake*>(ctx)->slept += ms; };
  SetClockSource(source);
  EXPECT_EQ(GetTime().hour, 13);
  EXPECT_EQ(GetDate().day, 16);
  Delay(40);
  EXPECT_EQ(fake.slept, 40u);
  // The fake sleep only adds up its requests and leaves now alone, so the two values match
  // exactly.
  EXPECT_EQ(ClockMillis(), fake.now);  // no monotonic reading: the wall clock
  source.monotonicMs = [](void*) { return int64_t{42}; };
  SetClockSource(source);
  EXPECT_EQ(ClockMillis(), 42);
  // Only ClockMillis switches to the monotonic reading; 42 ms taken as wall time would give hour
  // 0.
  EXPECT_EQ(GetTime().hour, 13);
  // An empty source falls back to the virtual clock rather than calling through null.
  SetClockSource(ClockSource{});
  EXPECT_EQ(GetTime().hour, 10);
}

TEST(RealClock, LocalWallTimeAndShortSleeps) {
  InstallRealClock();
  const time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  const DosDate d = GetDate();
  EXPECT_EQ(d.year, local.tm_year + 1900);
  EXPECT_EQ(d.dayOfWeek, local.tm_wday);
  const int64_t before = ClockMillis();
  Delay(2);
  // Only a lower bound, since a real sleep may last longer than asked.
  EXPECT_GE(ClockMillis() - before, 2);
}

}  // namespace
