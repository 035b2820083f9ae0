// The sysop's extended keys: the full key table that GetKey serves, the smaller set of ChatKey,
// and the local operations behind them (capture file, local file viewer, 25/50 lines, status line
// toggle and page cycle, the time keys). The chats themselves live in line_chat and split_chat.
#pragma once

#include <cstdint>

// The key table of GetKey: true keeps GetKey waiting; *chatKey is set after F1, F2 and F3.
bool SysopKey(uint8_t scanCode, bool* chatKey);
// Plugs SysopKey into GetKey.
void InstallSysopKeys();

// The line chat's read of the local keyboard, once a local key waits: a character, 27 to end the
// chat (F1), or 0. Line bytes are left for the chat's own read (WaitLocalKey).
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
