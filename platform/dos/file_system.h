// The table of file system calls under the DOS file services. The host fills it with POSIX calls
// (host/posix_files.cpp); tests wrap single entries to make the Nth read, write or open fail with
// a chosen error. Results follow the kernel's convention: a count or 0 on success, -errno on failure.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

enum class DosSeekFrom : uint8_t { kStart, kCurrent, kEnd };

struct DosFileInfo {
  bool isDirectory;       // a directory (searches with kAttrDirectory find it)
  bool isRegular;         // an ordinary file
  bool readOnly;          // the owner may not write it
  uint64_t size;          // bytes
  int64_t mtimeLocalSec;  // last change, local time in seconds since 1970-01-01 00:00 local
};

struct DosFileSystem {
  void* ctx = nullptr;
  // Opens a host path; returns a handle > 0, or -errno. Handles are never 0, so a zero-filled
  // DosFile is never taken for an open one.
  int (*open)(void* ctx, const char* path, DosOpenMode mode) = nullptr;
  // Reads up to count bytes; the count read (0 at the end of the file), or -errno.
  int32_t (*read)(void* ctx, int handle, void* buffer, uint32_t count) = nullptr;
  // Writes up to count bytes; the count written (a short count means the disk is full), or -errno.
  int32_t (*write)(void* ctx, int handle, const void* buffer, uint32_t count) = nullptr;
  int (*close)(void* ctx, int handle) = nullptr;  // 0 or -errno
  // Moves the file position; the new position from the start, or -errno.
  int64_t (*seek)(void* ctx, int handle, int64_t offset, DosSeekFrom from) = nullptr;
  int (*sync)(void* ctx, int handle) = nullptr;  // to the disk; 0 or -errno
  // Byte-range locks, held per open file against other processes; never wait.
  // -EAGAIN (or -EACCES) when someone else holds the range.
  int (*lock)(void* ctx, int handle, uint64_t offset, uint64_t length) = nullptr;
  int (*unlock)(void* ctx, int handle, uint64_t offset, uint64_t length) = nullptr;
  // Waits, blocked and without polling, until the range is held or timeoutMs have passed; -EAGAIN
  // when the wait ran out.
  int (*lockWait)(void* ctx, int handle, uint64_t offset, uint64_t length, uint32_t timeoutMs) = nullptr;
  int (*truncate)(void* ctx, int handle, uint64_t length) = nullptr;     // 0 or -errno
  int (*rename)(void* ctx, const char* from, const char* to) = nullptr;  // replaces an existing target
  int (*unlink)(void* ctx, const char* path) = nullptr;
  int (*stat)(void* ctx, const char* path, DosFileInfo* info) = nullptr;  // follows links
  // 1 when path names the open file, 0 when it names another or nothing, or -errno.
  int (*isAt)(void* ctx, int handle, const char* path) = nullptr;
  // Calls each(user, name) for every entry of the directory except "." and "..".
  int (*listDir)(void* ctx, const char* path, void (*each)(void* user, const char* name),
                 void* user) = nullptr;
  // The host's own words for an error (-errno), such as "No space left on device", into out (size
  // bytes, always terminated).
  void (*errorText)(void* ctx, int negErrno, char* out, uint32_t size) = nullptr;
};

// Installs the table the DOS services use; a table with null entries answers "access denied".
void SetDosFileSystem(const DosFileSystem& fs);
const DosFileSystem& CurrentDosFileSystem();
