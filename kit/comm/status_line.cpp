// The sysop's two-row status line and the small local-screen controls: cursor shape, blink mode,
// border, keyboard lock lights, refresh on/off and the whole-screen save and restore.
// Reads NodeConfig, SessionRecord and KitState; reaches the screen through the video BIOS only.
#include "kit/comm/status_line.h"

#include <cstring>

#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/output/print.h"
#include "kit/session/events.h"
#include "platform/memory.h"
#include "platform/registers.h"
#include "platform/video/video.h"

namespace {

// INT 10h services and the BIOS values the controls pass.
constexpr uint8_t kFnCursorShape = 0x01;
constexpr uint8_t kFnWriteCharAttr = 0x09;
constexpr uint16_t kPalSetBorder = 0x1001;       // AX: palette, set border (overscan) colour
constexpr uint16_t kPalBlinkIntensity = 0x1003;  // AX: palette, blink or intensity
constexpr uint8_t kBlinkOn = 0x01;               // BL: attribute bit 7 blinks
constexpr uint8_t kFnAltSelect = 0x12;
constexpr uint8_t kAltSelectRefresh = 0x36;  // BL: video refresh control
constexpr uint16_t kCursorOff = 0x2607;      // CX: CH bit 5 set, no cursor
constexpr uint16_t kCursorLines5To6 = 0x0506;

constexpr int kSavedCursorColumnAt = 10000;  // byte offsets in the saved-screen block
constexpr int kSavedCursorRowAt = 10001;
constexpr int kBytesPerRow = kScreenColumns * 2;
constexpr int kMaxSavedBytes = 10000;

int savedScreenBytes = 0;  // video memory bytes the live savedScreen block holds

// field(x, w) and num(x, w) of the status rows: cut or blank-padded, and right-aligned decimal.
Str Field(const Str& text, int width) {
  return FitText(text, width, true);
}

Str Number(int32_t value, int width) {
  return LongToText(value, width);
}

Str Blanks(int n) {
  return Str::Repeat(' ', n);
}

Str Mask(const Str& text) {
  return Str::Repeat('*', text.Length());
}

// A byte total as a whole number, then the file count in brackets: "123456(7)".
Str Transfer(double bytes, int32_t files) {
  return RealToText(bytes, 0) + "(" + LongToText(files, 0) + ")";
}

Str HeapField() {
  // The kit's number texts are 32-bit: free memory past 2 TiB shows as the largest figure.
  constexpr uint64_t kLargestShownKb = 0x7FFFFFFF;
  const uint64_t kb = FreeHeapBytes() / 1024;
  return Field(LongToText(static_cast<int32_t>(kb < kLargestShownKb ? kb : kLargestShownKb), 0) + "k", 10);
}

uint8_t StatusAttr() {
  return static_cast<uint8_t>(NodeConfig.statusColorA + 16 * NodeConfig.statusColorB);
}

uint8_t HighlightAttr() {
  return static_cast<uint8_t>(NodeConfig.statusColorC + 16 * (NodeConfig.statusColorB + 8));
}

char FlagLetter(bool on, char upper) {
  return on ? upper : static_cast<char>(upper - 'A' + 'a');
}

Str FirstRow() {
  const DropFileRecord& s = SessionRecord;
  Str row = " User:";
  row += Field(s.userName, 30);
  row += "     Time:";
  row += Number(s.timeLeftSeconds / 60, 10);
  row += "        Flags: [";
  row += FlagLetter(s.graphicsMode == "ANS", 'A');
  row += FlagLetter(s.flagS, 'S');
  row += FlagLetter(s.flagC, 'C');
  row += FlagLetter(s.captureOn, 'Q');
  row += FlagLetter(s.forceFlagF || s.flagF, 'F');
  row += "-] ";
  return row;
}

Str SecondRow(uint8_t page) {
  const DropFileRecord& s = SessionRecord;
  const NodeConfigRecord& n = NodeConfig;
  Str location = " Location:" + Field(s.userLocation, 30);
  switch (page) {
    case 1:
      return location + " Heap memory: " + HeapField() + Blanks(13) + Blanks(3);
    case 2:
      return location + " UL:" + Field(Transfer(s.uploadBytes, s.uploadFiles), 16) +
             " DL:" + Field(Transfer(s.downloadBytes, s.downloadFiles), 16);
    case 3:
      return location + " Next event:" + Field(DescribeNextEvent(), 28);
    case 4:
      return location + " ConfAxx: [" + Field(s.confAccessGroup, 3) + "] Securitylevel: [" +
             Number(s.securityLevel, 3) + "]    ";
    case 9:
      return Str(" Hidden: ") + (s.hidden ? "Yes" : "No ") + " Lines:" + Number(s.pageLength & 0xFF, 3) +
             Blanks(21) + Blanks(40);
    case 10:
      return " Password:" + Field(Mask(s.userPassword), 30) + " Heap memory: " + HeapField() + Blanks(13) +
             Blanks(3);
    case 11:
      return " System password:" + Field(Mask(n.systemPassword), 15) + Blanks(31) + HeapField() + Blanks(13) +
             Blanks(3);
    case 12:
      return " System password:" + Field(Mask(n.systemPassword2), 15) + Blanks(31) + HeapField() +
             Blanks(13) + Blanks(3);
    case 14:
      return " Newuser password:" + Field(Mask(n.newUserPassword), 15) +
             " VIP password:" + Field(Mask(n.vipPassword), 15) + " " + HeapField() + Blanks(13) + Blanks(3);
    case 16:
      return Blanks(40) + " Heap memory: " + HeapField() + Blanks(13) + Blanks(3);
    default:
      return location + Blanks(23) + HeapField() + Blanks(13) + Blanks(3);
  }
}

// Bytes of video memory a save copies: by the first screen flag set, else the rows on screen.
int ScreenBytes() {
  const NodeConfigRecord& n = NodeConfig;
  if (n.screen25) return 25 * kBytesPerRow;
  if (n.screen30) return 30 * kBytesPerRow;
  if (n.screen34) return 34 * kBytesPerRow;
  if (n.screen43) return 43 * kBytesPerRow;
  if (n.screen50) return 50 * kBytesPerRow;
  if (n.screen60) return 60 * kBytesPerRow;
  int bytes = VideoState.rows * kBytesPerRow;
  return bytes > kMaxSavedBytes ? kMaxSavedBytes : bytes;
}

uint8_t* ScreenMemory() {
  return VideoSegment(NodeConfig.monochromeScreen ? kMonoSegment : kColourSegment);
}

}  // namespace

