// graffo-launch --check DROPFILE: what a run would take from a drop file and the settings, printed
// without starting the door, for a sysop finding out why a BBS's door will not run. Gathering the
// facts is host work; the report is made from them alone.
#pragma once

#include <string>
#include <vector>

#include "launch/drop_files.h"
#include "launch/launch_settings.h"
#include "launch/session_plan.h"

struct LaunchCheckRecord {
  std::string dropPath;                 // the drop file read; empty when none was found
  DropKind kind = DropKind::kNone;      // its kind
  std::vector<DropFieldRecord> fields;  // the lines its reader takes, as read
  std::string settingsFile;             // the settings file read; empty when none was
  bool planned = false;                 // the drop file and settings gave the run below
  SessionPlan plan;
  std::string charset;                // DOOR_CHARSET the door gets; empty: the environment's, as it is
  std::string treeDir;                // where the private tree would be made
  std::string wallDir;                // the folder the door would run in
  std::string doorPath;               // the door program
  std::vector<std::string> notes;     // what is worth knowing but stops nothing
  std::vector<std::string> problems;  // what would stop the run or lose a tag
};

// The report: the drop file's lines with their numbers, then node, line, charset, caller, folders,
// notes and problems, and a last line that says how many problems there are.
std::string LaunchCheckText(const LaunchCheckRecord& check);

// Gathers the record for the drop file (or folder) dropArg as a run with these settings would see
// it, in this process (so a DOOR32.SYS comm handle is looked at here, where a BBS's is not open).
LaunchCheckRecord CheckLaunch(const std::string& dropArg, const LaunchSettings& settings,
                              const std::string& settingsFile);
