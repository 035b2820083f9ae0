// Test helpers that read the local screen back out of video memory: a cell's character and
// attribute at 1-based screen coordinates, a row as text, and the window-relative cursor.
#pragma once

#include <string>

#include "platform/video/video.h"

inline char CellChar(int column, int row) {
  return static_cast<char>(VideoMemory()[((row - 1) * kScreenColumns + column - 1) * 2]);
}

inline uint8_t CellAttr(int column, int row) {
  return VideoMemory()[((row - 1) * kScreenColumns + column - 1) * 2 + 1];
}

// Characters of screen row `row` from column `from` to column `to`, both included.
inline std::string RowText(int row, int from = 1, int to = kScreenColumns) {
  std::string s;
  for (int c = from; c <= to; ++c) s += CellChar(c, row);
  return s;
}

struct CursorPos {
  int x, y;  // window-relative column and row
  friend bool operator==(const CursorPos&, const CursorPos&) = default;
};

inline CursorPos Cursor() {
  return {CrtWhereX(), CrtWhereY()};
}
