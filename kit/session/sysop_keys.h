// The sysop's extended keys: the full key table that GetKey serves, the smaller set of ChatKey,
// and the local operations behind them (capture file, local file viewer, 25/50 lines, status line
// toggle and page cycle, the time keys). The chats themselves live in line_chat and split_chat.
#pragma once

#include <cstdint>

// BIOS scan codes of the keys the kit serves (read after the 0 of an extended key).
inline constexpr uint8_t kScanAltQ = 16;
inline constexpr uint8_t kScanAltR = 19;
inline constexpr uint8_t kScanAltI = 23;
inline constexpr uint8_t kScanAltA = 30;
inline constexpr uint8_t kScanAltS = 31;
inline constexpr uint8_t kScanAltF = 33;
inline constexpr uint8_t kScanAltG = 34;
inline constexpr uint8_t kScanAltH = 35;
inline constexpr uint8_t kScanAltX = 45;
inline constexpr uint8_t kScanAltC = 46;
inline constexpr uint8_t kScanAltV = 47;
inline constexpr uint8_t kScanAltM = 50;
inline constexpr uint8_t kScanF1 = 59;
inline constexpr uint8_t kScanF2 = 60;
inline constexpr uint8_t kScanF3 = 61;
inline constexpr uint8_t kScanF7 = 65;
inline constexpr uint8_t kScanF10 = 68;
inline constexpr uint8_t kScanCursorUp = 72;
inline constexpr uint8_t kScanPgUp = 73;
inline constexpr uint8_t kScanCursorLeft = 75;
inline constexpr uint8_t kScanCursorRight = 77;
inline constexpr uint8_t kScanCursorDown = 80;
inline constexpr uint8_t kScanPgDn = 81;
inline constexpr uint8_t kScanShiftF1 = 84;  // Shift-F1..F10: 84..93, then Ctrl-F1..F10: 94..103
inline constexpr uint8_t kScanCtrlF10 = 103;
inline constexpr uint8_t kScanAlt1 = 120;  // Alt-1..Alt-9: 120..128, Alt-0: 129
inline constexpr uint8_t kScanAlt0 = 129;

// The key table of GetKey: true keeps GetKey waiting; *chatKey is set after F1, F2 and F3.
bool SysopKey(uint8_t scanCode, bool* chatKey);
// Plugs SysopKey into GetKey.
void InstallSysopKeys();

// The line chat's read of the local keyboard: a character, 27 to end the chat (F1), or 0.
uint8_t ChatKey();

void ToggleCapture();
// The split chat's form: the status line is redrawn between the flag's change and the file's
// opening or closing.
void ToggleCaptureShowingFlag();
void ViewLocalFile();
void ToggleScreenLines();
// F10: the status line shown or hidden, the window and the cursor kept at the same screen place.
void ToggleStatusLine();
// Alt-I: pages 17 to 22, then 1, then round again from 18.
void CycleStatusPage();
// PgUp and PgDn: 300 seconds more (saturating at the largest signed 32-bit value) or less.
void AddSysopTime();
void TakeSysopTime();
