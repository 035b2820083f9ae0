// The launcher's own settings: what a BBS's drop file does not say (board and sysop name), how a
// session without a BBS is set up (node range, guest name, time limit), and where things are (the
// door program, the folder for private trees, the node locks). The same names serve as long options
// and as keys of a settings file ("name = value" lines). Pure parsing; no files are read here.
#pragma once

#include <string>

struct LaunchSettings {
  std::string boardName = "graffo BBS";  // board-name: the board's name where the drop file has none
  std::string sysopName = "Sysop";       // sysop-name: the sysop's name where the drop file has none
  int timeLimitMinutes = 10;             // time-limit: minutes a standalone session has, 1..1440
  std::string charset;   // charset: DOOR_CHARSET for the door (cp437, utf8, auto); empty: unchanged
  std::string treeDir;   // tree-dir: parent of the private trees; empty: $TMPDIR or /tmp
  std::string doorPath;  // door: the door program; empty: graffo beside graffo-launch
  std::string line;      // line: DOOR_COM1 for a remote caller; empty: from the drop file
  int node = 0;          // node: node number 1..225 over the drop file's; 0: the drop file's
  int firstNode = 1;     // nodes: the range a standalone session takes a free node from
  int lastNode = 16;
  std::string wallDir;  // wall-dir: the folder the door runs in (graffo.dat); empty: the current one
  std::string lockDir;  // lock-dir: folder of the node locks; empty: the wall's folder
  std::string userName = "Guest";  // user: the caller's name in a standalone session
};

// Sets one setting by name; false with a message naming the setting when the name or value is wrong.
bool ApplySetting(const std::string& name, const std::string& value, LaunchSettings* settings,
                  std::string* error);

// Applies a settings file's text: one "name = value" a line, blank lines and lines starting with '#'
// ignored. The first wrong line stops it, with a message naming fileName and the line.
bool ApplySettingsText(const std::string& fileName, const std::string& text, LaunchSettings* settings,
                       std::string* error);

// The settings file graffo-launch reads when no --config is given, for the program at programPath:
// <prefix>/etc/graffo/launch.conf, where <prefix> is the parent of the program's folder, and
// /etc/graffo/launch.conf for a program in /usr/bin, as the package installs it.
std::string DefaultSettingsPath(const std::string& programPath);
