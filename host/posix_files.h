// The POSIX file system under the platform's DOS file services.
// Host side only; fills DosFileSystem (platform/dos/file_system.h).
#pragma once

// Installs open/read/write/.../readdir as the DOS file services' table. Safe to call again.
void InstallPosixFileSystem();
