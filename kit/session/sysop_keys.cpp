// The sysop's extended keys of the local keyboard: GetKey's full table (through SysopKeyHook),
// ChatKey's smaller set for the line chat, and the local operations the keys run. Session ends go
// through EndSession; the chats are entered here and live in their own files.
#include "kit/session/sysop_keys.h"

#include <cstdint>
#include <span>

#include "kit/comm/status_line.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/frame/shutdown.h"
#include "kit/frame/string_table.h"
#include "kit/output/display.h"
#include "kit/output/print.h"
#include "kit/session/input.h"
#include "kit/session/line_chat.h"
#include "kit/session/screen_mode.h"
#include "kit/session/split_chat.h"
#include "kit/session/watchdog.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/control_chars.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/scan_codes.h"
#include "platform/video/video.h"

namespace {

constexpr uint8_t kSysopExitCode = 100;  // the caller goes back to the BBS still connected
constexpr int32_t kTimeStepSeconds = 300;
constexpr int32_t kLargestLimit = 0x7FFFFFFF;
constexpr int32_t kLastUnsaturated = 0x7FFFFED3;  // 300 below the largest signed 32-bit value
constexpr uint8_t kStatusRows = 2;
constexpr uint8_t kFirstCyclePage = 17;
constexpr uint8_t kLastCycleStep = 5;  // a counter above this restarts the cycle at page 1
constexpr uint8_t kStatusPageFirst = 1;
constexpr uint8_t kAltDigitBase = 119;  // Alt-1 (120) is page 1, Alt-0 (129) page 10
constexpr int16_t kStringViewBefore = 73;
constexpr int16_t kStringViewAfter = 74;
constexpr int kFileNameMax = 255;
constexpr int kRowsBelowStatusAt25 = 23;  // the last window row of a 25-line screen with the status line
constexpr int kRowsAt25 = 25;

void ToggleGraphicsMode() {
  SessionRecord.graphicsMode = UpperCase(SessionRecord.graphicsMode) == "ANS" ? "ASC" : "ANS";
}

// Shift-F1..F10 send macros 0..9, Ctrl-F1..F10 macros 10..19, translated for the caller.
void SendSysopMacro(uint8_t scanCode) {
  Print(NodeConfig.sysopMacro[scanCode - kScanShiftF1]);
}

void ToggleCaptureWith(bool redrawBetween) {
  SessionRecord.captureOn = !SessionRecord.captureOn;
  if (redrawBetween) DrawStatusLine();
  if (SessionRecord.captureOn) {
    OpenCaptureFile();
  } else {
    CheckIo(DosClose(StartupState.captureFile));
  }
}

}  // namespace

void ToggleCapture() {
  ToggleCaptureWith(false);
}

void ToggleCaptureShowingFlag() {
  ToggleCaptureWith(true);
}

void AddSysopTime() {
  if (KitState.timeLimitSeconds > kLastUnsaturated) {
    KitState.timeLimitSeconds = kLargestLimit;
  } else {
    KitState.timeLimitSeconds += kTimeStepSeconds;
  }
  CheckTimeLimit();
  DrawStatusLine();
}

void TakeSysopTime() {
  // No lower bound, but no signed overflow either: the limit cannot go below the smallest value.
  const int64_t limit = static_cast<int64_t>(KitState.timeLimitSeconds) - kTimeStepSeconds;
  KitState.timeLimitSeconds = limit < INT32_MIN ? INT32_MIN : static_cast<int32_t>(limit);
  CheckTimeLimit();
  DrawStatusLine();
}

void ToggleStatusLine() {
  const int x = CrtWhereX();
  const int y = CrtWhereY();
  if (SessionRecord.statusLineOn) {
    SessionRecord.statusLineOn = false;
    KitState.lineCounter = 0;
    ClearStatusRows();
    CrtWindow(1, 1, kScreenColumns, KitState.screenLines);
    CrtGotoXY(x, y + kStatusRows);  // the same place on the screen
  } else {
    SessionRecord.statusLineOn = true;
    KitState.lineCounter = kStatusRows;
    CrtWindow(1, kStatusRows + 1, kScreenColumns, KitState.screenLines);
    DrawStatusLine();
    CrtGotoXY(x, y - kStatusRows);  // a cursor on the status rows stays where the window put it
  }
}

