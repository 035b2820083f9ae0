// The PC's text screen: video memory (character and attribute per cell, 80 columns, up to 60 rows,
// at segment B800h or B000h), the text console with its window (the Crt contract the local ANSI
// emulator relies on), the video BIOS services of INT 10h, the BIOS keyboard flags byte 0040h:0017h
// and the speaker. Console front ends only read VideoState; nothing here talks to a host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registers.h"

inline constexpr int kScreenColumns = 80;
inline constexpr int kMaxScreenRows = 60;
inline constexpr uint16_t kColourSegment = 0xB800;
inline constexpr uint16_t kMonoSegment = 0xB000;
inline constexpr int kVideoMemoryBytes = 0x8000;  // one 32 KB text page area per segment

// Keyboard flags byte bits (0040h:0017h).
inline constexpr uint8_t kKbScrollLock = 0x10;
inline constexpr uint8_t kKbNumLock = 0x20;
inline constexpr uint8_t kKbCapsLock = 0x40;

struct VideoStateRecord {
  uint8_t colourMemory[kVideoMemoryBytes];  // segment B800h
  uint8_t monoMemory[kVideoMemoryBytes];    // segment B000h
  uint16_t activeSegment;                   // the segment the console writes and the front ends show
  uint8_t mode;                             // BIOS video mode (2 or 3 for 80-column text)
  int rows;                                 // text rows of the current mode: 25 or 50
  int cursorColumn;                         // hardware cursor, 0-based screen column
  int cursorRow;                            // hardware cursor, 0-based screen row
  uint8_t cursorStart;                      // cursor shape scan lines (CH, CL of INT 10h AH=01h)
  uint8_t cursorEnd;
  bool cursorHidden;      // bit 5 of CH was set
  uint8_t borderColour;   // overscan colour
  bool blinkMode;         // attribute bit 7 means blink (else bright background)
  bool refreshOn;         // video refresh enabled (screen blanker switches it off)
  uint8_t keyboardFlags;  // BIOS data area 0040h:0017h
  uint16_t speakerHz;     // tone now sounding, 0 for silence
  uint32_t toneCount;     // tones started so far (headless front ends and tests read it)
  uint32_t changeCount;   // bumped on every change a front end should redraw for
};
extern VideoStateRecord VideoState;

// Start state: mode 3, 25 rows, blank screen in light grey on black, full-screen window.
void VideoReset(int rows);
uint8_t* VideoMemory();                   // the active segment's memory, offset 0
uint8_t* VideoSegment(uint16_t segment);  // B000h gives the monochrome memory, anything else colour
// Direct writers of video memory (screen restore) call this so front ends redraw.
void VideoMemoryChanged();

// Text console (window coordinates 1-based, relative to the window).
struct ConsoleStateRecord {
  int windowLeft, windowTop, windowRight, windowBottom;  // screen coordinates, 1-based
  uint8_t textAttr;                                      // current attribute byte
  uint8_t startAttr;                                     // attribute at program start
};
extern ConsoleStateRecord ConsoleState;

void CrtWindow(int left, int top, int right, int bottom);
void CrtGotoXY(int column, int row);
int CrtWhereX();
int CrtWhereY();
void CrtTextColor(int colour);
void CrtTextBackground(int colour);
void CrtWriteChar(char c);
void CrtWrite(std::string_view text);
void CrtWriteLn();  // CR LF
void CrtClrScr();
void CrtClrEol();
// Reads a line from the local keyboard with the console's own echo and editing (Enter ends it,
// Backspace takes back one character, extended keys are ignored). buffer holds maxLength + 1
// bytes; the line is stored NUL-terminated and its length returned.
int CrtReadLine(char* buffer, int maxLength);

// Video BIOS (INT 10h): 01h cursor shape, 09h write character and attribute, 10h/01h border,
// 10h/03h blink, 12h/36h refresh, 00h set mode (with 11h/12h the 8x8 font for 50 rows).
// Mode 2 is shown from the monochrome segment B000h, mode 3 from B800h. A mode switch clears the
// page, makes the console window the full screen and restores the console's start attribute.
void Int10h(Registers& regs);
void BiosSetTextMode(uint8_t mode, bool font8x8);

// Speaker (port 61h and the timer's channel 2).
void SpeakerTone(uint16_t hz);
void SpeakerOff();

// Code page 437 to Unicode for front ends and the stderr copy of exit texts.
char32_t Cp437ToUnicode(uint8_t c);
// The one UTF-8 encoder: a character appended to out.
void AppendUtf8(std::string& out, char32_t c);
// Text files of the door's own written for today's tools (graffo.log): bytes below 80h as they
// are, so tabs and plain letters stay, and code page 437's upper half as UTF-8.
std::string Cp437TextToUtf8(std::string_view cp437);
