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
};

// Sleeps until one of the descriptors is readable or maxMs passed (-1: no time limit); installed
// by the host.
using IdleSleeper = void (*)(const int* fds, int count, int maxMs);

void RegisterService(const ServiceHooks& hooks);
void ClearServices();  // tests: forget every registered backend
void SetIdleSleeper(IdleSleeper sleeper);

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
void ServiceSetAlarm(const DosTime& reading, const DosTime& at);
bool ServiceAlarmSet();
void ServiceTakeAlarm();  // forgets the alarm without sleeping
// Takes the alarm and sleeps as ServiceIdle does until input comes or the alarm's moment arrives.
// The clock is read only when a sleeper is installed.
void ServiceIdleUntilAlarm();
