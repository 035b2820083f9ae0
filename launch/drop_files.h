// The drop files that today's BBS software writes for a door (DOOR32.SYS, DOOR.SYS in its 52-line and
// older shorter forms, DORINFOn.DEF): which kind a file name is, and readers from a file's text into
// one plain record. Pure parsing: no files, no processes; the launcher turns the record into the
// kit's own binary records.
#pragma once

#include <string>
#include <vector>

enum class DropKind { kNone, kDoor32, kDoorSys, kDorinfo };

enum class CommType { kLocal = 0, kSerial = 1, kTelnet = 2 };

struct DropInfo {
  DropKind kind = DropKind::kNone;
  CommType commType = CommType::kLocal;  // local, serial port or telnet socket
  int commHandle = -1;                   // DOOR32.SYS: descriptor of the caller's line; -1 none
  int comPort = 0;                       // DOOR.SYS / DORINFO: n of COMn; 0 local; DOOR32: 0
  long baud = 0;                         // line speed as written, bit/s; 0 unknown or local
  int node = 0;                          // node number as written (DORINFOn.DEF: n); 0 none
  int nodeLine = 0;                      // the line the node came from; 0: the file name
  std::string userName;                  // handle or alias: what the door shows and stores
  std::string realName;                  // the caller's real name
  std::string sysopName;                 // empty when the format does not carry it
  std::string boardName;                 // empty when the format does not carry it
  int securityLevel = 0;                 // 0..255 (larger values are cut to 255)
  int timeLeftSeconds = 0;               // time the caller has left, seconds, never negative
  bool ansi = true;                      // the caller's terminal takes ANSI colour
  int pageLength = 24;                   // the caller's screen lines, 0..255
};

// The kind of a drop file from its base name, letter case ignored; kNone for any other name.
DropKind DropKindOfName(const std::string& baseName);

// Reads text (the whole file) as a drop file of the given kind. fileName is what messages call the
// file; for DORINFOn.DEF its base name also gives the node. On a missing line or a value that is
// not what belongs there, returns false with one line naming the file and the line in *error.
bool ParseDropFile(DropKind kind, const std::string& fileName, const std::string& text, DropInfo* info,
                   std::string* error);

// One line of a drop file that its reader takes: the line's number, what it holds, and its text as
// read (trimmed; empty when the file ends before it).
struct DropFieldRecord {
  int line = 0;
  std::string name;
  std::string text;
};

// The lines the reader of kind takes, in line order, from a file's text: what a sysop checks a BBS's
// drop file against. Empty for kNone.
std::vector<DropFieldRecord> DropFileFields(DropKind kind, const std::string& text);

// A value as messages show it, in single quotes, a control byte written as \xNN so that it never acts
// on the sysop's terminal.
std::string QuotedDropText(const std::string& text);
