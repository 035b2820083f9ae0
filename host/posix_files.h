// The POSIX file system under the platform's DOS file services.
// Host side only; fills DosFileSystem (platform/dos/file_system.h).
#pragma once

#include <string>

// Installs open/read/write/.../readdir as the DOS file services' table. Safe to call again.
void InstallPosixFileSystem();

// The folder part of a path: "/usr/bin" of "/usr/bin/graffo", "/" of "/graffo", "." of a bare name.
std::string FolderOf(const std::string& path);
