// Takes a front end's copy of the local screen from VideoState. Reads the record's memory arrays
// directly (the active segment picks which one), so a copy never changes the video model.
#include "host/console/screen.h"

#include <algorithm>
#include <cstring>

const uint8_t* ActiveVideoCells(int* rows) {
  *rows = std::clamp(VideoState.rows, 1, kMaxScreenRows);
  return VideoState.activeSegment == kMonoSegment ? VideoState.monoMemory : VideoState.colourMemory;
}

void CaptureScreenImage(ScreenImage* image) {
  int rows;
  const uint8_t* memory = ActiveVideoCells(&rows);
  int used = rows * kScreenColumns * 2;
  image->rows = rows;
  image->refreshOn = VideoState.refreshOn;
  if (VideoState.refreshOn)
    std::memcpy(image->cells, memory, static_cast<size_t>(used));
  else
    std::memset(image->cells, 0, static_cast<size_t>(used));
  std::memset(image->cells + used, 0, static_cast<size_t>(kScreenImageCellBytes - used));
  image->cursorColumn = std::clamp(VideoState.cursorColumn, 0, kScreenColumns - 1);
  image->cursorRow = std::clamp(VideoState.cursorRow, 0, rows - 1);
  image->cursorVisible = !VideoState.cursorHidden && VideoState.refreshOn;
  image->blinkMode = VideoState.blinkMode;
  image->borderColour = VideoState.borderColour & 0x0F;
  image->toneCount = VideoState.toneCount;
}

bool SameScreenImage(const ScreenImage& a, const ScreenImage& b) {
  return a.rows == b.rows && a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow &&
         a.cursorVisible == b.cursorVisible && a.blinkMode == b.blinkMode && a.refreshOn == b.refreshOn &&
         a.borderColour == b.borderColour && std::memcmp(a.cells, b.cells, sizeof a.cells) == 0;
}
