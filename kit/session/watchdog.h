// The session watchdog: time limit, carrier, once-a-minute events, screen blanker, incoming-call alarm.
#pragma once

#include "kit/text.h"
#include "platform/clock/clock.h"

void CheckTimeLimit();
bool WatchdogPoll();
// The same checks on a clock reading the caller has just taken: the key wait reads the clock once
// per pass and hands that reading to both, which keeps its busy loop cheap.
void CheckTimeLimitAt(const DosTime& now);
bool WatchdogPollAt(const DosTime& now);
// Forgets the previous WatchdogPoll's clock reading, as at program start: the next poll sets no
// alarm from it. For tests, which run many sessions in one program.
void ForgetWatchdogReading();
// The start of the clock minute after now: the next moment at which a timed rule of the key wait
// or the watchdog can change. SetIdleAlarm hands it to the idle yield of the next key-pressed test,
// for a wait that takes the caller's bytes unless the session is local.
DosTime NextClockMinute(const DosTime& now);
void SetIdleAlarm(const DosTime& now);
// The caller's language directory (NodeConfig.languageTextDir of SessionRecord.language; a language
// outside 1..5 counts as 1): where NOTIME, LOGOFF and the files of TYPE events are found.
Str CallerLanguageDir();
