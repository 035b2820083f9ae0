// Session plans and the private tree: a drop file's caller or a standalone guest becomes the node
// configuration, the drop-file record and the string table that the door kit reads at start-up.
#include "launch/session_plan.h"

#include <string>
#include <vector>

#include "host/regular_file.h"
#include "kit/frame/record_layout.h"
#include "kit/frame/string_table.h"

namespace {

// The prompts the kit itself shows (page pause, sysop file view, the low-time warning).
struct PromptRow {
  int number;        // the string table's entry
  const char* text;  // with its colour code
};
constexpr PromptRow kPrompts[] = {
    {10, "@X0E"},
    {11, "@X0B"},
    {71, "@X0EPress any key"},
    {72, "@X0EMore (Y/n/ns)?"},
    {73, "@X0ESysop is viewing a file."},
    {74, "@X0EDone."},
    {200, "@X0CYou have less than three minutes left!"},
};

// The string table of the node: the prompts, every other entry empty.
std::vector<uint8_t> PromptTable() {
  static StringTableRecord table;  // 51 KB: kept off the stack
  table = {};
  for (const PromptRow& row : kPrompts) table.entries[row.number] = Str(row.text);
  return EncodeStringTable(table);
}

constexpr int kDefaultSpeed = 38400;
constexpr int kFastestSpeed = 115200;  // the fastest rate an 8250 divisor can give

std::string Or(const std::string& a, const std::string& b) {
  return a.empty() ? b : a;
}

std::string DriveRoot() {
  return std::string(1, kTreeDrive) + ":";
}

// A DOOR.SYS or DORINFOn.DEF names COMn whatever the call came in on: BBS software that runs DOS
// doors through an emulator writes COM1 for a caller it hands over on standard input and output.
// So the port is taken only when no caller is plainly on those and the device is a serial port.
bool SerialLine(const DropInfo& drop, const std::string& dropName, const ComPortFacts& port, SessionPlan* p,
                std::string* error) {
  const std::string device = ComDevice(drop.comPort);
  const std::string com = dropName + " names COM" + std::to_string(drop.comPort);
  if (!port.stdioCaller.empty()) {
    p->line = "stdio";
    p->noConsole = true;
    p->lineNote = com + ", but the caller is on standard input and output (" + port.stdioCaller +
                  "): taken as line stdio, with no local console (--line names another)";
    return true;
  }
  if (!port.serialPort && port.stdioUnknown) {
    p->line = device;
    p->lineNote = com + ", but " + device + " does not open as a serial port (" + port.notSerial +
                  "): a run takes the caller only when the BBS puts it on standard input and output";
    return true;
  }
  if (!port.serialPort) {
    *error = com + ", but " + device + " does not open as a serial port (" + port.notSerial +
             "), and standard input and output are not a caller's line; name the caller's line with --line";
    return false;
  }
  p->line = device;
  p->lineNote = com + ": taken as the serial port " + device;
  return true;
}

std::string RemoteLine(const DropInfo& drop, const HandleFacts& handle) {
  // Some BBS software runs socket doors on standard input and output and writes no usable handle.
  if (!handle.open) return "stdio";
  const std::string fd = std::to_string(drop.commHandle);
  if (drop.commType == CommType::kTelnet) return "telnet:fd:" + fd;
  return handle.device.empty() ? "fd:" + fd : handle.device;
}

}  // namespace

std::string ComDevice(int comPort) {
  return "/dev/ttyS" + std::to_string(comPort - 1);
}

