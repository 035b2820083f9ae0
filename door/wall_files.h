// The door's two files in the current directory: the colour scheme GRAFFO.INI and the wall
// graffo.dat (fifteen lines, oldest first, then the running count); and the one way the wall is
// changed, by the door and by the sysop's wall tool alike: under a lock, through a temporary file.
#pragma once

#include <cstdint>

#include "door/door.h"
#include "kit/text.h"
#include "platform/dos/dos.h"

inline constexpr const char* kSchemeFileName = "GRAFFO.INI";
inline constexpr const char* kWallFileName = "graffo.dat";
inline constexpr const char* kWallTempName = "graffo.tmp";  // the next wall, before it replaces the old
inline constexpr const char* kWallLockName = "graffo.lck";  // held while a node saves the wall
inline constexpr const char* kWallLogName = "graffo.log";   // one UTF-8 line per stored tag: who wrote it
inline constexpr uint32_t kWallLockWaitMs = 10000;          // a save waits this long for another's

// The wall as graffo.dat holds it.
struct WallRecord {
  Str line[kWallLines + 1];  // 1..15, oldest first, each at most kWallLineMax characters; 0 unused
  int16_t count;             // tags written since the wall file was created
};

// What reading graffo.dat found beside the wall: what the door refuses or cuts.
struct WallReadReport {
  bool missing;                    // there is no graffo.dat (an unreadable one is an error)
  bool countMissing;               // the file ends before any count; the count reads as 0
  bool countInvalid;               // the count is no 16-bit decimal number (result 106)
  int countLineNumber;             // the file's line that holds the count, 1-based
  Str countText;                   // the count as written, up to its first blank
  int lineLength[kWallLines + 1];  // each wall line's length in the file, before the cut at 145
  DosFailureRecord failure;        // why graffo.dat could not be opened, read or closed
};

bool DoorFileExists(const Str& name);
void LoadColourScheme();
// Loads the wall into wallLine and tagCount. A missing wall is created empty; any other failure,
// and a count that is not a number, stops the program with a report naming the file and the reason.
void LoadWall();

// Reads graffo.dat. Returns 0, or the DOS error of the open or a read, or 106 for a count that is
// no number (the fifteen lines are read even then). A missing file is an empty wall and returns 0.
uint16_t ReadWall(WallRecord& wall, WallReadReport& found);
// "graffo.dat line 16: the count "12x" is not a number", or the host's reason for a failed read.
Str WallReadFailure(uint16_t result, const WallReadReport& found);

// A change of the wall, made under the lock on what the file holds at that moment.
inline constexpr uint16_t kWallUnchanged = 0xFFFF;  // apply's answer: nothing to write
struct WallEdit {
  // Edits the wall read under the lock. Returns 0 to write it, kWallUnchanged to leave the file, or
  // a DOS error (with the reason in failure) to stop without writing.
  uint16_t (*apply)(WallRecord& wall, const WallReadReport& found, void* user, Str& failure) = nullptr;
  // Runs under the lock once the new wall is written, just before it takes the old one's place (the
  // door's log line, so every stored tag has one); errors are its own.
  void (*beforeSave)(const WallRecord& wall, void* user) = nullptr;
  void* user = nullptr;
  bool repairs = false;  // takes a wall whose count is no number; every other edit stops on it
};
// Locks the wall (waiting up to kWallLockWaitMs), reads it, applies the edit and writes the result
// to graffo.tmp, which then replaces graffo.dat: two programs that change the wall at once both
// keep their change, and a crash leaves the old wall or the new one whole. Where the folder lets no
// temporary file be made, graffo.dat is rewritten in place under the same lock, and stderr says so.
// Returns 0, or the DOS error with failure naming the file and the host's reason; on an error the
// old wall stays as it was and no graffo.tmp is left. wall holds the wall as read and edited.
uint16_t UpdateWall(const WallEdit& edit, WallRecord& wall, Str& failure);

// Adds newLine at the bottom of the wall and writes the count the file had plus one; logLine (when
// not empty) goes to graffo.log just before the new wall is put in place, and a log that cannot be
// written is told on stderr without failing the save. Updates wallLine and tagCount to the wall as
// saved.
uint16_t SaveWall(const Str& newLine, const Str& logLine, Str& failure);

// The clock as graffo.log and graffo.removed write it: "2024-05-17 10:00:00".
Str WallTimeStamp();

// Appends one line (CR LF ended) to a text file beside the wall, creating it when missing, readable
// by the door's user and group only; failure, when given, gets why it could not.
uint16_t AppendWallText(const char* name, const Str& line, DosFailureRecord* failure = nullptr);
// The same for graffo.log, which is read with today's tools rather than by a BBS: the line as
// UTF-8, LF ended.
uint16_t AppendLogText(const char* name, const Str& line, DosFailureRecord* failure = nullptr);
