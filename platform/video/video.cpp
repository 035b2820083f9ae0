// The PC's text screen as memory: the two video segments, the text console with its window and
// attribute, the INT 10h services the kit uses, the keyboard flags byte and the speaker.
// Pure memory: front ends read VideoState and watch changeCount; nothing here reaches a host.
#include "platform/video/video.h"

#include <cstring>

#include "platform/keyboard/control_chars.h"
#include "platform/keyboard/keyboard.h"

VideoStateRecord VideoState;
ConsoleStateRecord ConsoleState;

namespace {

// INT 10h function numbers (AH) and sub-functions (AL / BL).
constexpr uint8_t kFnSetMode = 0x00;
constexpr uint8_t kFnCursorShape = 0x01;
constexpr uint8_t kFnWriteCharAttr = 0x09;
constexpr uint8_t kFnPalette = 0x10;
constexpr uint8_t kPalSetBorder = 0x01;
constexpr uint8_t kPalBlinkIntensity = 0x03;
constexpr uint8_t kFnCharGenerator = 0x11;
constexpr uint8_t kCharGenLoad8x8 = 0x12;  // ROM 8x8 font: 50 rows on a VGA
constexpr uint8_t kFnAltSelect = 0x12;
constexpr uint8_t kAltSelectRefresh = 0x36;  // BL: video refresh control, AL 0 on, 1 off

constexpr uint8_t kCursorHidden = 0x20;    // CH bit 5: cursor start line disabled
constexpr uint8_t kModeMonoText = 0x02;    // 80x25 text on the monochrome segment
constexpr uint8_t kModeColourText = 0x03;  // 80x25 text on the colour segment
constexpr uint8_t kDefaultAttr = 0x07;     // light grey on black

// Attribute byte fields.
constexpr uint8_t kAttrForeground = 0x0F;
constexpr uint8_t kAttrBackground = 0x70;
constexpr uint8_t kAttrBlink = 0x80;

inline uint8_t* Cell(int column0, int row0) {
  return VideoMemory() + (row0 * kScreenColumns + column0) * 2;
}

void Changed() {
  ++VideoState.changeCount;
}

void FillCells(int column0, int row0, int count, uint8_t attr) {
  uint8_t* p = Cell(column0, row0);
  for (int i = 0; i < count; ++i) {
    p[2 * i] = ' ';
    p[2 * i + 1] = attr;
  }
}

// Scrolls the window up one row; the new bottom row is blank in the current attribute.
void ScrollWindowUp() {
  const ConsoleStateRecord& c = ConsoleState;
  int width = c.windowRight - c.windowLeft + 1;
  for (int row = c.windowTop; row < c.windowBottom; ++row) {
    std::memmove(Cell(c.windowLeft - 1, row - 1), Cell(c.windowLeft - 1, row),
                 static_cast<size_t>(width) * 2);
  }
  FillCells(c.windowLeft - 1, c.windowBottom - 1, width, c.textAttr);
}

void LineFeed() {
  if (VideoState.cursorRow + 1 >= ConsoleState.windowBottom) {
    ScrollWindowUp();
  } else {
    ++VideoState.cursorRow;
  }
}

void FullScreenWindow() {
  ConsoleState.windowLeft = 1;
  ConsoleState.windowTop = 1;
  ConsoleState.windowRight = kScreenColumns;
  ConsoleState.windowBottom = VideoState.rows;
  VideoState.cursorColumn = 0;
  VideoState.cursorRow = 0;
}

// The BIOS clears the whole text page with light grey on black on a mode switch.
void ClearPage() {
  uint8_t* p = VideoMemory();
  for (int i = 0; i < kMaxScreenRows * kScreenColumns; ++i) {
    p[2 * i] = ' ';
    p[2 * i + 1] = kDefaultAttr;
  }
}

void SetMode(uint8_t mode) {
  VideoState.mode = mode;
  VideoState.activeSegment = (mode == kModeMonoText) ? kMonoSegment : kColourSegment;
  VideoState.rows = 25;
  ClearPage();
  FullScreenWindow();
  ConsoleState.textAttr = ConsoleState.startAttr;
  Changed();
}

// Globals start zero-filled: a console used before VideoReset (or after a test wiped its record)
// gets a 25-row screen and a full-screen window instead of writing outside video memory.
void EnsureGeometry() {
  if (VideoState.rows < 1 || VideoState.rows > kMaxScreenRows) {
    VideoReset(25);
  } else if (ConsoleState.windowRight < 1 || ConsoleState.windowBottom < 1) {
    FullScreenWindow();
  }
}

}  // namespace

