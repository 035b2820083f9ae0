// Output primitives: every character the caller or the sysop sees leaves the kit here, to the local
// screen (through the ANSI emulator), to the capture file while capture is on, and to the line.
#pragma once

#include <cstdint>

#include "kit/text.h"

// The three pieces of one translation, handed on in order 1, 2, 3.
struct TranslatedText {
  Str piece[3];
};

void Print(const Str& text);
void PrintLine(const Str& text);
void PrintBuffer(Str& text);
void PrintRaw(const Str& text);
void PrintLineRaw(const Str& text);
// Text that a caller typed (wall lines): colour codes colour, but action macros and control
// characters have no effect.
void PrintCallerText(const Str& text);
void PrintLineCallerText(const Str& text);
void CursorLeft(int16_t n);
void CursorRight(int16_t n);
void CursorUp(int16_t n);
void GotoXY(int16_t column, int16_t row);
void LocalColourPrint(const Str& text);
void LocalWrite(const Str& piece);
void LocalWriteLineEnd();
// Opens the capture file for appending (creating it when missing); an I/O error stops the program.
void OpenCaptureFile();
void CaptureWrite(const Str& piece);
void CaptureWriteLine(const Str& piece);
