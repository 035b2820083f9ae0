// Reading a whole ordinary file named by a sysop or a BBS (a drop file, a settings file, the wall's
// log) without waiting on what may be in its place.
#pragma once

#include <cstddef>
#include <string>

// Reads the whole file at path, at most mostBytes of it. The file is opened without waiting, so a
// FIFO in its place is refused as a device is, instead of blocking for ever or reading without end.
// false with *error naming the path and what is wrong ("PATH: not a regular file", "PATH: No such
// file or directory", "PATH: larger than N bytes"); *missing (when given) says there is no file.
bool ReadRegularFile(const std::string& path, size_t mostBytes, std::string* text, std::string* error,
                     bool* missing = nullptr);
