// The one planning step of a drop-file run; see drop_run.h.
#include "launch/drop_run.h"

#include "launch/caller_line.h"
#include "launch/launch_process.h"

// Each step fills in run as it goes, so after a failure the caller still has whatever path and
// bytes LoadDropFile handed back.
bool PlanFromDropFile(const std::string& dropArg, const LaunchSettings& settings, bool lookAtStdio,
                      DropRunRecord* run, std::string* error) {
  run->loaded = LoadDropFile(dropArg, settings.node, &run->drop, &run->dropPath, error, &run->text);
  if (!run->loaded) return false;
  const DropInfo& drop = run->drop;
  // A local caller has no descriptor to look at, so run->handle then keeps its default facts.
  if (drop.kind == DropKind::kDoor32 && drop.commType != CommType::kLocal)
    run->handle = InspectHandle(drop.commHandle);
  ComPortFacts port;
  // A line given in the settings makes the COM port look-up needless; port then goes to the
  // planner with its defaults.
  if (drop.kind != DropKind::kDoor32 && drop.commType != CommType::kLocal && settings.line.empty())
    port = InspectComPort(ComDevice(drop.comPort), lookAtStdio);
  return PlanDropSession(drop, run->dropPath, settings, run->handle, &run->plan, error, port);
}

std::string DoorProgram(const LaunchSettings& settings) {
  return settings.doorPath.empty() ? ProgramBeside("graffo") : settings.doorPath;
}

// The join is plain text and checks nothing on disk: "/wall" and "trees" give "/wall/trees", while
// an absolute or empty path comes back unchanged.
std::string InWallFolder(const std::string& wallDir, const std::string& path) {
  if (wallDir.empty() || path.empty() || path[0] == '/') return path;
  return wallDir + "/" + path;
}
