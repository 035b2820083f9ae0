// The local screen's ANSI emulator: collects ESC [ sequences one character at a time, carries out
// the cursor, erase and colour commands BBS output uses, and writes everything else to the
// console window. Reads KitState.screenLines and SessionRecord.pageLength; writes only the console.
#include "kit/comm/ansi.h"

#include "kit/frame/records.h"
#include "kit/session/screen_mode.h"
#include "platform/keyboard/control_chars.h"
#include "platform/video/video.h"

AnsiStateRecord AnsiState;

namespace {

constexpr int kMaxSequenceLength = 50;  // longer collections are written out as text
constexpr int kTabStop = 8;
constexpr int kColumns = 80;

// ANSI colour order (black red green yellow blue magenta cyan white) to the PC's.
constexpr int16_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsFinal(char c) {
  switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'J':
    case 'K':
    case 'f':
    case 'm':
    case 's':
    case 'u':
      return true;
    default:
      return false;
  }
}

int PageLength() {
  return SessionRecord.pageLength & 0xFF;
}

void BackspaceRule() {
  int x = CrtWhereX();
  int y = CrtWhereY();
  if (x > 1) {
    CrtWriteChar(kBackspace);
    CrtWriteChar(' ');
    CrtWriteChar(kBackspace);
  } else if (y > 1) {
    CrtGotoXY(kColumns, y - 1);
    CrtWriteChar(' ');  // wraps to column 1 of row y
    CrtGotoXY(kColumns, CrtWhereY() - 1);
  }
}

void TabRule() {
  int x = CrtWhereX();
  if (x < kColumns) {
    do {
      ++x;
    } while (x % kTabStop != 0);
  }
  if (x == kColumns) x = 1;
  CrtGotoXY(x, CrtWhereY());
  if (x == 1) CrtWriteLn();
}

void PutPlainChar(char ch) {
  AnsiStateRecord& a = AnsiState;
  if (a.ansiAttrChanged) {
    // The fold is lasting: the bits stay in the colour numbers until a colour or reset replaces them.
    if (a.ansiBold) a.ansiForeground |= 8;
    if (a.ansiBlink) a.ansiForeground |= 16;
    if (a.ansiReverse) {
      int16_t t = a.ansiForeground;
      a.ansiForeground = a.ansiBackground;
      a.ansiBackground = t;
    }
    a.ansiAttrChanged = false;
  }
  CrtTextColor(a.ansiForeground);
  CrtTextBackground(a.ansiBackground);
  switch (ch) {
    case kBel:
      break;  // the local screen never beeps
    case kBackspace:
      BackspaceRule();
      break;
    case kTab:
      TabRule();
      break;
    case kLf:
      CrtTextBackground(0);  // scrolled-in rows stay black
      CrtWriteChar(kLf);
      break;
    case kVt:
      CrtGotoXY(1, 1);
      break;
    case kFormFeed:
      CrtTextBackground(0);
      ResetLocalScreen();
      break;
    case kCr:
      CrtTextBackground(0);
      CrtWriteChar(kCr);
      break;
    default:
      CrtWriteChar(ch);
      break;
  }
}

// Writes the collected sequence as plain text; empties it.
void WriteOutSequence() {
  Str s = AnsiState.ansiSequence;
  AnsiState.ansiSequence = Str();
  for (int i = 1; i <= s.Length(); ++i) PutPlainChar(s.At(i));
}

// The same, then the character that ended it (any byte, NUL included).
void WriteOutSequence(char extra) {
  WriteOutSequence();
  PutPlainChar(extra);
}

// Takes the next number from the parameters after ESC "["; -1 when none is left. A parameter of
// three or more digits writes the sequence out and counts as missing.
int NextParameter(char final) {
  Str& s = AnsiState.ansiSequence;
  bool anyDigit = false;
  for (int i = 3; i <= s.Length(); ++i) {
    if (IsDigit(s.At(i))) {
      anyDigit = true;
      break;
    }
  }
  if (!anyDigit) return -1;
  if (s.At(3) == ';') {
    s.Delete(3, 1);
    return 0;  // an empty parameter
  }
  int taken = 1;
  int value = s.At(3) - '0';
  while (taken < 3 && 3 + taken <= s.Length() && IsDigit(s.At(3 + taken))) {
    value = value * 10 + (s.At(3 + taken) - '0');
    ++taken;
  }
  if (taken == 3) {
    WriteOutSequence(final);
    return -1;
  }
  s.Delete(3, taken);
  if (s.At(3) == ';') s.Delete(3, 1);
  return value;
}

int ParameterOr(char final, int fallback) {
  int n = NextParameter(final);
  return n == -1 ? fallback : n;
}

void ResetColours() {
  AnsiState.ansiForeground = 7;
  AnsiState.ansiBackground = 0;
  AnsiState.ansiBold = false;
  AnsiState.ansiBlink = false;
  AnsiState.ansiReverse = false;
}

