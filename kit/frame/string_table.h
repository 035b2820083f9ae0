// The BBS's string table STRS<language>.<node>: 200 numbered texts of the caller's language.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/text.h"

inline constexpr int kStringCount = 200;
inline constexpr int kStringRecordSize = 256;  // bytes of one record: a length byte, 255 characters

struct StringTableRecord {
  Str entries[kStringCount + 1];  // entry k = string k; entry 0 unused
};
extern StringTableRecord StringTable;

bool LoadStringTable();  // true on failure
Str GetString(int16_t n);
void ReleaseStringTable();

// The table as a BBS writes it: kStringCount records, entry k in record k, unused bytes zero.
std::vector<uint8_t> EncodeStringTable(const StringTableRecord& table);
