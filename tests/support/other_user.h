// A second local user for the tests of what a stranger on the same machine can do to the door:
// "nobody", which every system has. Only root can act as another user; other runs skip the tests
// with kNoOtherUser as the reason.
#pragma once

#include <sys/types.h>

#include <string>

inline constexpr const char* kNoOtherUser = "acting as a second local user needs root (CI runs as root)";

bool OtherUserAvailable();
uid_t OtherUserId();
gid_t OtherUserGroup();

// Opens a folder to every user (mode 0755, or 01777 when writable is set), as a shared folder on a
// machine is; the temporary folders of the tests are 0700.
void ShareFolder(const std::string& path, bool writable = false);

// One child process acting as the other user. body runs there with arg and a descriptor it writes one
// byte to once it is ready; its return value is the child's exit code.
class OtherUserProcess {
 public:
  using Body = int (*)(const std::string& arg, int readyFd);
  OtherUserProcess() = default;
  OtherUserProcess(const OtherUserProcess&) = delete;
  OtherUserProcess& operator=(const OtherUserProcess&) = delete;
  ~OtherUserProcess();  // a child still running is killed

  // Starts body and waits until it is ready; false when it ended first (its code in exitCode()).
  bool Start(Body body, const std::string& arg);
  // Waits for the child's end; its exit code, or 128 + the signal that ended it.
  int Wait();
  int exitCode() const { return exitCode_; }

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
};

// Bodies for the usual strangers. HoldReadLock opens arg read-only, holds a read lock on the whole
// file and stays until killed.
int HoldReadLock(const std::string& path, int readyFd);
// CreateFile makes arg (mode 0600) and ends.
int CreateFileAsOtherUser(const std::string& path, int readyFd);
