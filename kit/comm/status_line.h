// The sysop's two-row status line and the local screen controls: cursor shape, blink mode, border,
// keyboard lock lights, blanking, and saving and restoring the whole local screen.
#pragma once

#include <cstdint>

#include "kit/text.h"

inline constexpr int kSavedScreenSize = 10002;

void DrawStatusLine();
void ClearStatusRows();
void WriteAttrText(uint8_t attribute, const Str& text);
void SetBlinkMode();
void HideCursor();
void ShowCursor();
void SetBorderColour(uint8_t colour);
void SetCapsLock(bool on);
void SetNumLock(bool on);
void SetScrollLock(bool on);
void ScreenOn();
void ScreenOff();
void SaveScreen();
void RestoreScreen();
void ReleaseSavedScreen();
