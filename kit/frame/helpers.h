// Text, number and clock helpers that the whole kit shares, in the exact formats the kit prints
// and writes: file-exists test, cutting and padding, words, number texts, clock and date texts.
#pragma once

#include <cstdint>

#include "kit/text.h"

bool FileExists(const Str& path);  // directory search for ordinary files (attribute archive)
Str StripTrailingBackslash(const Str& text);
Str VisibleText(const Str& text);  // colour codes removed, cut to 79 characters
Str UpperCase(const Str& text);
Str FitText(const Str& text, int width, bool pad);
Str WordOf(const Str& text, int n);
int16_t TextToInt(const Str& text);                      // 0 when the text is not a number
bool TextToIntChecked(const Str& text, int16_t* value);  // false when the text is not a number
int32_t TextToLong(const Str& text);                     // the same rules, 32 bits
// The same rules without wrapping: false (and 0) when the text is not a number or its value does
// not fit a 32-bit signed number, so 4294967297 is not taken for 1.
bool TextToLongExact(const Str& text, int32_t* value);
Str IntToText(int16_t value, int width);
Str LongToText(int32_t value, int width);
Str TwoDigits(uint16_t value);
Str RealToText(double value, int width);
Str ClockNow();       // hh:mm:ss
Str ClockNowShort();  // hh:mm
Str DateNow();        // mm-dd-yy
int32_t ClockSecondsBetween(const Str& fromClock, const Str& toClock);
