// What one run of the door gets: the session plan made from a drop file or from the standalone
// settings, and the private tree made from the plan (CONFIG.<n>, QUODOOR.<n> and STRS1.<n>, written
// with the kit's record encoders). Deciding is pure; only WriteNodeTree touches files.
#pragma once

#include <string>

#include "kit/frame/records.h"
#include "launch/drop_files.h"
#include "launch/launch_settings.h"

// The drive letter whose DOOR_DRIVE_ setting names the private tree: the records then hold only
// "Q:", so neither the tree's length nor the characters of its host path reach the kit's fields.
inline constexpr char kTreeDrive = 'Q';

struct SessionPlan {
  int node = 1;           // node number 1..225: the door's argument and the records' extension
  bool local = false;     // the caller sits at the local keyboard: no line at all
  int portSpeed = 38400;  // bit/s on COM1 for a remote caller
  std::string line;       // DOOR_COM1 for a remote caller; empty for a local one
  std::string userName;   // handle or alias, shown and stored with the tag
  std::string realName;
  std::string boardName;
  std::string sysopName;
  int securityLevel = 10;     // 0..255
  int timeLeftSeconds = 600;  // from the moment the records are written
  bool ansi = true;           // ANSI colour or plain text
  int pageLength = 24;        // the caller's screen lines
  bool noConsole = false;     // the caller is on the launcher's terminal: no local screen drawn there
  std::string lineNote;       // for the sysop's log: which line was taken for a drop file's COMn, and why
};

// What the launcher found out about a DOOR32.SYS comm handle in its own process.
struct HandleFacts {
  bool open = false;   // the number is an open descriptor
  std::string device;  // the terminal device it is open on (a serial port); empty otherwise
};

// What the launcher found out about a DOOR.SYS or DORINFOn.DEF serial port and about its own
// standard input and output. The defaults leave the port as the drop file names it.
struct ComPortFacts {
  std::string stdioCaller;    // what standard input and output are when a caller is plainly on them
                              // ("a pseudo-terminal", "a socket", "a pipe"); empty: no caller there
  bool serialPort = true;     // the COMn device opens as a serial port
  std::string notSerial;      // why it does not
  bool stdioUnknown = false;  // standard input and output were not looked at (--check): a port that is
                              // not serial is kept as named, with a note, as a run may find its caller
};

// The host device of a drop file's COMn (n from 1).
std::string ComDevice(int comPort);

// The plan for a caller handed over by a drop file. dropName names the file in messages (a node
// outside 1..225 is reported with its line).
bool PlanDropSession(const DropInfo& drop, const std::string& dropName, const LaunchSettings& settings,
                     const HandleFacts& handle, SessionPlan* plan, std::string* error,
                     const ComPortFacts& port = {});
// The plan for a standalone caller on standard input and output on the given node.
SessionPlan PlanStandaloneSession(const LaunchSettings& settings, int node, bool telnet);

// The records of a plan; clockNow is the session's start as hh:mm:ss.
NodeConfigRecord PlanNodeConfig(const SessionPlan& plan);
DropFileRecord PlanSessionRecord(const SessionPlan& plan, const std::string& clockNow);

// Writes CONFIG.<n>, QUODOOR.<n> and the string table STRS1.<n> into dir (a host path).
bool WriteNodeTree(const std::string& dir, const SessionPlan& plan, const std::string& clockNow,
                   std::string* error);
