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

// The DOS result of a failed table call (which answers minus it).
inline uint16_t FailedResult(int64_t answer) {
  return static_cast<uint16_t>(-answer);
}

char DosUpperCase(char c);
bool HasDriveLetter(std::string_view dosPath);  // "X:" leads it
std::string JoinHostPath(const std::string& dir, std::string_view name);
bool StatHostPath(const std::string& path, DosFileInfo* info);       // info may be null
std::vector<std::string> ListHostDirectory(const std::string& dir);  // sorted; "" is the current one
// DosHostPath, with the mapped file's details (in info) when it exists as written (*exists).
std::string MapDosPath(std::string_view dosPath, DosFileInfo* info, bool* exists);
// A name the host does not have is "file not found" when its folder is there and "path not found"
// when it is not; failure's extended error follows.
uint16_t NotFoundResult(const std::string& hostPath, DosFailureRecord& failure);