void WriteAttrText(uint8_t attribute, const Str& text) {
  for (int i = 1; i <= text.Length(); ++i) {
    Registers regs;
    regs.SetAh(kFnWriteCharAttr);
    regs.SetAl(text.ByteAt(i));
    regs.SetBl(attribute);  // BH = 0: page 0
    regs.cx = 1;
    Int10h(regs);
    // Refused at the window's last column, so the rest of a long text lands on column 80.
    CrtGotoXY(CrtWhereX() + 1, CrtWhereY());
  }
}

void DrawStatusLine() {
  HideCursor();
  if (!SessionRecord.statusLineOn) {
    ShowCursor();
    return;
  }
  uint8_t attr = ConsoleState.textAttr;
  int x = CrtWhereX();
  int y = CrtWhereY();
  int lines = KitState.screenLines;
  CrtWindow(1, 1, kScreenColumns, lines);
  SetBlinkMode();
  CrtGotoXY(1, 1);
  WriteAttrText(StatusAttr(), FirstRow());
  CrtGotoXY(1, 2);
  WriteAttrText(StatusAttr(), SecondRow(KitState.statusPage));
  if (KitState.statusPage == 16) {
    CrtGotoXY(1, 2);
    WriteAttrText(HighlightAttr(), " INCOMMING CALL!");
    SetBlinkMode();
  }
  CrtGotoXY(7, 1);
  if (SessionRecord.sysopPaged) {
    WriteAttrText(HighlightAttr(), Field(SessionRecord.userName, 30));
    SetBlinkMode();
  }
  CrtWindow(1, 3, kScreenColumns, lines);
  ShowCursor();
  CrtGotoXY(x, y);
  ConsoleState.textAttr = attr;
}

