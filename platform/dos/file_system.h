// The table of file system calls under the DOS file services. The host fills it (host/posix_files.cpp)
// and turns its own errors into DOS results there, so this layer never sees a host error number;
// tests wrap single entries to make the Nth read, write or open fail with a chosen error.
// Results: a count, handle or position (or 0) on success; minus the DOS result on failure, with
// *failure given the extended error and the host's words for it.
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
  // Opens a host path; returns a handle > 0. Handles are never 0, so a zero-filled DosFile is never
  // taken for an open one. A name that is not there is 2: the DOS layer tells a missing file from a
  // missing folder.
  int (*open)(void* ctx, const char* path, DosOpenMode mode, DosFailureRecord* failure) = nullptr;
  // Reads up to count bytes; the count read (0 at the end of the file). A failure is 100.
  int32_t (*read)(void* ctx, int handle, void* buffer, uint32_t count, DosFailureRecord* failure) = nullptr;
  // Writes up to count bytes; the count written (a short count means the disk is full). A failure is
  // 101, or 103 for a handle the host does not know.
  int32_t (*write)(void* ctx, int handle, const void* buffer, uint32_t count,
                   DosFailureRecord* failure) = nullptr;
  int (*close)(void* ctx, int handle, DosFailureRecord* failure) = nullptr;  // a failure is 101
  // Moves the file position; the new position from the start.
  int64_t (*seek)(void* ctx, int handle, int64_t offset, DosSeekFrom from,
                  DosFailureRecord* failure) = nullptr;
  int (*sync)(void* ctx, int handle, DosFailureRecord* failure) = nullptr;  // to the disk; a failure is 101
  // Byte-range locks, held per open file against other processes; never wait. 33 when someone else
  // holds the range.
  int (*lock)(void* ctx, int handle, uint64_t offset, uint64_t length, DosFailureRecord* failure) = nullptr;
  int (*unlock)(void* ctx, int handle, uint64_t offset, uint64_t length, DosFailureRecord* failure) = nullptr;
  // Waits, blocked and without polling, until the range is held or timeoutMs have passed; 33 when
  // the wait ran out.
  int (*lockWait)(void* ctx, int handle, uint64_t offset, uint64_t length, uint32_t timeoutMs,
                  DosFailureRecord* failure) = nullptr;
  // Cuts or extends the file to length bytes; a failure is 101, or 103.
  int (*truncate)(void* ctx, int handle, uint64_t length, DosFailureRecord* failure) = nullptr;
  // Replaces an existing target. A name that is not there is 2, as for open; else 3 or 5.
  int (*rename)(void* ctx, const char* from, const char* to, DosFailureRecord* failure) = nullptr;
  int (*unlink)(void* ctx, const char* path, DosFailureRecord* failure) = nullptr;  // as rename
  // The answers of these three need no reason.
  int (*stat)(void* ctx, const char* path, DosFileInfo* info) = nullptr;  // follows links
  // 1 when path names the open file, 0 when it names another or nothing; a failure (the host cannot
  // tell) counts as 1.
  int (*isAt)(void* ctx, int handle, const char* path) = nullptr;
  // Calls each(user, name) for every entry of the directory except "." and "..".
  int (*listDir)(void* ctx, const char* path, void (*each)(void* user, const char* name),
                 void* user) = nullptr;
  // The host's words for an extended error that the DOS layer found itself, such as a disk full
  // when a write took nothing, into out (size bytes, always terminated).
  void (*errorText)(void* ctx, uint16_t error, char* out, uint32_t size) = nullptr;
};

// Installs the table the DOS services use; a table with null entries answers "access denied".
void SetDosFileSystem(const DosFileSystem& fs);
const DosFileSystem& CurrentDosFileSystem();
