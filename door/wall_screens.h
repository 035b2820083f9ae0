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

void ShowHeader();
void ShowWall();
void ShowPanel();
void TagEntry();
