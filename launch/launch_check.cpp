// graffo-launch --check: the facts a run would go by, gathered here without making a tree or
// starting the door, and the report a sysop reads them in.
#include "launch/launch_check.h"

#include <cstdio>

#include "launch/drop_run.h"
#include "launch/launch_process.h"

namespace {

const char* KindName(DropKind kind) {
  switch (kind) {
    case DropKind::kDoor32:
      return "DOOR32.SYS";
    case DropKind::kDoorSys:
      return "DOOR.SYS";
    case DropKind::kDorinfo:
      return "DORINFOn.DEF";
    case DropKind::kNone:
      break;
  }
  return "no drop file";
}

std::string Padded(const std::string& s, size_t width) {
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// The checks answer with an empty string when nothing is wrong, so their results can be passed
// straight in and only real findings are listed.
void Add(std::vector<std::string>* list, const std::string& text) {
  if (!text.empty()) list->push_back(text);
}

}  // namespace

std::string LaunchCheckText(const LaunchCheckRecord& c) {
  std::string out;
  // CheckLaunch sets dropPath only when it has bytes of a known kind, so kind and fields mean
  // something only in the other branch.
  if (c.dropPath.empty()) {
    out += "drop file: none read\n";
  } else {
    out += "drop file: " + c.dropPath + " (" + KindName(c.kind) + ")\n";
    for (const DropFieldRecord& f : c.fields)
      out += "  " + Padded("line " + std::to_string(f.line), 9) + Padded(f.name, 18) +
             QuotedDropText(f.text) + "\n";
  }
  out += "settings file: " + (c.settingsFile.empty() ? std::string("none") : c.settingsFile) + "\n";
  // Without a plan these fields hold only defaults, which would read like real facts about the
  // caller.
  if (c.planned) {
    const SessionPlan& p = c.plan;
    out += "node: " + std::to_string(p.node) + "\n";
    out += p.local
               ? std::string("line: none, a local caller at the sysop's keyboard\n")
               : "line: COM1 = " + QuotedDropText(p.line) + " at " + std::to_string(p.portSpeed) + " bit/s\n";
    out += "caller: " + QuotedDropText(p.userName) + " (real name " + QuotedDropText(p.realName) +
           "), security " + std::to_string(p.securityLevel) + ", " + std::to_string(p.timeLeftSeconds / 60) +
           " minutes left, " + (p.ansi ? "ANSI" : "plain text") + ", " + std::to_string(p.pageLength) +
           " lines a page\n";
    out += "board: " + QuotedDropText(p.boardName) + ", sysop " + QuotedDropText(p.sysopName) + "\n";
  }
  out += "charset: " +
         (c.charset.empty() ? std::string("the environment's DOOR_CHARSET, as it is") : c.charset) + "\n";
  out += "tree: private trees in " + c.treeDir + "\n";
  out += "wall: " + c.wallDir + "\n";
  out += "door: " + c.doorPath + "\n";
  for (const std::string& n : c.notes) out += "note: " + n + "\n";
  for (const std::string& p : c.problems) out += "problem: " + p + "\n";
  // Zero, one and two problems end the report as "no problems found", "1 problem found" and "2
  // problems found".
  out += c.problems.empty() ? std::string("no problems found\n")
                            : std::to_string(c.problems.size()) +
                                  (c.problems.size() == 1 ? " problem" : " problems") + " found\n";
  return out;
}

// Nothing here returns early: a failed plan or folder check is added to the problems and the rest
// still runs, so one check shows the sysop as much as it can.
LaunchCheckRecord CheckLaunch(const std::string& dropArg, const LaunchSettings& settings,
                              const std::string& settingsFile) {
  LaunchCheckRecord c;
  c.settingsFile = settingsFile;
  DropRunRecord run;
  std::string error;
  c.planned = PlanFromDropFile(dropArg, settings, false, &run, &error);
  if (!c.planned) Add(&c.problems, error);
  // Even a file the reader refuses is shown, line by line, so the sysop sees what it holds.
  const std::string& path = run.dropPath;
  // The kind goes by the base name alone: "/bbs/node1/door.sys" is judged as "door.sys", and a
  // path without a slash is judged whole.
  const size_t slash = path.find_last_of('/');
  const DropKind kind = DropKindOfName(slash == std::string::npos ? path : path.substr(slash + 1));
  // The kind comes from the name and not from run.drop, which a refused file may not have filled
  // in.
  if (kind != DropKind::kNone && run.text.read) {
    c.dropPath = path;
    c.kind = kind;
    c.fields = DropFileFields(kind, run.text.bytes);
  }
  const DropInfo& drop = run.drop;
  // The handle was inspected only if the file loaded, hence the test of run.loaded first. This is
  // a note and not a problem, since a closed handle is normal outside the BBS.
  if (run.loaded && drop.kind == DropKind::kDoor32 && drop.commType != CommType::kLocal && !run.handle.open &&
      settings.line.empty())
    Add(&c.notes, "comm handle " + std::to_string(drop.commHandle) +
                      " is not open here; the door started by the BBS gets it, and without it the "
                      "caller is taken on standard input and output");
  if (c.planned) {
    c.plan = run.plan;
    Add(&c.notes, run.plan.lineNote);
  }
  c.charset = settings.charset;
  // The run enters the wall's folder before it makes the tree and starts the door.
  c.treeDir = InWallFolder(settings.wallDir, TreeFolder(settings.treeDir));
  // If the current folder cannot be found this stays empty, and the wall folder check below then
  // reports it.
  c.wallDir = settings.wallDir.empty() ? CurrentFolder() : settings.wallDir;
  c.doorPath = InWallFolder(settings.wallDir, DoorProgram(settings));
  Add(&c.problems, WritableFolderProblem("the tree folder", c.treeDir));
  const std::string wallProblem = WritableFolderProblem("the wall folder", c.wallDir);
  Add(&c.problems, wallProblem);
  // A wall folder that fails its own check would only make these two repeat the same cause. Files
  // that do not exist yet raise no problem.
  if (wallProblem.empty()) {
    Add(&c.problems, WritableFileProblem("the wall", c.wallDir + "/graffo.dat"));
    Add(&c.problems, WritableFileProblem("the log", c.wallDir + "/graffo.log"));
  }
  Add(&c.problems, ExecutableProblem("the door", c.doorPath));
  return c;
}
