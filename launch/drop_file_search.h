// Finding and reading the drop file a BBS names: the file itself, or the folder it was written to,
// whose entries are matched case-insensitively (door32.sys in lower case is common).
#pragma once

#include <string>

#include "launch/drop_files.h"

// A drop file's bytes as the safe reader took them.
struct DropFileText {
  bool read = false;  // the file was found and read whole
  std::string bytes;
};

// Finds the drop file at pathOrDir and reads it. In a folder, DOOR32.SYS comes first, then DOOR.SYS,
// then DORINFO<node>.DEF (when node is not 0), DORINFO1.DEF and any other DORINFOn.DEF. On success
// *path is the file read; otherwise *error is one line naming the file or folder. When text is given
// it gets the bytes read, even those of a file that does not parse, so a report can show them.
bool LoadDropFile(const std::string& pathOrDir, int node, DropInfo* info, std::string* path,
                  std::string* error, DropFileText* text = nullptr);
