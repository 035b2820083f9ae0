// The system clock that every part of the kit reads (DOS get date, get time) and the millisecond
// delay. The host installs the real clock; tests install the virtual one and move it themselves.
#pragma once

#include <cstdint>

struct DosTime {
  uint8_t hour;        // 0..23
  uint8_t minute;      // 0..59
  uint8_t second;      // 0..59
  uint8_t hundredths;  // 0..99
};

struct DosDate {
  uint16_t year;      // e.g. 2026
  uint8_t month;      // 1..12
  uint8_t day;        // 1..31
  uint8_t dayOfWeek;  // 0 = Sunday
};

struct ClockSource {
  void* ctx = nullptr;
  int64_t (*nowMs)(void* ctx) = nullptr;              // local time, ms since 1970-01-01 00:00 local
  void (*sleepMs)(void* ctx, uint32_t ms) = nullptr;  // real sleep (the virtual clock advances instead)
  // Milliseconds that never jump (a wall clock moves back an hour when summer time ends); null:
  // ClockMillis reads nowMs.
  int64_t (*monotonicMs)(void* ctx) = nullptr;
};

void SetClockSource(const ClockSource& source);

DosTime GetTime();        // INT 21h AH=2Ch
DosDate GetDate();        // INT 21h AH=2Ah
int64_t ClockMillis();    // for timing: the source's monotonic milliseconds, else its nowMs
void Delay(uint32_t ms);  // flushes pending output, then waits ms milliseconds

// The time of day as GetTime reads it, in whole milliseconds since midnight (one clock reading).
int32_t ClockTimeOfDayMs();

// The virtual clock for tests: starts where it is set, moves only by Delay, by an explicit advance,
// or by stepPerReadMs on every reading (so busy loops that read the clock make progress).
struct VirtualClockState {
  int64_t nowMs;          // local time in ms since 1970-01-01 00:00
  int64_t stepPerReadMs;  // added after every GetTime/GetDate/ClockMillis
};
extern VirtualClockState VirtualClock;

void UseVirtualClock(int year, int month, int day, int hour, int minute, int second);
void AdvanceVirtualClock(int64_t ms);
