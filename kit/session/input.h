// Key and line input: the polling wait with the idle time-out and the supervision, the kit's key
// reader with the sysop's extended keys, the line editor and the two prompts.
#pragma once

#include <cstdint>

#include "kit/text.h"

// The sysop key table plugs in here: called with the scan code of a local extended key.
// It returns true when GetKey must keep waiting; *chatKey is set for the three chat keys.
using SysopKeyHandler = bool (*)(uint8_t scanCode, bool* chatKey);
extern SysopKeyHandler SysopKeyHook;

uint8_t WaitRawKey();
// The same wait for a local key alone: a chat that saw one waiting reads it here, so a caller's
// byte that came meanwhile stays on the line for the chat's own read instead of passing as the
// sysop's.
uint8_t WaitLocalKey();
uint8_t GetKey();
Str InputLine(int16_t maxLength);
void EraseBack(uint8_t n);
void PressAnyKey();
void MorePrompt();
