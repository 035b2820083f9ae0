// Display files (.PCB, .ANS, .ASC): translated with page pauses, or raw line by line.
#pragma once

#include "kit/text.h"

bool DisplayFile(const Str& name);
bool DisplayFileRaw(const Str& name);