void VideoReset(int rows) {
  if (rows < 1 || rows > kMaxScreenRows) rows = 25;
  VideoState = {};
  VideoState.activeSegment = kColourSegment;
  VideoState.mode = kModeColourText;
  VideoState.rows = rows;
  VideoState.cursorStart = 0x06;
  VideoState.cursorEnd = 0x07;
  VideoState.blinkMode = true;
  VideoState.refreshOn = true;
  ConsoleState = {};
  ConsoleState.textAttr = kDefaultAttr;
  ConsoleState.startAttr = kDefaultAttr;
  std::memset(VideoState.monoMemory, 0, sizeof VideoState.monoMemory);
  ClearPage();
  FullScreenWindow();
  Changed();
}

uint8_t* VideoSegment(uint16_t segment) {
  return segment == kMonoSegment ? VideoState.monoMemory : VideoState.colourMemory;
}

uint8_t* VideoMemory() {
  return VideoSegment(VideoState.activeSegment);
}

void VideoMemoryChanged() {
  Changed();
}

void CrtWindow(int left, int top, int right, int bottom) {
  EnsureGeometry();
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > VideoState.rows) return;
  if (left > right || top > bottom) return;
  ConsoleState.windowLeft = left;
  ConsoleState.windowTop = top;
  ConsoleState.windowRight = right;
  ConsoleState.windowBottom = bottom;
  VideoState.cursorColumn = left - 1;
  VideoState.cursorRow = top - 1;
  Changed();
}

void CrtGotoXY(int column, int row) {
  EnsureGeometry();
  const ConsoleStateRecord& c = ConsoleState;
  if (column < 1 || row < 1) return;
  if (column > c.windowRight - c.windowLeft + 1 || row > c.windowBottom - c.windowTop + 1) return;
  VideoState.cursorColumn = c.windowLeft - 1 + column - 1;
  VideoState.cursorRow = c.windowTop - 1 + row - 1;
  Changed();
}

int CrtWhereX() {
  return VideoState.cursorColumn - ConsoleState.windowLeft + 2;
}
int CrtWhereY() {
  return VideoState.cursorRow - ConsoleState.windowTop + 2;
}

void CrtTextColor(int colour) {
  uint8_t attr = ConsoleState.textAttr & kAttrBackground;
  attr |= static_cast<uint8_t>(colour & kAttrForeground);
  if (colour >= 16) attr |= kAttrBlink;
  ConsoleState.textAttr = attr;
}

void CrtTextBackground(int colour) {
  ConsoleState.textAttr =
      static_cast<uint8_t>((ConsoleState.textAttr & ~kAttrBackground) | ((colour & 0x07) << 4));
}

void CrtWriteChar(char c) {
  EnsureGeometry();
  VideoStateRecord& v = VideoState;
  switch (c) {
    case kCr:
      v.cursorColumn = ConsoleState.windowLeft - 1;
      break;
    case kLf:
      LineFeed();
      break;
    case kBackspace:
      if (v.cursorColumn > ConsoleState.windowLeft - 1) --v.cursorColumn;
      break;
    default: {
      uint8_t* p = Cell(v.cursorColumn, v.cursorRow);
      p[0] = static_cast<uint8_t>(c);
      p[1] = ConsoleState.textAttr;
      if (++v.cursorColumn >= ConsoleState.windowRight) {
        v.cursorColumn = ConsoleState.windowLeft - 1;
        LineFeed();
      }
      break;
    }
  }
  ++v.changeCount;
}

