// What the caller sees and does: the header, the wall, the framed panel with the running count,
// and the tag entry dialogue that ends by storing the tag.
#pragma once

#include <cstdint>

#include "kit/text.h"

Str PadRight(const Str& s, int n);
Str PadLeft(const Str& s, int n);
Str CountText(int16_t count);
// Drops control characters from text a caller typed, so that a stored tag cannot act on a later
// caller's terminal.
Str DropControlCharacters(const Str& text);
// Blanks a colour code that begins too near the end of a stored field to end inside it, so that a
// tag ending in "@X" cannot swallow the blank and the handle's colour code that follow it.
Str BlankColourCodeCutAtEnd(const Str& field);
// The wall line the door stores for a tag: two blanks, the tag's colour code and the tag in 58
// columns (its colour code cut at the end blanked), a blank, the alias's colour code and the alias in
// 16 columns. The text comes as stored: control characters already dropped.
Str TagWallLine(const Str& tagColour, const Str& tag, const Str& aliasColour, const Str& alias);

void ShowHeader();
void ShowWall();
void ShowPanel();
void TagEntry();