void CycleStatusPage() {
  if (KitState.statusCycle > kLastCycleStep) {
    KitState.statusCycle = 0;
    KitState.statusPage = kStatusPageFirst;
  } else {
    KitState.statusPage = static_cast<uint8_t>(KitState.statusCycle + kFirstCyclePage);
  }
  DrawStatusLine();
  ++KitState.statusCycle;
}

void ViewLocalFile() {
  PrintLine(GetString(kStringViewBefore));
  SaveScreen();
  LocalColourPrint("@X07Enter local filename to view:");
  // The console's own line input: nothing is polled meanwhile, the caller's bytes wait.
  char name[kFileNameMax + 1];
  CrtReadLine(name, kFileNameMax);
  RestoreScreen();
  PrintLine(GetString(kStringViewAfter));
  KitState.pagePauseOn = true;
  DisplayFile(Str(name));
  PressAnyKey();
}

void ToggleScreenLines() {
  DrawStatusLine();
  const int x = CrtWhereX();
  const int y = CrtWhereY();
  SaveScreen();  // sized by the line count in force
  const bool toFifty = NodeConfig.screen25;
  NodeConfig.screen25 = !toFifty;
  NodeConfig.screen50 = toFifty;
  KitState.screenLines = toFifty ? 50 : kRowsAt25;
  ApplyTextMode();
  CrtWindow(1, SessionRecord.statusLineOn ? kStatusRows + 1 : 1, kScreenColumns, KitState.screenLines);
  DrawStatusLine();
  RestoreScreen();  // the saved lines fill the top up to the smaller line count
  if (toFifty) {
    CrtGotoXY(x, y);
  } else {
    const int lastRow = SessionRecord.statusLineOn ? kRowsBelowStatusAt25 : kRowsAt25;
    if (y > lastRow) CrtGotoXY(x, y - kRowsAt25);
  }
  ShowCursor();
}

