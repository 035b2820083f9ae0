// The PC keyboard's BIOS scan codes: the second byte that read-key returns after the 0 of an
// extended key, and the scan code that an ordinary key carries beside its character. The console
// front ends produce them and the kit's key tables consume them; both take them from here.
#pragma once

#include <cstdint>

// Keys that type a character, with the scan code the BIOS stores beside it.
inline constexpr uint8_t kScanEsc = 0x01;
inline constexpr uint8_t kScanBackspace = 0x0E;
inline constexpr uint8_t kScanTab = 0x0F;  // also Shift-Tab, as an extended key
inline constexpr uint8_t kScanEnter = 0x1C;
inline constexpr uint8_t kScanSpace = 0x39;

// The letter keys A..Z and the digit keys 0..9. Alt with a letter is an extended key that reports
// the letter key's own scan code (Alt-A is 30, the A key).
inline constexpr uint8_t kScanLetterKeys[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
inline constexpr uint8_t kScanDigitKeys[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // '0'..'9'

// The Alt-letter keys the sysop uses.
inline constexpr uint8_t kScanAltA = kScanLetterKeys['A' - 'A'];  // 30
inline constexpr uint8_t kScanAltC = kScanLetterKeys['C' - 'A'];  // 46
inline constexpr uint8_t kScanAltF = kScanLetterKeys['F' - 'A'];  // 33
inline constexpr uint8_t kScanAltG = kScanLetterKeys['G' - 'A'];  // 34
inline constexpr uint8_t kScanAltH = kScanLetterKeys['H' - 'A'];  // 35
inline constexpr uint8_t kScanAltI = kScanLetterKeys['I' - 'A'];  // 23
inline constexpr uint8_t kScanAltM = kScanLetterKeys['M' - 'A'];  // 50
inline constexpr uint8_t kScanAltQ = kScanLetterKeys['Q' - 'A'];  // 16
inline constexpr uint8_t kScanAltR = kScanLetterKeys['R' - 'A'];  // 19
inline constexpr uint8_t kScanAltS = kScanLetterKeys['S' - 'A'];  // 31
inline constexpr uint8_t kScanAltV = kScanLetterKeys['V' - 'A'];  // 47
inline constexpr uint8_t kScanAltX = kScanLetterKeys['X' - 'A'];  // 45

// Function keys: F1..F10 are 59..68; Shift, Ctrl and Alt move the ten keys to blocks of their own.
inline constexpr uint8_t kScanF1 = 59;
inline constexpr uint8_t kScanF2 = 60;
inline constexpr uint8_t kScanF3 = 61;
inline constexpr uint8_t kScanF5 = 63;
inline constexpr uint8_t kScanF7 = 65;
inline constexpr uint8_t kScanF10 = 68;
inline constexpr uint8_t kScanShiftF1 = 84;  // Shift-F1..F10: 84..93
inline constexpr uint8_t kScanCtrlF1 = 94;   // Ctrl-F1..F10: 94..103
inline constexpr uint8_t kScanCtrlF10 = 103;
inline constexpr uint8_t kScanAltF1 = 104;  // Alt-F1..F10: 104..113
inline constexpr uint8_t kScanF11 = 133;
inline constexpr uint8_t kScanF12 = 134;

// The cursor and page keys.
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

// Alt with the top-row digits: Alt-1..Alt-9 are 120..128 and Alt-0 comes last, 129.
inline constexpr uint8_t kScanAlt1 = 120;
inline constexpr uint8_t kScanAlt0 = 129;
