// Terminal keys to PC keyboard keys: what curses reads from a terminal (characters and key codes)
// becomes a character and BIOS scan code pair for KeyboardPush. Shared by the tty front end and
// the attachable console's client; knows nothing about where the keys go.
#pragma once

#include <cstdint>

#include "platform/keyboard/scan_codes.h"

struct TermKey {
  bool isKeyCode;  // value is a curses key code (KEY_F(1), KEY_PPAGE, ...) rather than a character
  int value;       // the key code, or the typed character as Unicode
};

struct PcKey {
  uint8_t character;  // 0 for an extended key
  uint8_t scanCode;   // BIOS scan code (59 = F1, 72 = Up, 30 = Alt-A, ...); 0 when unknown
};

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
