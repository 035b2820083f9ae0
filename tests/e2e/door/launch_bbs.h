// The BBS side of the launcher's end-to-end tests: a node folder for drop files, the wall folder the
// door runs in, the folder the private trees go to, a loopback port callers call, and graffo-launch
// (or a listener in front of it) started in the wall folder as a BBS or a sysop would start it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/door/caller.h"

inline constexpr int kLaunchStartMs = 10000;  // bound on a door's start
inline constexpr int kLaunchStepMs = 5000;    // bound on each step after that

struct Bbs {
  BbsTree tree{"launch"};                    // root: the node folder; doorDir: the wall folder
  std::string trees = tree.root + "/trees";  // $TMPDIR of the launcher
  Bbs();
  // Writes a file into the node folder; its path.
  std::string Write(const std::string& name, const std::string& text) const;
  bool NoTreeLeft() const;
  // The private trees that exist now, by name.
  std::vector<std::string> Trees() const;
};

// A loopback listener the BBS takes its callers from.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener();
  ~Listener();
  // Lets the caller call in; the accepted socket, or -1.
  int Call(Caller& caller) const;
};

// Starts argv (argv[0] a path) in the wall folder, without QUORIN, with $TMPDIR the trees folder and
// DOOR_CONSOLE=none unless env says otherwise. The caller's socket is inherited under its own number
// (inheritFd) or as standard input and output (stdioFd); nothing else of the test's stays open. The
// program leads a process group of its own, so the whole group can be stopped.
void StartInWall(DoorProcess* p, const Bbs& bbs, const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, int inheritFd = -1, int stdioFd = -1);

// Opens a new pseudo-terminal of rows x 80 columns: its master in *master, its slave's path in *slave.
bool OpenTerminal(int rows, int* master, std::string* slave);
// Starts argv (argv[0] a path) as the leader of a session of its own whose controlling terminal is the
// pty slave, which is also its standard input, output and error, as BBS software and ssh start a
// program on a terminal; prepare runs in the child just before exec (false: the child ends, 125).
pid_t StartOnTerminal(const std::vector<std::string>& argv, const std::string& slave,
                      const std::function<bool()>& prepare = {});
// Waits until something accepts calls on the loopback port; false after kLaunchStartMs.
bool Accepting(int port);
// The value of key= in a unit file; empty when it has none.
std::string UnitValue(const std::string& path, const std::string& key);
// A DOOR.SYS of 52 lines for node 2 on COM1: at 38400, the caller Mary Real under alias; lines
// puts other text on the lines it names (0-based).
std::string DoorSys(const std::string& alias, const std::vector<std::pair<int, std::string>>& lines = {});

// The caller's side of the tag entry once its prompt is shown: EnterTag with Return for the handle,
// colours 4 and 7.
void WriteTag(Caller& caller, const std::string& tag);

// How the wall stores that tag: "  @X01" + tag + " @X07" + handle, padded to their fields.
std::string StoredTag(const std::string& tag, const std::string& handle);
