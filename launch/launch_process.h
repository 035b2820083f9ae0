// The launcher's host side: the private tree's folder, node locks, what a DOOR32.SYS handle is, the
// door program's path, and running the door as a child whose end (or the launcher's own stop
// signal) always leads back here, so the tree is removed on every way out.
#pragma once

#include <string>
#include <vector>

#include "launch/session_plan.h"

// Blocks SIGPIPE from here on, so a write to a caller who has gone is an error, not the end. Call it
// first: the door gets back the signal mask the launcher started with.
void BlockPipeSignal();
// Blocks the stop signals (SIGTERM, SIGHUP, SIGINT), SIGCHLD and SIGPIPE from here on, so none is
// lost between making the tree and starting the door; RunDoor waits for them and the door gets the
// signal mask the launcher started with. SIGCHLD is set back to its default, as an inherited SIG_IGN
// would have the door reaped unseen. Only a run blocks them: anything else the launcher does
// (--check, a wrong command line) ends on a stop signal as any program does.
void BlockLauncherSignals();

// What descriptor fd is in this process.
HandleFacts InspectHandle(int fd);

// Path of name in the folder of the running program.
std::string ProgramBeside(const std::string& name);

// Why this user could not make files in dir (missing, not a folder, no write or search permission),
// as "what DIR: reason"; empty when it can.
std::string WritableFolderProblem(const std::string& what, const std::string& dir);
// Why this user could not run path; empty when it can.
std::string ExecutableProblem(const std::string& what, const std::string& path);
// Why this user could not read and write the file path when it is there; empty when it can or the
// file is missing.
std::string WritableFileProblem(const std::string& what, const std::string& path);
// The folder this process runs in; empty when it cannot be told.
std::string CurrentFolder();

// The session's start on the local clock, hh:mm:ss.
std::string ClockNow();

// One run's private tree and the lock that marks it as in use: held (flock) by the launcher and the
// door it starts, so the lock is free only once both have ended, whichever way.
struct PrivateTree {
  std::string path;  // the tree's folder; empty when none was made
  int lockFd = -1;   // the held lock on the tree's lock file; -1 none
};

// The folder private trees are made in: parent, or $TMPDIR, or /tmp.
std::string TreeFolder(const std::string& parent);

// Makes a fresh folder, mode 0700, in the tree folder for node's tree, holding its lock.
bool MakePrivateTree(const std::string& parent, int node, PrivateTree* tree, std::string* error);
// Removes the tree and everything the door left in it, then lets its lock go.
void RemovePrivateTree(PrivateTree* tree);

// Removes the trees in the tree folder that a launcher killed outright left behind: folders named
// as this program names them, owned by this user, mode 0700, whose lock file no process holds, or
// that have no lock file at all and have not changed for a minute (killed while the tree was made or
// removed). Anything else is left alone.
void SweepStaleTrees(const std::string& parent);

// A folder with the setgid bit is shared with its group (the package's wall folder): from here on,
// what the launcher and its door make is as writable by the group as by the user, whatever umask
// the caller's program left. Elsewhere the umask stays as it is.
void ShareWithTheFoldersGroup(const std::string& folder);

// Whether lockDir (empty: the current folder) can keep node locks safe from other users: false with
// *error for a folder every user may write that has no sticky bit.
bool PrivateLockFolder(const std::string& lockDir, std::string* error);

// Takes the first node of first..last whose lock file in lockDir no other session holds. A node
// whose lock cannot be opened, or in a folder every user may write belongs to another user, is
// skipped with a line in *skipped for the sysop. Returns the lock's descriptor (released when it and the
// door's inherited copy close), or -1 with *error when no node is free (*busy set when some node was busy).
int LockFreeNode(const std::string& lockDir, int first, int last, int* node, bool* busy,
                 std::vector<std::string>* skipped, std::string* error);

// When standard error is the caller's line too, points it at /dev/null, so no message of the launcher
// or the door reaches the caller. Before the caller is known, only a socket shared by standard output
// and error is taken for the caller's (inetd hands one over as descriptors 0, 1 and 2); once a drop
// file's caller is known to be on standard input and output (callerOnStdio), standard error on the
// same file as either of them is (a pty or socket that BBS software hands over as all three).
void KeepMessagesOffTheLine(bool callerOnStdio);

// Ends a call the launcher turns away: text (one plain line) to the caller on standard output, then
// a clean close: the write side shut, and what the caller still sends read and dropped until it
// hangs up or drainMs pass, so a host that drops what is in flight once the launcher exits (socat)
// has handed the line on by then.
void TurnCallerAway(const std::string& text, int drainMs);

struct DoorLaunch {
  std::string program;           // the door's path
  int node = 1;                  // its argument
  std::vector<std::string> env;  // NAME=VALUE set over the launcher's environment; a bare NAME removed
  std::vector<int> keepFds;      // descriptors the door inherits too (the tree and node locks)
};

// Runs the door and waits for it; a stop signal meanwhile is passed on to it (and a door that has
// not ended a few seconds later is killed). The door is hung up (SIGHUP) when the launcher dies
// without passing anything on, so it never outlives its launcher. Returns its exit code, 128 + the
// signal when a signal ended it, or -1 with *error when it could not be started. *stopped (when
// given) tells whether the launcher passed a stop on, so a door ended by a signal was stopped, not
// crashed.
int RunDoor(const DoorLaunch& launch, std::string* error, bool* stopped = nullptr);
