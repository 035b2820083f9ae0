// The BBS's string table STRS<language>.<node>: 200 numbered texts of the caller's language.
#pragma once

#include <cstdint>

#include "kit/text.h"

inline constexpr int kStringCount = 200;

struct StringTableRecord {
  Str entries[kStringCount + 1];  // entry k = string k; entry 0 unused
};
extern StringTableRecord StringTable;

bool LoadStringTable();  // true on failure
Str GetString(int16_t n);
void ReleaseStringTable();
