// The node status file NODE.<node> (106 bytes, for the BBS's who-is-online) and the activity log.
#pragma once

#include <cstdint>

#include "kit/text.h"

inline constexpr int kNodeStatusSize = 106;

void WriteNodeStatus(uint8_t activityCode, const Str& activityText);
void WriteLog(const Str& text);
