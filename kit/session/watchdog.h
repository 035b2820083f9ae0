// The session watchdog: time limit, carrier, once-a-minute events, screen blanker, incoming-call alarm.
#pragma once

#include "kit/text.h"

void CheckTimeLimit();
bool WatchdogPoll();
// The caller's language directory (NodeConfig.languageTextDir of SessionRecord.language; a language
// outside 1..5 counts as 1): where NOTIME, LOGOFF and the files of TYPE events are found.
Str CallerLanguageDir();
