// The real ClockSource: local wall time in milliseconds (the DOS clock is local time, so the zone's
// offset is folded in here) and nanosleep for Delay. The platform does all calendar arithmetic.
#include "host/real_clock.h"

#include <errno.h>
#include <time.h>

#include "platform/clock/clock.h"

namespace {

int64_t RealNowMs(void*) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The busy key wait reads the clock on every pass; the zone's offset can only change on a minute
  // boundary, so it is looked up once a minute rather than on every reading.
  static time_t offsetMinute = -1;
  static long offsetSeconds = 0;
  if (ts.tv_sec / 60 != offsetMinute) {
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    offsetSeconds = local.tm_gmtoff;
    offsetMinute = ts.tv_sec / 60;
  }
  return (static_cast<int64_t>(ts.tv_sec) + offsetSeconds) * 1000 + ts.tv_nsec / 1000000;
}

int64_t RealMonotonicMs(void*) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void RealSleepMs(void*, uint32_t ms) {
  timespec want{};
  want.tv_sec = ms / 1000;
  want.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // A signal (a resize, a child) must not cut a delay short: sleep out the rest.
  while (nanosleep(&want, &want) == -1 && errno == EINTR) {
  }
}

}  // namespace

void InstallRealClock() {
  ClockSource source;
  source.nowMs = RealNowMs;
  source.sleepMs = RealSleepMs;
  source.monotonicMs = RealMonotonicMs;
  SetClockSource(source);
}
