// The tag wall door: its globals and its entry point, which runs after the kit's start-up.
#pragma once

#include <cstdint>

#include "kit/text.h"

inline constexpr int kSchemeColours = 10;
inline constexpr int kWallLines = 15;
inline constexpr int kWallLineMax = 145;  // characters kept of a wall line
inline constexpr int kTagMax = 58;        // characters a caller may type as a tag
inline constexpr int kAliasMax = 16;      // characters a caller may type as an alias
inline constexpr int kAliasDefaultMax = 23;

extern Str tagText;                          // the tag the caller has just typed
extern Str aliasText;                        // the alias that signs the tag
extern Str schemeColor[kSchemeColours + 1];  // colour codes 1..10 from GRAFFO.INI; 0 unused
extern Str wallLine[kWallLines + 1];         // the wall 1..15, oldest first; 0 unused
extern int16_t tagCount;                     // tags written since the wall file was created
// The caller has no BBS to go back to (a door hosted per connection): the door ends the call itself.
extern bool noBbsToReturnTo;

// How long the closing wall waits for a key before the door hangs up.
inline constexpr uint32_t kClosingWaitMs = 10000;

// Saves the wall with line as its newest tag, then ends the "Processing" row with "done!". When the
// save fails, the caller is told that the tag could not be stored and the program stops with the
// I/O error, the report naming the file and the reason; the old wall stays as it was.
void StoreTag(const Str& line);
// The line graffo.log keeps for a stored tag: date and time, node, the caller's name, the alias and
// the tag as typed, separated by tabs.
Str TagLogLine();

// For a caller with no BBS to go back to: the wall once more with the new tag (after a stored tag),
// a closing line, then a wait for a key, at most kClosingWaitMs or until the carrier is lost.
void ClosingWall();

// Runs the door: colours, wall, header, wall, panel, tag entry, then ends the program (exit 0); with no
// BBS to return to, the closing wall and a hang-up come before the end.
[[noreturn]] void DoorMain();