void SelectGraphicRendition() {
  AnsiStateRecord& a = AnsiState;
  if (a.ansiSequence.Length() == 2) ResetColours();  // exactly ESC "["
  for (;;) {
    int n = NextParameter('m');
    if (n == -1) break;
    if (n == 0) {
      ResetColours();
      continue;
    }
    if (n == 1) a.ansiBold = true;
    if (n == 5) a.ansiBlink = true;
    if (n == 7) a.ansiReverse = true;
    if (n >= 30 && n <= 37) a.ansiForeground = kAnsiToPc[n - 30];
    if (n >= 40 && n <= 47) a.ansiBackground = kAnsiToPc[n - 40];
    if (n == 1 || n == 5 || n == 7 || (n >= 30 && n <= 47)) a.ansiAttrChanged = true;
  }
}

// Erase in display: 2 the whole screen; 0 and 1 clear through the screen reset as well, then put
// the window back over the caller's page and the cursor where it was.
void EraseDisplay(int n, int x, int y) {
  if (n == 2) {
    CrtTextBackground(0);
    ResetLocalScreen();
    return;
  }
  if (n != 0 && n != 1) return;
  // 0 clears the rows from the cursor's row to the window's last, 1 the rows from the window's
  // first to the cursor's, in black. Only those rows of the window: a whole-screen clear here would
  // take the status rows with it and leave the window moved over them.
  const ConsoleStateRecord window = ConsoleState;
  const int cursorRow = window.windowTop + y - 1;  // in screen rows
  if (n == 0) {
    CrtWindow(window.windowLeft, cursorRow, window.windowRight, window.windowBottom);
  } else {
    CrtWindow(window.windowLeft, window.windowTop, window.windowRight, cursorRow);
  }
  CrtTextBackground(0);
  CrtClrScr();
  CrtWindow(window.windowLeft, window.windowTop, window.windowRight, window.windowBottom);
  CrtGotoXY(x, y);
}

void RunCommand(char final) {
  AnsiStateRecord& a = AnsiState;
  int x = CrtWhereX();
  int y = CrtWhereY();
  int lines = KitState.screenLines;
  switch (final) {
    case 'A': {
      int n = ParameterOr(final, 1);
      CrtGotoXY(x, y - n < 1 ? 1 : y - n);
      break;
    }
    case 'B': {
      int n = ParameterOr(final, 1);
      CrtGotoXY(x, y + n > lines ? lines : y + n);
      break;
    }
    case 'C': {
      int n = ParameterOr(final, 1);
      CrtGotoXY(x + n > kColumns ? kColumns : x + n, y);
      break;
    }
    case 'D': {
      int n = ParameterOr(final, 1);
      CrtGotoXY(x - n < 1 ? 1 : x - n, y);
      break;
    }
    case 'H':
    case 'f': {
      int row = NextParameter(final);
      int column = NextParameter(final);
      if (row < 1) row = 1;
      if (column < 1) column = 1;
      if (column <= kColumns && row <= PageLength()) CrtGotoXY(column, row);
      break;
    }
    case 'J':
      EraseDisplay(NextParameter(final), x, y);
      break;
    case 'K':
      CrtTextBackground(0);
      CrtClrEol();
      break;
    case 'm':
      SelectGraphicRendition();
      break;
    case 's':
      a.savedCursorRow = static_cast<int16_t>(y);
      a.savedCursorColumn = static_cast<int16_t>(x);
      break;
    case 'u':
      if (a.savedCursorRow > -1) CrtGotoXY(a.savedCursorColumn, a.savedCursorRow);
      a.savedCursorRow = -1;
      a.savedCursorColumn = -1;
      break;
    default:
      break;
  }
  a.ansiSequence = Str();
}

}  // namespace

void AnsiReset() {
  AnsiState = {};
  ResetColours();
  AnsiState.ansiAttrChanged = false;
  AnsiState.savedCursorRow = -1;
  AnsiState.savedCursorColumn = -1;
}

void AnsiPutChar(char ch) {
  Str& s = AnsiState.ansiSequence;
  if (ch != kEsc && s.Empty()) {
    PutPlainChar(ch);
    return;
  }
  if (ch == kEsc) {
    if (!s.Empty()) {
      WriteOutSequence(kEsc);  // a second ESC does not start a new sequence
    } else {
      s = Str::Of(kEsc);
    }
    return;
  }
  if (s.Length() == 1) {
    if (ch == '[') {
      s.Append('[');
    } else {
      WriteOutSequence(ch);
    }
    return;
  }
  if (ch == '[' || !(IsDigit(ch) || ch == ';' || IsFinal(ch))) {
    WriteOutSequence(ch);
    return;
  }
  if (IsFinal(ch)) {
    RunCommand(ch);
    return;
  }
  s.Append(ch);
  if (s.Length() > kMaxSequenceLength) WriteOutSequence();
}
