// Code page 437 text of the local screen as UTF-8 for the host's terminals, files and sockets, and
// the reverse look-up for characters a terminal types. Reads cells; never writes video memory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/video/video.h"  // AppendUtf8

// The glyph a front end shows for a code page 437 byte: NUL (and the non-printing result of a
// table gap) show as a blank so that no control character ever reaches a terminal.
char32_t Cp437Glyph(uint8_t c);
// The code page 437 byte for a typed Unicode character, -1 when the code page has none.
int UnicodeToCp437(char32_t c);

// Text of one row of a screen of cells (character, attribute byte pairs, 80 per row), as UTF-8,
// with trailing blanks removed.
std::string ScreenRowUtf8(const uint8_t* cells, int row);
bool ScreenRowBlank(const uint8_t* cells, int row);
// Every row, each ended by '\n' (the headless front end's dump).
std::string ScreenTextUtf8(const uint8_t* cells, int rows);
// The closing lines left on a screen at exit: the rows from the first to the last one that is not
// blank (blank rows between them kept), each ended by '\n'; empty when the screen is blank.
std::string ClosingLinesUtf8(const uint8_t* cells, int rows);