void ClearStatusRows() {
  uint8_t attr = ConsoleState.textAttr;
  CrtWindow(1, 1, kScreenColumns, KitState.screenLines);
  Str blankRow = "@X00" + Blanks(80);
  LocalColourPrint(blankRow);
  LocalColourPrint(blankRow);
  if (SessionRecord.statusLineOn) CrtWindow(1, 3, kScreenColumns, KitState.screenLines);
  ConsoleState.textAttr = attr;
}

void SetBlinkMode() {
  Registers regs;
  regs.ax = kPalBlinkIntensity;
  regs.SetBl(kBlinkOn);
  Int10h(regs);
}

void HideCursor() {
  Registers regs;
  regs.SetAh(kFnCursorShape);
  regs.cx = kCursorOff;
  Int10h(regs);
}

void ShowCursor() {
  Registers regs;
  regs.SetAh(kFnCursorShape);
  regs.cx = kCursorLines5To6;
  Int10h(regs);
}

void SetBorderColour(uint8_t colour) {
  Registers regs;
  regs.ax = kPalSetBorder;
  regs.SetBh(colour);
  Int10h(regs);
}

namespace {

void SetKeyboardFlag(uint8_t bit, bool on) {
  if (on) {
    VideoState.keyboardFlags |= bit;
  } else {
    VideoState.keyboardFlags &= static_cast<uint8_t>(~bit);
  }
  VideoMemoryChanged();  // front ends mirror the lights
}

void RefreshControl(bool on) {
  Registers regs;
  regs.SetAh(kFnAltSelect);
  regs.SetAl(on ? 0x00 : 0x01);
  regs.SetBl(kAltSelectRefresh);
  Int10h(regs);
}

}  // namespace

void SetCapsLock(bool on) {
  SetKeyboardFlag(kKbCapsLock, on);
}
void SetNumLock(bool on) {
  SetKeyboardFlag(kKbNumLock, on);
}
void SetScrollLock(bool on) {
  SetKeyboardFlag(kKbScrollLock, on);
}

void ScreenOn() {
  RefreshControl(true);
}
void ScreenOff() {
  RefreshControl(false);
}

void SaveScreen() {
  // A second save without a restore in between replaces the first instead of losing it.
  ReleaseSavedScreen();
  int bytes = ScreenBytes();
  uint8_t* block = new uint8_t[kSavedScreenSize]();
  std::memcpy(block, ScreenMemory(), static_cast<size_t>(bytes));
  block[kSavedCursorColumnAt] = static_cast<uint8_t>(CrtWhereX());
  block[kSavedCursorRowAt] = static_cast<uint8_t>(CrtWhereY());
  StartupState.savedScreen = block;
  savedScreenBytes = bytes;
}

void RestoreScreen() {
  if (StartupState.savedScreen == nullptr) return;  // nothing saved: nothing to put back
  std::memcpy(ScreenMemory(), StartupState.savedScreen, static_cast<size_t>(savedScreenBytes));
  VideoMemoryChanged();
  CrtGotoXY(StartupState.savedScreen[kSavedCursorColumnAt], StartupState.savedScreen[kSavedCursorRowAt]);
  ReleaseSavedScreen();
}

void ReleaseSavedScreen() {
  delete[] StartupState.savedScreen;
  StartupState.savedScreen = nullptr;
  savedScreenBytes = 0;
}
