// What a local console front end shows: a copy of the active video segment's cells with the cursor,
// blink, refresh and speaker state, taken from VideoState. Front ends compare and draw copies;
// only the platform's video model writes video memory.
#pragma once

#include <cstdint>

#include "platform/video/video.h"

inline constexpr int kScreenImageCellBytes = kMaxScreenRows * kScreenColumns * 2;

struct ScreenImage {
  uint8_t cells[kScreenImageCellBytes];  // character, attribute per cell, 80 per row; rows past
                                         // `rows` are blank black
  int rows;                              // text rows shown: 25 or 50 (at most 60)
  int cursorColumn;                      // 0-based screen column
  int cursorRow;                         // 0-based screen row
  bool cursorVisible;                    // not hidden by the cursor shape and refresh is on
  bool blinkMode;                        // attribute bit 7 blinks (else it is a bright background)
  bool refreshOn;                        // false: the screen shows black (blanker)
  uint8_t borderColour;                  // overscan colour, 0..15
  uint32_t toneCount;                    // speaker tones started so far
};

// The active segment's memory and its row count (1..60), as the video model holds them.
const uint8_t* ActiveVideoCells(int* rows);
// Fills the image from VideoState. With refresh off every cell is blank black, as the monitor shows.
void CaptureScreenImage(ScreenImage* image);
// True when the two images look the same to a viewer (cells, cursor and modes; not the tone count).
bool SameScreenImage(const ScreenImage& a, const ScreenImage& b);
