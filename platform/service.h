// Service points: the moments at which the machine talks to its host. Every key-pressed test, every
// delay and every port access of a wire-backed device calls ServicePoll; every wait first calls
// ServiceFlush, so buffered line output, the local screen and the files' write-behind buffers reach
// the host before the program waits.
// Host backends (lines, console front ends) register themselves here; tests may register nothing.
#pragma once

#include "platform/clock/clock.h"

struct ServiceHooks {
  void* ctx = nullptr;
  void (*poll)(void* ctx) = nullptr;   // pull pending input without blocking (keys, line bytes)
  void (*flush)(void* ctx) = nullptr;  // push buffered output (line bytes, screen changes)
  int (*waitFd)(void* ctx) = nullptr;  // descriptor to sleep on while idle, -1 for none
  // The longest an idle sleep may last before this backend is polled again, for state that no
  // descriptor reports (a serial port's modem lines); -1 or a null hook: no limit.
  int (*pollEveryMs)(void* ctx) = nullptr;
  // True while input that this backend has already taken from the host waits in its own buffers
  // (a line's queue or filter, a port's receive register, keys not yet in the keyboard buffer).
  // No descriptor shows such input, so the idle sleep must not start. Null: it holds none.
  bool (*inputWaiting)(void* ctx) = nullptr;
  // That input is the local console's keys (true) or a caller's line bytes (false).
  bool keys = false;
};

// Sleeps until one of the descriptors is readable or maxMs passed (-1: no time limit); installed
// by the host.
using IdleSleeper = void (*)(const int* fds, int count, int maxMs);

void RegisterService(const ServiceHooks& hooks);
void ClearServices();  // tests: forget every registered backend
// Tests: the table as program start leaves it (no backend, sleeper, probe, alarm or input count).
void ResetServices();
void SetIdleSleeper(IdleSleeper sleeper);

// The program's own receive buffer above the machine (a driver's ring, filled by its interrupt
// handler): one probe, which the driver sets when it opens a line; null for none.
void SetProgramInputProbe(bool (*waiting)());

// Tests: with the sleep off every idle wait only flushes and returns, so the program's waits poll
// without pause exactly as they were written. The virtual-clock tests compare both ways.
void SetIdleSleepOff(bool off);

void ServicePoll();
void ServiceFlush();
// Flushes, then sleeps at most maxMs on the registered descriptors (or returns at once when no
// sleeper is installed, as in tests). The backends' poll intervals shorten the sleep.
void ServiceIdle(int maxMs);

// Input from the host: every key put in the keyboard buffer, every byte a serial model takes from
// its line and every change of a line's modem status counts once. The key-pressed test sleeps only
// when nothing came in since the previous test, so a byte that reached the program while it was
// looking elsewhere is never left waiting through a sleep.
void ServiceNoteInput();
unsigned ServiceInputCount();

// The alarm of the idle yield: the moment at which the waiting code's timed rules can next change,
// as a time of day on the system clock. reading is the clock reading that at was worked out from,
// so that a sleep taken late can tell an alarm already passed from one on the next day. A wait sets
// it before its key-pressed test; that test takes it (slept or not), so it never outlives the pass.
// lineInput: the wait takes the caller's line bytes as well as the local keys (a local session's
// chat reads the keyboard alone, and line bytes it never takes must not keep it awake).
void ServiceSetAlarm(const DosTime& reading, const DosTime& at, bool lineInput = true);
// The same alarm, ms from now on the system clock (a wait of its own length, not a clock minute).
void ServiceSetAlarmIn(int32_t ms, bool lineInput = true);
// Whether an alarm is set and its wait takes line bytes.
bool ServiceAlarmTakesLine();
bool ServiceAlarmSet();
void ServiceTakeAlarm();  // forgets the alarm without sleeping
// The one answer to "may the program sleep now?" as far as input goes: true while a key or a
// byte waits anywhere the waiting code reads it from, without a descriptor to show it: the
// keyboard buffer, every backend's own buffers (inputWaiting) and the program's receive buffer.
// lineInput false: keys only (the local keyboard and the console connections).
bool ServiceInputWaiting(bool lineInput);
// Takes the alarm and sleeps as ServiceIdle does until input comes or the alarm's moment arrives.
// The clock is read only when a sleeper is installed.
void ServiceIdleUntilAlarm();
