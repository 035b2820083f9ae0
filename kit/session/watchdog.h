// The session watchdog: time limit, carrier, once-a-minute events, screen blanker, incoming-call alarm.
#pragma once

void CheckTimeLimit();
bool WatchdogPoll();
