// The POSIX file system under the platform's DOS file services.
// Host side only; fills DosFileSystem (platform/dos/file_system.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos.h"

// Installs open/read/write/.../readdir as the DOS file services' table. Safe to call again.
void InstallPosixFileSystem();

// The table's calls, by what their failures answer.
enum class PosixFileCall : uint8_t {
  kOpen,
  kRead,
  kWrite,
  kTruncate,
  kSync,
  kClose,
  kSeek,
  kLock,  // lock and lockWait
  kUnlock,
  kRename,
  kUnlink,
  kStat,  // stat, isAt and listDir
};

// What the table answers for a call that failed with error (an errno): minus the call's DOS
// result, with failure (when given) taking DOS's extended error and the system's words for error.
// Tests use it to make one call fail as the system would.
int PosixFileFailure(PosixFileCall call, int error, DosFailureRecord* failure);

// The folder part of a path: "/usr/bin" of "/usr/bin/graffo", "/" of "/graffo", "." of a bare name.
std::string FolderOf(const std::string& path);
