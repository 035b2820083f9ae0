// Conference look-ups in CONFCFG.<node>, <group>.NFO and CONFDATA.<node>, made on demand.
#pragma once

#include <cstdint>

#include "kit/text.h"

Str ConfName(uint8_t conference);
Str ConfPath(uint8_t conference);
uint8_t ConfLastFileArea(uint8_t conference);
int16_t ConfPosition(uint8_t conference);
