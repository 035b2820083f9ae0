// The system clock: date, time and milliseconds read through the installed ClockSource, and the
// millisecond delay. Without a source the virtual clock answers, so tests are deterministic by default.
// Calendar arithmetic is done here on local milliseconds; the host only supplies the number.
#include "platform/clock/clock.h"

#include "platform/clock/calendar.h"
#include "platform/service.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerDay = 86400 * kMsPerSecond;

constexpr int64_t LocalMs(int year, int month, int day, int hour, int minute, int second) {
  return DaysFromCivil(year, month, day) * kMsPerDay + ((hour * 60 + minute) * 60 + second) * kMsPerSecond;
}

int64_t VirtualNow(void*) {
  int64_t now = VirtualClock.nowMs;
  VirtualClock.nowMs += VirtualClock.stepPerReadMs;
  return now;
}

void VirtualSleep(void*, uint32_t ms) {
  VirtualClock.nowMs += ms;
}

constexpr ClockSource kVirtualSource = {nullptr, VirtualNow, VirtualSleep};

ClockSource CurrentSource = kVirtualSource;

int64_t ReadNow() {
  return CurrentSource.nowMs ? CurrentSource.nowMs(CurrentSource.ctx) : VirtualNow(nullptr);
}

}  // namespace

// Until someone sets it: Friday 2024-05-17 10:00:00.
VirtualClockState VirtualClock = {LocalMs(2024, 5, 17, 10, 0, 0), 0};

void SetClockSource(const ClockSource& source) {
  CurrentSource = source.nowMs ? source : kVirtualSource;
}

DosTime GetTime() {
  const int32_t inDay = ClockTimeOfDayMs();
  DosTime t;
  t.hour = static_cast<uint8_t>(inDay / 3600000);
  t.minute = static_cast<uint8_t>(inDay / 60000 % 60);
  t.second = static_cast<uint8_t>(inDay / 1000 % 60);
  t.hundredths = static_cast<uint8_t>(inDay % 1000 / 10);
  return t;
}

DosDate GetDate() {
  const int64_t days = FloorDiv(ReadNow(), kMsPerDay);
  const CivilDate c = CivilFromDays(days);
  DosDate d;
  d.year = static_cast<uint16_t>(c.year);
  d.month = static_cast<uint8_t>(c.month);
  d.day = static_cast<uint8_t>(c.day);
  // 1970-01-01 was a Thursday (4).
  const int64_t dow = (days % 7 + 7 + 4) % 7;
  d.dayOfWeek = static_cast<uint8_t>(dow);
  return d;
}

int32_t ClockTimeOfDayMs() {
  const int64_t ms = ReadNow();
  return static_cast<int32_t>(ms - FloorDiv(ms, kMsPerDay) * kMsPerDay);
}

int64_t ClockMillis() {
  if (CurrentSource.nowMs && CurrentSource.monotonicMs) return CurrentSource.monotonicMs(CurrentSource.ctx);
  return ReadNow();
}

void Delay(uint32_t ms) {
  // Whatever the program printed before it waits must be on its way first ("Processing" dots).
  ServiceFlush();
  if (CurrentSource.sleepMs) {
    CurrentSource.sleepMs(CurrentSource.ctx, ms);
  } else {
    VirtualSleep(nullptr, ms);
  }
  ServicePoll();
}

void UseVirtualClock(int year, int month, int day, int hour, int minute, int second) {
  VirtualClock.nowMs = LocalMs(year, month, day, hour, minute, second);
  VirtualClock.stepPerReadMs = 0;
  CurrentSource = kVirtualSource;
}

void AdvanceVirtualClock(int64_t ms) {
  VirtualClock.nowMs += ms;
}
