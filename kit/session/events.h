// Timed events from EVENTS.<node>: the next one is found, run at its minute and described.
#pragma once

#include "kit/text.h"

void FindNextEvent();
void RunEvent();
Str DescribeNextEvent();
