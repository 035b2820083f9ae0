// Text, number and clock helpers shared by the whole kit, in the exact formats it prints and writes.
// Pure functions over Str, except FileExists (DOS directory search) and the clock and date texts
// (the platform clock).
#include "kit/frame/helpers.h"

#include <cmath>
#include <cstdio>

#include "platform/clock/clock.h"
#include "platform/dos/dos.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A number text as the kit reads it: the value modulo 2^32, and beside it the digits' value
// without wrapping, held once it passes 32 bits, for the callers that test the whole value.
struct ParsedNumber {
  uint32_t wrapped;    // the value (sign applied) modulo 2^32
  bool negative;       // a "-" came before the digits
  uint64_t magnitude;  // the digits' value; stops growing once it exceeds 32 bits
};

// Leading blanks, an optional sign, then decimal digits or "$" and hex digits, nothing after.
// Callers reduce the wrapped value further to 16 bits where they need to.
bool ParseNumber(const Str& text, ParsedNumber* number) {
  int i = 1;
  const int len = text.Length();
  while (i <= len && text.At(i) == ' ') i++;
  bool negative = false;
  if (i <= len && (text.At(i) == '+' || text.At(i) == '-')) {
    negative = text.At(i) == '-';
    i++;
  }
  bool hex = false;
  if (i <= len && text.At(i) == '$') {
    hex = true;
    i++;
  }
  if (i > len) return false;  // no digits at all
  const uint32_t base = hex ? 16u : 10u;
  uint32_t v = 0;
  uint64_t magnitude = 0;
  for (; i <= len; i++) {
    const char c = text.At(i);
    const int digit = hex ? HexValue(c) : (IsDigit(c) ? c - '0' : -1);
    if (digit < 0) return false;
    v = v * base + static_cast<uint32_t>(digit);
    if (magnitude <= UINT32_MAX) magnitude = magnitude * base + static_cast<uint64_t>(digit);
  }
  number->wrapped = negative ? 0u - v : v;
  number->negative = negative;
  number->magnitude = magnitude;
  return true;
}

// "nn:" clock fields as a number; -1 when the two characters are not digits.
int TwoDigitField(const Str& text, int pos) {
  const char a = text.At(pos);
  const char b = text.At(pos + 1);
  if (!IsDigit(a) || !IsDigit(b)) return -1;
  return (a - '0') * 10 + (b - '0');
}

// Whether minute stepping can reach this clock text: hours 00..23 and minutes 00..59 as digits.
bool SteppableClock(const Str& clock) {
  const int hours = TwoDigitField(clock, 1);
  const int minutes = TwoDigitField(clock, 4);
  return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59;
}

Str RightAlign(const char* digits, int width) {
  Str r(digits);
  if (width > r.Length()) r = Str::Repeat(' ', width - r.Length()) + r;
  return r;
}

}  // namespace

bool FileExists(const Str& path) {
  DosSearchRec rec;
  return DosFindFirst(path.View(), kAttrArchive, rec) == kDosOk;
}

Str StripTrailingBackslash(const Str& text) {
  Str r = text;
  if (r.Last() == '\\') r.Truncate(r.Length() - 1);
  return r;
}

Str VisibleText(const Str& text) {
  Str r;
  int i = 1;
  while (i <= text.Length()) {
    const char x = text.At(i + 1);
    if (text.At(i) == '@' && (x == 'X' || x == 'x') && i + 3 <= text.Length()) {
      i += 4;
      continue;
    }
    r.Append(text.At(i));
    i++;
  }
  r.Truncate(79);
  return r;
}

Str UpperCase(const Str& text) {
  Str r = text;
  for (int i = 1; i <= r.Length(); i++) {
    const char c = r.At(i);
    if (c >= 'a' && c <= 'z') r.Set(i, static_cast<char>(c - 'a' + 'A'));
  }
  return r;
}

Str FitText(const Str& text, int width, bool pad) {
  Str r = text;
  if (width < 0) width = 0;
  r.Truncate(width);
  if (pad && r.Length() < width) r.SetLength(width);
  return r;
}

