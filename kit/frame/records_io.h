// Reading the BBS's two records at start-up: CONFIG.<node> into NodeConfig and the drop file
// (QUODOOR.<node>, then KPDOOR.<node> when configured) into SessionRecord. The kit never writes them.
#pragma once

#include <cstdint>

#include "kit/text.h"

// dir + "\" + baseName + "." + node in decimal without leading zeros (node 7: "C:\BBS\CONFIG.7").
Str NodeFilePath(const Str& dir, const char* baseName, int node);

// Reads QUORIN\CONFIG.<cmdNodeNumber> into NodeConfig. Returns the open's result; a file that does
// not open leaves NodeConfig as it was. A short file or a failed close stops the program (100).
uint16_t ReadNodeConfig();
// Reads dataDir\QUODOOR.<cmdNodeNumber>, then, with useAltDropFile, dataDir\KPDOOR.<cmdNodeNumber>
// when its packed date and time differ from KitState.altDropStamp. Files that do not open are
// skipped silently; a short file or a failed close stops the program (100).
void ReadDropFile();
