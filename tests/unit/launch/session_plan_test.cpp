// Session plans: which line a drop file's caller is wired to, which node and names the session
// gets, and the records the private tree is written from.
#include "launch/session_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/support.h"
#include "tools/bbsfiles/bbsfiles.h"

namespace {

// Feeds hand-built drop records and launcher settings to the planning functions and compares the
// plan they return. Nothing is read from a BBS: what a handle or a COM port turned out to be is
// handed in as plain facts, so each outcome can be set up without a device. A plan from
// PlanDropSession or PlanStandaloneSession then feeds PlanNodeConfig, PlanSessionRecord and
// WriteNodeTree, which turn it into records and files. The helper here gives a valid caller on
// node 3, and tests change just the fields they are about.
DropInfo Drop(DropKind kind, CommType type, int handle = -1, int port = 0) {
  DropInfo d;
  d.kind = kind;
  d.commType = type;
  d.commHandle = handle;
  d.comPort = port;
  d.baud = 19200;
  d.node = 3;
  d.nodeLine = kind == DropKind::kDoorSys ? 4 : 11;
  d.userName = "Johnny";
  d.realName = "John Real";
  d.securityLevel = 50;
  d.timeLeftSeconds = 1800;
  return d;
}

// The port facts are left at their default here, and COM2 still becomes /dev/ttyS1, since COM
// numbers start at 1 and ttyS numbers at 0. The next test covers what the port facts change.
TEST(SessionPlan, TheCallersLineFollowsTheDropFile) {
  const struct {
    const char* what;
    DropInfo drop;
    // The first member says whether the handle is open, the second names the terminal device
    // behind it. An open handle with no device name stays a raw descriptor, "fd:4", while a telnet
    // handle that is not open falls back to "stdio".
    HandleFacts handle;
    // Goes into settings.line; empty leaves the choice to the drop file. It overrides a COM port,
    // but a local session keeps an empty line even when it is set.
    std::string lineSetting;
    bool local;
    std::string line;
  } cases[] = {
      {"telnet socket", Drop(DropKind::kDoor32, CommType::kTelnet, 7), {true, ""}, "", false, "telnet:fd:7"},
      {"telnet, handle not open",
       Drop(DropKind::kDoor32, CommType::kTelnet, 7),
       {false, ""},
       "",
       false,
       "stdio"},
      {"telnet, handle -1", Drop(DropKind::kDoor32, CommType::kTelnet, -1), {false, ""}, "", false, "stdio"},
      {"serial port handle",
       Drop(DropKind::kDoor32, CommType::kSerial, 4),
       {true, "/dev/ttyS1"},
       "",
       false,
       "/dev/ttyS1"},
      {"serial handle on no terminal",
       Drop(DropKind::kDoor32, CommType::kSerial, 4),
       {true, ""},
       "",
       false,
       "fd:4"},
      {"door.sys COM2", Drop(DropKind::kDoorSys, CommType::kSerial, -1, 2), {}, "", false, "/dev/ttyS1"},
      {"dorinfo COM1, line set",
       Drop(DropKind::kDorinfo, CommType::kSerial, -1, 1),
       {},
       "stdio",
       false,
       "stdio"},
      {"local, line set", Drop(DropKind::kDoor32, CommType::kLocal), {}, "stdio", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LaunchSettings settings;
    settings.line = c.lineSetting;
    SessionPlan plan;
    std::string error;
    ASSERT_TRUE(PlanDropSession(c.drop, "drop", settings, c.handle, &plan, &error)) << error;
    EXPECT_EQ(plan.local, c.local);
    EXPECT_EQ(plan.line, c.line);
  }
}

// A DOOR.SYS or DORINFO1.DEF names COM1 whatever the call came in on: a caller plainly on the
// launcher's standard input and output wins, then a device that is a serial port; --line always decides.
TEST(SessionPlan, ADropFilesComPortGivesWayToACallerOnStdio) {
  const struct {
    const char* what;
    DropKind kind;
    // In order: what the caller on standard input and output is (empty for none), whether the port
    // opens as a serial port, why it did not, and, where given, that standard input and output
    // were not looked at.
    ComPortFacts port;
    std::string lineSetting;
    std::string line;  // empty: no plan, the error below
    // True in the two rows where the caller is taken from standard input and output, and false
    // where a serial device or --line gives the line.
    bool noConsole;
    std::string noteOrError;
  } cases[] = {
      {"pty caller, port too",
       DropKind::kDoorSys,
       {"a pseudo-terminal", true, ""},
       "",
       "stdio",
       true,
       "drop names COM2, but the caller is on standard input and output (a pseudo-terminal): taken as line "
       "stdio, with no local console (--line names another)"},
      {"socket caller, no port",
       DropKind::kDorinfo,
       {"a socket", false, "Permission denied"},
       "",
       "stdio",
       true,
       ""},
      {"serial port, no caller on stdio",
       DropKind::kDoorSys,
       {"", true, ""},
       "",
       "/dev/ttyS1",
       false,
       "drop names COM2: taken as the serial port /dev/ttyS1"},
      {"neither",
       DropKind::kDoorSys,
       {"", false, "Permission denied"},
       "",
       "",
       false,
       "drop names COM2, but /dev/ttyS1 does not open as a serial port (Permission denied), and standard "
       "input and output are not a caller's line; name the caller's line with --line"},
      {"neither, with stdio not looked at (--check)",
       DropKind::kDoorSys,
       {"", false, "Permission denied", true},
       "",
       "/dev/ttyS1",
       false,
       "drop names COM2, but /dev/ttyS1 does not open as a serial port (Permission denied): a run takes the "
       "caller only when the BBS puts it on standard input and output"},
      {"--line over a caller on stdio",
       DropKind::kDoorSys,
       {"a pipe", true, ""},
       "/dev/ttyUSB0",
       "/dev/ttyUSB0",
       false,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LaunchSettings settings;
    settings.line = c.lineSetting;
    SessionPlan plan;
    std::string error;
    // The record names COM2 and has no handle, so every row turns on the port facts and the --line
    // setting alone.
    const bool planned =
        PlanDropSession(Drop(c.kind, CommType::kSerial, -1, 2), "drop", settings, {}, &plan, &error, c.port);
    EXPECT_EQ(planned, !c.line.empty());
    if (!planned) {
      EXPECT_EQ(error, c.noteOrError);
      // After a refusal only the error text is compared; the plan is not looked at.
      continue;
    }
    EXPECT_EQ(plan.line, c.line);
    EXPECT_EQ(plan.noConsole, c.noConsole);
    // An empty text means the row makes no claim about the note, so the check is skipped rather
    // than comparing with "".
    if (!c.noteOrError.empty()) {
      EXPECT_EQ(plan.lineNote, c.noteOrError);
    }
  }
}

TEST(SessionPlan, NodeSpeedAndNamesFromTheDropFileOrTheSettings) {
  LaunchSettings settings;
  settings.boardName = "Settings Board";
  settings.sysopName = "Settings Sysop";
  SessionPlan plan;
  std::string error;
  // Drop() leaves the board and sysop names unset, so the first plan has to take both from the
  // settings.
  DropInfo drop = Drop(DropKind::kDoor32, CommType::kTelnet, 7);
  drop.baud = 0;
  ASSERT_TRUE(PlanDropSession(drop, "d", settings, {true, ""}, &plan, &error)) << error;
  EXPECT_EQ(plan.node, 3);
  EXPECT_EQ(plan.portSpeed, 38400);  // a telnet BBS often writes 0
  EXPECT_EQ(plan.boardName, "Settings Board");
  EXPECT_EQ(plan.sysopName, "Settings Sysop");
  EXPECT_EQ(plan.userName, "Johnny");
  EXPECT_EQ(plan.realName, "John Real");

  // Above the highest speed the plan gives: 230400 comes out as 115200.
  drop.baud = 230400;
  drop.boardName = "Drop Board";
  drop.sysopName = "Drop Sysop";
  // The node goes the other way from the names: the setting's 9 beats the drop file's 3, while the
  // drop file's board and sysop names beat the settings.
  settings.node = 9;
  ASSERT_TRUE(PlanDropSession(drop, "d", settings, {true, ""}, &plan, &error)) << error;
  EXPECT_EQ(plan.node, 9);
  EXPECT_EQ(plan.portSpeed, 115200);
  EXPECT_EQ(plan.boardName, "Drop Board");
  EXPECT_EQ(plan.sysopName, "Drop Sysop");
}

// The message is put together from the path passed in and the record's own nodeLine, so a BBS
// operator is pointed at the line to correct. The range is checked at both ends, 0 and 226.
TEST(SessionPlan, ANodeOutsideTheKitsRangeNamesItsLine) {
  const struct {
    DropInfo drop;
    std::string error;
  } cases[] = {
      {[] {
         DropInfo d = Drop(DropKind::kDoor32, CommType::kLocal);
         d.node = 0;
         return d;
       }(),
       "/bbs/door32.sys line 11: node 0 is outside 1..225 (set one with --node)"},
      {[] {
         DropInfo d = Drop(DropKind::kDoor32, CommType::kLocal);
         d.node = 226;  // a byte, but past the kit's last node
         return d;
       }(),
       "/bbs/door32.sys line 11: node 226 is outside 1..225 (set one with --node)"},
      {[] {
         // This kind sets nodeLine to 4, while the path in the message stays the one given to the
         // call.
         DropInfo d = Drop(DropKind::kDoorSys, CommType::kLocal);
         // Too big for a byte: cut to eight bits it would be 300 - 256 = 44, a valid node, so the
         // value has to be checked and reported whole.
         d.node = 300;
         return d;
       }(),
       "/bbs/door32.sys line 4: node 300 is outside 1..225 (set one with --node)"},
  };
  for (const auto& c : cases) {
    SessionPlan plan;
    std::string error;
    EXPECT_FALSE(PlanDropSession(c.drop, "/bbs/door32.sys", LaunchSettings{}, {}, &plan, &error));
    EXPECT_EQ(error, c.error);
  }
  // --node puts such a file right.
  LaunchSettings settings;
  settings.node = 2;
  SessionPlan plan;
  std::string error;
  // Reuses the record with node 226, which was refused above; the setting replaces the node before
  // the range can matter.
  EXPECT_TRUE(PlanDropSession(cases[1].drop, "x", settings, {}, &plan, &error)) << error;
  EXPECT_EQ(plan.node, 2);
}

TEST(SessionPlan, RecordsOfARemoteAndALocalSession) {
  LaunchSettings settings;
  settings.userName = "Visitor";
  settings.timeLimitMinutes = 10;
  // The last argument picks telnet or a raw line on standard input and output, and the 5 becomes
  // the node number since the settings name none.
  SessionPlan remote = PlanStandaloneSession(settings, 5, true);
  EXPECT_EQ(remote.line, "telnet:stdio");
  EXPECT_EQ(PlanStandaloneSession(settings, 5, false).line, "stdio");

  NodeConfigRecord c = PlanNodeConfig(remote);
  EXPECT_EQ(c.commDriver, 2);
  EXPECT_EQ(c.commPort, 1);
  EXPECT_EQ(c.portSpeed, 38400);
  EXPECT_EQ(c.boardName, "graffo BBS");
  EXPECT_EQ(c.systemDir, "Q:");
  EXPECT_EQ(c.dataDir, "Q:");
  DropFileRecord r = PlanSessionRecord(remote, "12:34:56");
  EXPECT_EQ(r.userName, "Visitor");
  // The setting is in minutes and the record in seconds: 10 * 60 = 600.
  EXPECT_EQ(r.timeLeftSeconds, 600);
  EXPECT_EQ(r.timeBaseClock, "12:34:56");
  EXPECT_EQ(r.graphicsMode, "ANS");
  EXPECT_EQ(r.nodeNumber, 5);
  EXPECT_FALSE(r.localMode);

  // A copy with two flags changed, so the differences below come from local and ansi alone: a port
  // speed of 0 instead of 38400, localMode set, and "ASC" instead of "ANS".
  SessionPlan local = remote;
  local.local = true;
  local.ansi = false;
  EXPECT_EQ(PlanNodeConfig(local).portSpeed, 0);
  r = PlanSessionRecord(local, "00:00:01");
  EXPECT_TRUE(r.localMode);
  EXPECT_EQ(r.graphicsMode, "ASC");
}

// Each file name ends in the node number, here 7. The files are read back with the bbsfiles dump
// functions, so the check covers the bytes on disk and not just the records in memory.
TEST(SessionPlan, TheTreeHoldsTheThreeFilesOfTheNode) {
  TempDir dir;
  LaunchSettings settings;
  SessionPlan plan = PlanStandaloneSession(settings, 7, false);
  plan.userName = std::string(40, 'n');  // longer than the record's 30: cut, not refused
  std::string error;
  ASSERT_TRUE(WriteNodeTree(dir.path(), plan, "08:00:00", &error)) << error;
  EXPECT_EQ(ReadFileBytes(dir.File("CONFIG.7")).size(), 10000u);
  std::string dump;
  ASSERT_TRUE(DumpDropFileFile(dir.File("QUODOOR.7"), &dump, &error)) << error;
  // The closing quote straight after the thirtieth n is what proves the cut: a longer name would
  // have another n there and the search would fail.
  EXPECT_NE(dump.find("userName = \"" + std::string(30, 'n') + "\"\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("timeBaseClock = \"08:00:00\""), std::string::npos) << dump;
  ASSERT_TRUE(DumpStringTableFile(dir.File("STRS1.7"), &dump, &error)) << error;
  EXPECT_NE(dump.find("Press any key"), std::string::npos) << dump;
}

}  // namespace
