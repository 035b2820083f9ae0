// Service points: the registered host backends (lines, console front ends), the idle sleeper, the
// count of input from the host and the idle yield's alarm. Nothing here knows what a backend is; it
// only calls the hooks in the order they registered.
#include "platform/service.h"

#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"

namespace {

constexpr int kMaxServices = 16;  // lines (up to 8) plus console front ends, with room to spare
constexpr int kMaxIdleFds = kMaxServices;
constexpr int32_t kMsPerDay = 86400 * 1000;

struct ServiceTableRecord {
  ServiceHooks hooks[kMaxServices];  // registered backends, in registration order
  int count;                         // entries in use
  IdleSleeper sleeper;               // host's idle sleep; nullptr: idle returns at once
  bool sleepOff;                     // tests: never call the sleeper
  bool (*programInput)();            // the program's receive buffer holds bytes; nullptr: none
  unsigned inputCount;               // input from the host so far (wraps)
  bool alarmSet;                     // an alarm waits for the next key-pressed test
  int32_t alarmReadingMs;            // time of day the alarm was worked out from, ms since midnight
  int32_t alarmAtMs;                 // the alarm's time of day, ms since midnight
  bool alarmLineInput;               // the alarm's wait takes line bytes too
};

ServiceTableRecord ServiceTable = {};

int32_t TimeOfDayMs(const DosTime& t) {
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

// Forward distance on the clock face, in ms: from 23:59:00 to 00:01:00 is two minutes.
int32_t ForwardMs(int32_t fromMs, int32_t toMs) {
  return ((toMs - fromMs) % kMsPerDay + kMsPerDay) % kMsPerDay;
}

// The shortest poll interval a backend asks for, or maxMs when that is shorter (-1: no limit).
int BoundedByBackends(int maxMs) {
  for (int i = 0; i < ServiceTable.count; ++i) {
    const ServiceHooks& h = ServiceTable.hooks[i];
    if (!h.pollEveryMs) continue;
    const int every = h.pollEveryMs(h.ctx);
    if (every >= 0 && (maxMs < 0 || every < maxMs)) maxMs = every;
  }
  return maxMs;
}

// The sleeper in use: none while the sleep is switched off.
IdleSleeper Sleeper() {
  return ServiceTable.sleepOff ? nullptr : ServiceTable.sleeper;
}

}  // namespace

void RegisterService(const ServiceHooks& hooks) {
  // A full table drops the newcomer: more backends than ports and consoles is a wiring error,
  // and losing a poll is better than writing past the table.
  if (ServiceTable.count >= kMaxServices) return;
  ServiceTable.hooks[ServiceTable.count++] = hooks;
}

void ClearServices() {
  ServiceTable.count = 0;
  for (ServiceHooks& h : ServiceTable.hooks) h = ServiceHooks{};
  ServiceTable.alarmSet = false;
}

void ResetServices() {
  ServiceTable = {};
}

void SetIdleSleeper(IdleSleeper sleeper) {
  ServiceTable.sleeper = sleeper;
}

void SetProgramInputProbe(bool (*waiting)()) {
  ServiceTable.programInput = waiting;
}

void SetIdleSleepOff(bool off) {
  ServiceTable.sleepOff = off;
}

bool ServiceInputWaiting(bool lineInput) {
  if (KeyboardBuffer.count > 0 || KeyboardBuffer.pendingScan >= 0) return true;
  for (int i = 0; i < ServiceTable.count; ++i) {
    const ServiceHooks& h = ServiceTable.hooks[i];
    if (h.inputWaiting && (lineInput || h.keys) && h.inputWaiting(h.ctx)) return true;
  }
  return lineInput && ServiceTable.programInput && ServiceTable.programInput();
}

void ServicePoll() {
  for (int i = 0; i < ServiceTable.count; ++i) {
    const ServiceHooks& h = ServiceTable.hooks[i];
    if (h.poll) h.poll(h.ctx);
  }
}

void ServiceFlush() {
  for (int i = 0; i < ServiceTable.count; ++i) {
    const ServiceHooks& h = ServiceTable.hooks[i];
    if (h.flush) h.flush(h.ctx);
  }
  DosDiskReset();
}

void ServiceIdle(int maxMs) {
  // Output first: the caller must see everything before the door goes to sleep waiting for them.
  ServiceFlush();
  const IdleSleeper sleeper = Sleeper();
  if (!sleeper) return;
  int fds[kMaxIdleFds];
  int n = 0;
  for (int i = 0; i < ServiceTable.count; ++i) {
    const ServiceHooks& h = ServiceTable.hooks[i];
    if (!h.waitFd) continue;
    int fd = h.waitFd(h.ctx);
    if (fd >= 0) fds[n++] = fd;
  }
  sleeper(fds, n, BoundedByBackends(maxMs));
}

void ServiceNoteInput() {
  ++ServiceTable.inputCount;
}

unsigned ServiceInputCount() {
  return ServiceTable.inputCount;
}

void ServiceSetAlarm(const DosTime& reading, const DosTime& at, bool lineInput) {
  ServiceTable.alarmSet = true;
  ServiceTable.alarmLineInput = lineInput;
  ServiceTable.alarmReadingMs = TimeOfDayMs(reading);
  ServiceTable.alarmAtMs = TimeOfDayMs(at);
}

bool ServiceAlarmSet() {
  return ServiceTable.alarmSet;
}

void ServiceSetAlarmIn(int32_t ms, bool lineInput) {
  ServiceTable.alarmSet = true;
  ServiceTable.alarmLineInput = lineInput;
  ServiceTable.alarmReadingMs = ClockTimeOfDayMs();
  ServiceTable.alarmAtMs = (ServiceTable.alarmReadingMs + ms % kMsPerDay) % kMsPerDay;
}

bool ServiceAlarmTakesLine() {
  return ServiceTable.alarmSet && ServiceTable.alarmLineInput;
}

void ServiceTakeAlarm() {
  ServiceTable.alarmSet = false;
}

void ServiceIdleUntilAlarm() {
  const bool set = ServiceTable.alarmSet;
  ServiceTable.alarmSet = false;
  if (!set || !Sleeper()) {
    // Nothing to sleep for, or nobody to sleep: flush all the same, as every wait does.
    ServiceFlush();
    return;
  }
  // Both distances are measured forward from the reading, so an alarm that passed while the
  // program was busy elsewhere is due at once instead of a day later.
  const int32_t span = ForwardMs(ServiceTable.alarmReadingMs, ServiceTable.alarmAtMs);
  const int32_t elapsed = ForwardMs(ServiceTable.alarmReadingMs, ClockTimeOfDayMs());
  if (elapsed >= span) {
    ServiceFlush();
    return;
  }
  ServiceIdle(span - elapsed);
}