Str WordOf(const Str& text, int n) {
  const int len = text.Length();
  const int repeats = static_cast<uint8_t>(n) - 1;  // the word number is a byte
  int i = 1;
  while (i < len && text.At(i) == ' ') i++;
  for (int k = 0; k < repeats; k++) {
    i++;
    while (text.At(i) != ' ' && i < len) i++;
    i++;
    while (text.At(i) == ' ' && i < len) i++;
  }
  Str r;
  if (i > len) return r;
  // The first character is taken whatever it is: that is how a blank tail yields one blank.
  r.Append(text.At(i));
  for (int j = i + 1; j <= len && text.At(j) != ' '; j++) r.Append(text.At(j));
  return r;
}

int16_t TextToInt(const Str& text) {
  int16_t v = 0;
  return TextToIntChecked(text, &v) ? v : 0;
}

bool TextToIntChecked(const Str& text, int16_t* value) {
  ParsedNumber n = {};
  if (!ParseNumber(text, &n)) {
    *value = 0;
    return false;
  }
  *value = static_cast<int16_t>(static_cast<uint16_t>(n.wrapped));
  return true;
}

int32_t TextToLong(const Str& text) {
  ParsedNumber n = {};
  return ParseNumber(text, &n) ? static_cast<int32_t>(n.wrapped) : 0;
}

bool TextToLongExact(const Str& text, int32_t* value) {
  ParsedNumber n = {};
  *value = 0;
  if (!ParseNumber(text, &n)) return false;
  const uint64_t limit = n.negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (n.magnitude > limit) return false;
  *value = static_cast<int32_t>(n.wrapped);
  return true;
}

Str IntToText(int16_t value, int width) {
  return LongToText(value, width);
}

Str LongToText(int32_t value, int width) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(value));
  return RightAlign(digits, width);
}

Str TwoDigits(uint16_t value) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02u", static_cast<unsigned>(value));
  return Str(digits);
}

Str RealToText(double value, int width) {
  // Halves round away from zero; a value that rounds to zero prints as 0, never -0.
  double whole = std::round(value);
  if (whole == 0.0) whole = 0.0;
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", whole);
  return RightAlign(digits, width);
}

Str ClockNow() {
  const DosTime t = GetTime();
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

Str ClockNowShort() {
  const DosTime t = GetTime();
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

Str DateNow() {
  const DosDate d = GetDate();
  const int year = d.year < 2000 ? d.year - 1900 : d.year - 2000;
  return TwoDigits(d.month) + "-" + TwoDigits(d.day) + "-" + TwoDigits(static_cast<uint16_t>(year));
}

int32_t ClockSecondsBetween(const Str& fromClock, const Str& toClock) {
  constexpr int32_t kNoClock = 0x7FFFFFFF;
  if (fromClock.Length() != 8 || toClock.Length() != 8) return kNoClock;
  const Str seconds = toClock.Copy(7, 2);
  Str current = fromClock.Copy(1, 6) + seconds;
  if (current == toClock) return 0;
  // Stepping from or to something that is no clock time would never meet: answer "no clock" instead.
  if (!SteppableClock(fromClock) || !SteppableClock(toClock) || toClock.At(3) != ':' || toClock.At(6) != ':')
    return kNoClock;
  // Stepping minute by minute until the texts agree ends exactly when the hours and minutes match
  // those of toClock, so the step count is the forward distance in minutes. The first comparison
  // failed, so at least one step is taken: an equal distance means a full day.
  constexpr int kMinutesPerDay = 24 * 60;
  const int fromMinutes = TwoDigitField(fromClock, 1) * 60 + TwoDigitField(fromClock, 4);
  const int toMinutes = TwoDigitField(toClock, 1) * 60 + TwoDigitField(toClock, 4);
  int32_t count = ((toMinutes - fromMinutes) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
  if (count == 0) count = kMinutesPerDay;
  return count * 60;
}
