// The sysop's wall tool on graffo.dat in the current directory: list the fifteen slots (with who
// wrote each tag, from graffo.log), remove a tag or clear the wall (keeping what goes in
// graffo.removed), export it as tab-separated text, check it for what the door would refuse or
// cut, and repair that. Every change goes through the door's own UpdateWall: the same lock and
// temporary-file rename, so a door saving at the same moment keeps its tag.
#pragma once

#include <string>

inline constexpr const char* kRemovedFileName = "graffo.removed";  // removed tags, with the time
inline constexpr const char* kRepairBackupName = "graffo.bak";     // the wall as it was before a repair

// Exit statuses of graffo-wall.
inline constexpr int kWallToolOk = 0;
inline constexpr int kWallToolProblems = 1;  // check found what the door refuses or cuts; nothing to remove
inline constexpr int kWallToolUsage = 2;     // a wrong option, command or slot number
inline constexpr int kWallToolIoError = 3;   // the wall or a file beside it could not be read or written

struct WallListOptions {
  bool raw = false;     // the stored bytes, colour codes and all (other bytes as \xHH)
  bool colour = false;  // colour codes as ANSI colour (a terminal); otherwise they are stripped
};

// Each command runs in the wall's folder and returns the exit status; out is what goes to standard
// output, err what goes to standard error (UTF-8).
int WallList(const WallListOptions& options, std::string& out, std::string& err);
int WallRemove(int slot, std::string& out, std::string& err);
int WallClear(std::string& out, std::string& err);
int WallExport(std::string& out, std::string& err);
int WallCheck(std::string& out, std::string& err);
int WallRepair(std::string& out, std::string& err);
