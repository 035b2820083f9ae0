// The door's two files in the current directory: the colour scheme GRAFFO.INI and the wall
// graffo.dat (fifteen lines, oldest first, then the running count).
#pragma once

#include "kit/text.h"

inline constexpr const char* kSchemeFileName = "GRAFFO.INI";
inline constexpr const char* kWallFileName = "graffo.dat";
inline constexpr const char* kWallTempName = "graffo.tmp";  // the next wall, before it replaces the old
inline constexpr const char* kWallLockName = "graffo.lck";  // held while a node saves the wall

bool DoorFileExists(const Str& name);
void LoadColourScheme();
void LoadWall();
// Adds newLine at the bottom of the wall and writes the count the file had plus one. Two nodes that
// save at once both keep their tags, and a crash mid-save leaves the old wall or the new one whole.
void SaveWall(const Str& newLine);
