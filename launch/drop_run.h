// The facts a drop-file run goes by, gathered in one step that the run and --check both take, so
// what --check reports is what a run would do: the drop file read, its line looked at, the plan made,
// and the paths a run resolves inside the wall's folder.
#pragma once

#include <string>

#include "launch/drop_file_search.h"
#include "launch/drop_files.h"
#include "launch/launch_settings.h"
#include "launch/session_plan.h"

struct DropRunRecord {
  std::string dropPath;  // the drop file found (or, when none was, the one asked for)
  DropFileText text;     // its bytes, when they were read
  bool loaded = false;   // they parsed into drop
  DropInfo drop;
  HandleFacts handle;  // a DOOR32.SYS comm handle as it is in this process
  SessionPlan plan;    // the run's plan, when PlanFromDropFile succeeds
};

// Reads the drop file (or folder) dropArg, looks at the line it names and makes the run's plan.
// lookAtStdio says whether standard input and output may be the caller's line: they are in a run,
// never in --check, whose own are the sysop's terminal or a pipe. False with *error (one line).
bool PlanFromDropFile(const std::string& dropArg, const LaunchSettings& settings, bool lookAtStdio,
                      DropRunRecord* run, std::string* error);

// The door program a run starts: --door's, or graffo beside the launcher.
std::string DoorProgram(const LaunchSettings& settings);

// path as a run sees it once it has entered the wall's folder wallDir (empty: where it started).
std::string InWallFolder(const std::string& wallDir, const std::string& path);
