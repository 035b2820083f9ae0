// The one way the kit ends a session: node status, line, local screen, closing lines, exit code.
#pragma once

#include <cstdint>

#include "kit/text.h"

[[noreturn]] void EndSession(uint8_t exitCode, const Str& reason, bool hangUp);