namespace {

// What a key does to the wait it was read in.
enum class KeyThen : uint8_t {
  kKeepWaiting,   // GetKey waits on
  kFinished,      // GetKey finishes with its own value; ChatKey returns 0
  kChatFinished,  // GetKey finishes with 13, after a chat
  kEndsChat,      // ChatKey returns 27: the line chat ends
};

// One row of a sysop key table: a key, or a run of consecutive scan codes, and what it does.
struct SysopKeyRow {
  uint8_t firstKey;                  // scan code
  uint8_t lastKey;                   // the last scan code of the run; firstKey for a single key
  void (*action)(uint8_t scanCode);  // runs with the key's scan code
  KeyThen then;
};

void ToggleFlagC(uint8_t) {
  SessionRecord.flagC = !SessionRecord.flagC;
}

void ToggleFlagF(uint8_t) {
  SessionRecord.flagF = !SessionRecord.flagF;
}

void ShowStatusPageOfKey(uint8_t scanCode) {
  KitState.statusPage = static_cast<uint8_t>(scanCode - kAltDigitBase);
}

// GetKey's keys.
constexpr SysopKeyRow kGetKeyRows[] = {
    {kScanF1, kScanF1, [](uint8_t) { LineChat(1); }, KeyThen::kChatFinished},
    {kScanF2, kScanF2, [](uint8_t) { LineChat(2); }, KeyThen::kChatFinished},
    {kScanF3, kScanF3, [](uint8_t) { SplitChat(); }, KeyThen::kChatFinished},
    {kScanF7, kScanF7, ToggleFlagC, KeyThen::kKeepWaiting},
    {kScanF10, kScanF10, [](uint8_t) { ToggleStatusLine(); }, KeyThen::kKeepWaiting},
    {kScanAltA, kScanAltA, [](uint8_t) { ToggleGraphicsMode(); }, KeyThen::kKeepWaiting},
    {kScanAltC, kScanAltC, ToggleFlagC, KeyThen::kKeepWaiting},
    {kScanAltF, kScanAltF, ToggleFlagF, KeyThen::kKeepWaiting},
    {kScanAltG, kScanAltG,
     [](uint8_t) {
       KitState.fileDisplayOff = !KitState.fileDisplayOff;
       DrawStatusLine();
     },
     KeyThen::kKeepWaiting},
    {kScanAltH, kScanAltH, [](uint8_t) { EndSession(0, "Sysop hangup.", true); }, KeyThen::kFinished},
    {kScanAltI, kScanAltI, [](uint8_t) { CycleStatusPage(); }, KeyThen::kKeepWaiting},
    {kScanAltM, kScanAltM, [](uint8_t) { ToggleScreenLines(); }, KeyThen::kKeepWaiting},
    {kScanAltQ, kScanAltQ, [](uint8_t) { ToggleCapture(); }, KeyThen::kKeepWaiting},
    {kScanAltV, kScanAltV, [](uint8_t) { ViewLocalFile(); }, KeyThen::kFinished},
    {kScanAltX, kScanAltX, [](uint8_t) { EndSession(kSysopExitCode, "Sysop exit.", false); },
     KeyThen::kFinished},
    {kScanPgUp, kScanPgUp, [](uint8_t) { AddSysopTime(); }, KeyThen::kFinished},
    {kScanPgDn, kScanPgDn, [](uint8_t) { TakeSysopTime(); }, KeyThen::kFinished},
    {kScanShiftF1, kScanCtrlF10, SendSysopMacro, KeyThen::kFinished},
    {kScanAlt1, kScanAlt0, ShowStatusPageOfKey, KeyThen::kKeepWaiting},
};

// ChatKey's smaller set: F2, F3, F7, Alt-G, Alt-I and Alt-M do nothing in the line chat, Alt-S only
// works there.
constexpr SysopKeyRow kChatKeyRows[] = {
    {kScanF1, kScanF1, [](uint8_t) {}, KeyThen::kEndsChat},
    {kScanF10, kScanF10, [](uint8_t) { ToggleStatusLine(); }, KeyThen::kFinished},
    {kScanAltA, kScanAltA, [](uint8_t) { ToggleGraphicsMode(); }, KeyThen::kFinished},
    {kScanAltC, kScanAltC, ToggleFlagC, KeyThen::kFinished},
    {kScanAltF, kScanAltF, ToggleFlagF, KeyThen::kFinished},
    {kScanAltS, kScanAltS, [](uint8_t) { SessionRecord.flagS = !SessionRecord.flagS; }, KeyThen::kFinished},
    {kScanAltH, kScanAltH, [](uint8_t) { EndSession(0, "Sysop hangup.", true); }, KeyThen::kFinished},
    {kScanAltX, kScanAltX, [](uint8_t) { EndSession(kSysopExitCode, "Sysop exit.", false); },
     KeyThen::kFinished},
    {kScanAltQ, kScanAltQ, [](uint8_t) { ToggleCapture(); }, KeyThen::kFinished},
    {kScanAltV, kScanAltV, [](uint8_t) { ViewLocalFile(); }, KeyThen::kFinished},
    {kScanPgUp, kScanPgUp, [](uint8_t) { AddSysopTime(); }, KeyThen::kFinished},
    {kScanPgDn, kScanPgDn, [](uint8_t) { TakeSysopTime(); }, KeyThen::kFinished},
    {kScanShiftF1, kScanCtrlF10, SendSysopMacro, KeyThen::kFinished},
    {kScanAlt1, kScanAlt0, ShowStatusPageOfKey, KeyThen::kFinished},
};

const SysopKeyRow* FindKey(std::span<const SysopKeyRow> rows, uint8_t scanCode) {
  for (const SysopKeyRow& row : rows) {
    if (scanCode >= row.firstKey && scanCode <= row.lastKey) return &row;
  }
  return nullptr;
}

}  // namespace

bool SysopKey(uint8_t scanCode, bool* chatKey) {
  const SysopKeyRow* row = FindKey(kGetKeyRows, scanCode);
  // The cursor keys and every key without a row finish the wait with GetKey's own value.
  if (row == nullptr) return false;
  row->action(scanCode);
  if (row->then == KeyThen::kChatFinished) *chatKey = true;
  return row->then == KeyThen::kKeepWaiting;
}

void InstallSysopKeys() {
  SysopKeyHook = SysopKey;
}

uint8_t ChatKey() {
  KitState.lineCounter = 1;
  const uint8_t c = WaitLocalKey();
  if (c != 0) return c;
  const uint8_t scanCode = ReadKey();
  const SysopKeyRow* row = FindKey(kChatKeyRows, scanCode);
  if (row != nullptr) row->action(scanCode);
  DrawStatusLine();
  return row != nullptr && row->then == KeyThen::kEndsChat ? kEsc : 0;
}
