// Ordinary files named by a sysop or a BBS (a drop file, a settings file, the wall's log), opened
// without waiting on what may be in their place; and whole files written at once (a node's records).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// OpenRegularFd's answer for a path that names no ordinary file (a FIFO, a device, a socket): past
// every errno.
inline constexpr int kNotRegularFile = 4096;

// Opens path (open's flags and creation mode) without waiting on what may be in its place, and keeps
// it only when it is an ordinary file: the descriptor, whose reads and writes block as usual, or
// minus errno: -EISDIR for a folder, -kNotRegularFile for anything else that is no ordinary file.
int OpenRegularFd(const char* path, int flags, mode_t create = 0);

// Opens path for reading without waiting and keeps it only when it is an ordinary file, so a FIFO
// in its place is refused as a device is, instead of blocking for ever or reading without end.
// Returns the descriptor (close-on-exec, reads block as usual), or -1 with *error naming the path
// and what is wrong ("PATH: not a regular file", "PATH: No such file or directory"); *missing (when
// given) says there is no file.
int OpenRegularFile(const std::string& path, std::string* error, bool* missing = nullptr);

// Reads the whole file at path, opened as OpenRegularFile opens it, at most mostBytes of it; false
// with *error as above, or "PATH: larger than N bytes".
bool ReadRegularFile(const std::string& path, size_t mostBytes, std::string* text, std::string* error,
                     bool* missing = nullptr);

// Writes bytes as the whole of the file at path, made or emptied first; false with *error
// ("cannot write PATH: why").
bool WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