void CrtWrite(std::string_view text) {
  for (char c : text) CrtWriteChar(c);
}

void CrtWriteLn() {
  CrtWriteChar(kCr);
  CrtWriteChar(kLf);
}

void CrtClrScr() {
  EnsureGeometry();
  const ConsoleStateRecord& c = ConsoleState;
  for (int row = c.windowTop; row <= c.windowBottom; ++row) {
    FillCells(c.windowLeft - 1, row - 1, c.windowRight - c.windowLeft + 1, c.textAttr);
  }
  VideoState.cursorColumn = c.windowLeft - 1;
  VideoState.cursorRow = c.windowTop - 1;
  Changed();
}

void CrtClrEol() {
  EnsureGeometry();
  int count = ConsoleState.windowRight - VideoState.cursorColumn;
  if (count > 0) FillCells(VideoState.cursorColumn, VideoState.cursorRow, count, ConsoleState.textAttr);
  Changed();
}

int CrtReadLine(char* buffer, int maxLength) {
  int length = 0;
  for (;;) {
    uint8_t key = ReadKey();
    if (key == 0) {
      ReadKey();  // the scan code of an extended key: no meaning in a line
    } else if (key == kCr) {
      break;
    } else if (key == kBackspace) {
      if (length > 0) {
        --length;
        CrtWrite("\b \b");
      }
    } else if (key >= ' ' && length < maxLength) {
      buffer[length++] = static_cast<char>(key);
      CrtWriteChar(static_cast<char>(key));
    }
  }
  buffer[length] = '\0';
  CrtWriteLn();
  return length;
}

void Int10h(Registers& regs) {
  EnsureGeometry();
  VideoStateRecord& v = VideoState;
  switch (regs.ah()) {
    case kFnSetMode:
      SetMode(regs.al() & 0x7F);
      break;
    case kFnCursorShape:
      v.cursorStart = regs.ch();
      v.cursorEnd = regs.cl();
      v.cursorHidden = (regs.ch() & kCursorHidden) != 0;
      Changed();
      break;
    case kFnWriteCharAttr: {
      if (regs.bh() != 0) break;  // only page 0 exists in this model
      int cell = v.cursorRow * kScreenColumns + v.cursorColumn;
      int last = v.rows * kScreenColumns;
      uint8_t* mem = VideoMemory();
      for (int i = 0; i < regs.cx && cell + i < last; ++i) {
        mem[(cell + i) * 2] = regs.al();
        mem[(cell + i) * 2 + 1] = regs.bl();
      }
      Changed();
      break;
    }
    case kFnPalette:
      if (regs.al() == kPalSetBorder) {
        v.borderColour = regs.bh();
        Changed();
      } else if (regs.al() == kPalBlinkIntensity) {
        v.blinkMode = regs.bl() != 0;
        Changed();
      }
      break;
    case kFnCharGenerator:
      if (regs.al() == kCharGenLoad8x8) {
        v.rows = 50;
        FullScreenWindow();
        Changed();
      }
      break;
    case kFnAltSelect:
      if (regs.bl() == kAltSelectRefresh) {
        v.refreshOn = regs.al() == 0;
        Changed();
      }
      break;
    default:
      break;
  }
}

void BiosSetTextMode(uint8_t mode, bool font8x8) {
  Registers regs;
  regs.SetAh(kFnSetMode);
  regs.SetAl(mode);
  Int10h(regs);
  if (font8x8) {
    Registers font;
    font.SetAh(kFnCharGenerator);
    font.SetAl(kCharGenLoad8x8);
    Int10h(font);
  }
}

void SpeakerTone(uint16_t hz) {
  VideoState.speakerHz = hz;
  ++VideoState.toneCount;
  Changed();
}

void SpeakerOff() {
  VideoState.speakerHz = 0;
  Changed();
}