bool PlanDropSession(const DropInfo& drop, const std::string& dropName, const LaunchSettings& settings,
                     const HandleFacts& handle, SessionPlan* plan, std::string* error,
                     const ComPortFacts& port) {
  SessionPlan p;
  p.node = settings.node != 0 ? settings.node : drop.node;
  if (p.node < 1 || p.node > 225) {
    const std::string where = drop.nodeLine ? dropName + " line " + std::to_string(drop.nodeLine) : dropName;
    *error = where + ": node " + std::to_string(drop.node) + " is outside 1..225 (set one with --node)";
    return false;
  }
  p.local = drop.commType == CommType::kLocal;
  if (!p.local) {
    if (!settings.line.empty()) {
      p.line = settings.line;
    } else if (drop.kind != DropKind::kDoor32) {
      if (!SerialLine(drop, dropName, port, &p, error)) return false;
    } else {
      p.line = RemoteLine(drop, handle);
    }
    p.portSpeed = drop.baud <= 0              ? kDefaultSpeed
                  : drop.baud > kFastestSpeed ? kFastestSpeed
                                              : static_cast<int>(drop.baud);
  }
  p.userName = Or(drop.userName, settings.userName);
  p.realName = Or(drop.realName, p.userName);
  p.boardName = Or(drop.boardName, settings.boardName);
  p.sysopName = Or(drop.sysopName, settings.sysopName);
  p.securityLevel = drop.securityLevel;
  p.timeLeftSeconds = drop.timeLeftSeconds;
  p.ansi = drop.ansi;
  p.pageLength = drop.pageLength;
  *plan = p;
  return true;
}

// The node is one the caller has already locked and is not checked here. Fields left unset keep
// the plan's defaults: remote, 38400 bit/s, security level 10, ANSI and 24 lines.
SessionPlan PlanStandaloneSession(const LaunchSettings& settings, int node, bool telnet) {
  SessionPlan p;
  p.node = node;
  p.line = telnet ? "telnet:stdio" : "stdio";
  p.userName = settings.userName;
  p.realName = settings.userName;
  p.boardName = settings.boardName;
  p.sysopName = settings.sysopName;
  p.timeLeftSeconds = settings.timeLimitMinutes * 60;
  return p;
}

NodeConfigRecord PlanNodeConfig(const SessionPlan& plan) {
  NodeConfigRecord c{};
  c.boardName = Str(plan.boardName);
  c.sysopName = Str(plan.sysopName);
  c.systemDir = Str(DriveRoot());
  c.dataDir = Str(DriveRoot());
  c.confInfoDir = Str(DriveRoot());
  c.logDir = Str(DriveRoot());
  c.commDriver = 2;  // the kit's UART driver on COM1
  c.commPort = 1;
  // A local caller gets speed 0, while the driver and port stay the same as for a remote one.
  c.portSpeed = plan.local ? 0 : plan.portSpeed;
  c.parity = 'N';
  c.dataBits = 8;
  c.stopBits = 1;
  c.statusColorA = 15;
  c.statusColorB = 1;
  c.statusColorC = 14;
  c.screen25 = true;
  return c;
}

DropFileRecord PlanSessionRecord(const SessionPlan& plan, const std::string& clockNow) {
  DropFileRecord r{};
  r.userName = Str(plan.userName);
  r.realName = Str(plan.realName);
  // The record holds one byte here, so the plan must keep the level within 0..255; the cast keeps
  // only the low eight bits.
  r.securityLevel = static_cast<uint8_t>(plan.securityLevel);
  r.pageLength = static_cast<uint8_t>(plan.pageLength);
  r.timeLeftSeconds = plan.timeLeftSeconds;
  // The seconds left count from this clock time, so the two values must describe the same moment.
  r.timeBaseClock = Str(clockNow);
  r.graphicsMode = Str(plan.ansi ? "ANS" : "ASC");
  r.localMode = plan.local;
  r.nodeNumber = static_cast<uint8_t>(plan.node);
  r.onlineBaudText = Str(plan.local ? "Local" : std::to_string(plan.portSpeed));
  r.statusLineOn = true;
  r.language = 1;
  return r;
}

bool WriteNodeTree(const std::string& dir, const SessionPlan& plan, const std::string& clockNow,
                   std::string* error) {
  const std::string n = std::to_string(plan.node);
  return WriteBytesFile(dir + "/CONFIG." + n, EncodeNodeConfig(PlanNodeConfig(plan)), error) &&
         WriteBytesFile(dir + "/QUODOOR." + n, EncodeDropFile(PlanSessionRecord(plan, clockNow)), error) &&
         WriteBytesFile(dir + "/STRS1." + n, PromptTable(), error);
}
