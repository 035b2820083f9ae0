// Inside the DOS file services: the host's table as installed, and what path mapping lends the
// handle and search files. The kit uses dos.h alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file_system.h"

// The table SetDosFileSystem installed; it lives with path mapping because a new one forgets every
// name mapping resolved on the old.
extern DosFileSystem HostFileSystem;

// What the failed call was doing decides the DOS result of the same errno.
enum class IoStep { kOpen, kRead, kWrite, kOther };
uint16_t DosResultOf(int negErrno, IoStep step);  // kept as the last host error too
void RememberHostError(int negErrno);             // for DosLastErrorText

char DosUpperCase(char c);
bool HasDriveLetter(std::string_view dosPath);  // "X:" leads it
std::string JoinHostPath(const std::string& dir, std::string_view name);
bool StatHostPath(const std::string& path, DosFileInfo* info);       // info may be null
std::vector<std::string> ListHostDirectory(const std::string& dir);  // sorted; "" is the current one
// DosHostPath, with the mapped file's details (in info) when it exists as written (*exists).
std::string MapDosPath(std::string_view dosPath, DosFileInfo* info, bool* exists);
// ENOENT means "file not found" when the directory is there and "path not found" when it is not.
uint16_t NotFoundResult(const std::string& hostPath);
