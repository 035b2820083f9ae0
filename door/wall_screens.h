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

void ShowHeader();
void ShowWall();
void ShowPanel();
void TagEntry();
