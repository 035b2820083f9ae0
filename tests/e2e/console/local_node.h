// A node for the console end-to-end tests, local (no line) or remote (COM1 through the kit's UART
// driver): its BBS files written with the bbsfiles library in a temporary tree, and the real
// graffo started on it with the chosen console.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

int64_t NowMs();

struct LocalNode {
  std::string root;     // QUORIN: CONFIG.1 and QUODOOR.1
  std::string doorDir;  // the door's current directory (graffo.dat)
  // remote: the caller is on COM1 (wire it with DOOR_COM1), else a local logon.
  explicit LocalNode(bool remote = false);
  ~LocalNode();
  std::string ReadDoorFile(const std::string& name) const;
  // The environment of graffo 1 on this node (QUORIN and the given DOOR_* settings), as env(1)
  // arguments.
  std::string EnvArgs(const std::map<std::string, std::string>& settings) const;
};

struct DoorRun {
  pid_t pid = -1;
  // Starts graffo 1 in the node's door directory, standard input and output on /dev/null.
  void Start(const LocalNode& node, const std::map<std::string, std::string>& settings);
  // The exit code, or -1 when the door is still running after timeoutMs.
  int Wait(int timeoutMs);
  ~DoorRun();
};
