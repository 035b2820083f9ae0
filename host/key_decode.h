// Terminal keys to PC keyboard keys: what curses reads from a terminal (characters and key codes)
// becomes a character and BIOS scan code pair for KeyboardPush. Shared by the tty front end and
// the attachable console's client; knows nothing about where the keys go.
#pragma once

#include <cstdint>

struct TermKey {
  bool isKeyCode;  // value is a curses key code (KEY_F(1), KEY_PPAGE, ...) rather than a character
  int value;       // the key code, or the typed character as Unicode
};

struct PcKey {
  uint8_t character;  // 0 for an extended key
  uint8_t scanCode;   // BIOS scan code (59 = F1, 72 = Up, 30 = Alt-A, ...); 0 when unknown
};

// PC scan codes the sysop keys use.
inline constexpr uint8_t kScanF1 = 59;       // F1..F10: 59..68
inline constexpr uint8_t kScanShiftF1 = 84;  // Shift-F1..F10: 84..93
inline constexpr uint8_t kScanCtrlF1 = 94;   // Ctrl-F1..F10: 94..103
inline constexpr uint8_t kScanAltF1 = 104;   // Alt-F1..F10: 104..113
inline constexpr uint8_t kScanAlt1 = 120;    // Alt-1..Alt-9, Alt-0: 120..129
inline constexpr uint8_t kScanHome = 71;
inline constexpr uint8_t kScanUp = 72;
inline constexpr uint8_t kScanPgUp = 73;
inline constexpr uint8_t kScanLeft = 75;
inline constexpr uint8_t kScanRight = 77;
inline constexpr uint8_t kScanEnd = 79;
inline constexpr uint8_t kScanDown = 80;
inline constexpr uint8_t kScanPgDn = 81;
inline constexpr uint8_t kScanIns = 82;
inline constexpr uint8_t kScanDel = 83;

// Teaches the current curses screen the xterm-style Shift, Ctrl and Alt function key sequences (and
// the Home/End variants) its terminal description lacks. Call after newterm() and keypad().
void DefineExtraKeys();

// The scan code of a letter or digit key (the key itself, without Shift), 0 for any other character.
uint8_t ScanCodeOfKey(char c);

// Decodes keys read from the terminal in one go (read until the terminal had nothing more). Esc
// followed in the same batch by a letter or digit is Alt with that key, and Esc followed by F1-F10
// is Alt-F1..F10, as terminals send Meta; a lone Esc stays Esc (curses has already waited its
// escape delay for a following byte). Returns the PC keys written to out (at most maxOut).
int DecodeTermKeys(const TermKey* keys, int count, PcKey* out, int maxOut);
