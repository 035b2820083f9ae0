// The text macros: the 48 names tried in table order as prefixes, their texts and widths, the end
// step with its optional closing "@", the ":A" / ":B" alignment suffix, GOTOXY:, MCI, BYTESAVAIL.
#include <cmath>
#include <string_view>

#include "kit/comm/comm_port.h"
#include "kit/frame/conference.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/output/print.h"
#include "kit/output/translator_state.h"
#include "kit/session/input.h"
#include "platform/clock/clock.h"

namespace {

constexpr int kMaxWidth = 255;  // an alignment width never exceeds what a piece can hold

bool NameMatches(const Str& s, int pos, std::string_view name) {
  const int length = static_cast<int>(name.size());
  if (pos + length - 1 > s.len) return false;
  for (int i = 0; i < length; ++i) {
    if (UpperAscii(s.ch[pos - 1 + i]) != name[i]) return false;
  }
  return true;
}

Str BytesAvailable() {
  const DropFileRecord& s = SessionRecord;
  if (s.ratioType == 4) {
    // 32-bit arithmetic as the record holds it; wrap rather than overflow.
    auto diff = static_cast<uint32_t>(s.dailyByteLimit) - static_cast<uint32_t>(s.bytesDownloadedToday);
    return LongToText(static_cast<int32_t>(diff), 0);
  }
  double a = static_cast<double>(s.ratioValue) * s.uploadBytes - s.downloadBytes;
  if (a > static_cast<double>(s.dailyByteLimit)) return LongToText(s.dailyByteLimit, 0);
  if (!(a > 0.0)) return Str("0");
  if (a >= 2147483647.0) return LongToText(2147483647, 0);
  return LongToText(static_cast<int32_t>(std::llround(a)), 0);
}

Str RatioTypeText(uint8_t t) {
  switch (t) {
    case 0:
      return Str("NONE");
    case 1:
      return Str("FILES&BYTES");
    case 2:
      return Str("FILES");
    case 3:
      return Str("BYTES");
    case 4:
      return Str("DISABLED");
    default:
      return Str();
  }
}

uint8_t ConfOfCaller() {
  return static_cast<uint8_t>(SessionRecord.confNumber & 0xFF);
}

Str ConfNumberText() {
  if (NodeConfig.confNumbersFromNfo) return LongToText(ConfPosition(ConfOfCaller()), 0);
  return LongToText(static_cast<int16_t>(SessionRecord.confNumber & 0xFFFF), 0);
}

Str ProtocolText() {
  const uint8_t n = SessionRecord.protocolNumber;
  if (n == 0) return Str("None");
  // Numbers beyond the configuration's protocol slots name no protocol (empty text).
  return n <= kProtocolCount ? NodeConfig.protocolName[n] : Str();
}

Str SetPagePause(bool on) {
  KitState.pagePauseOn = on;
  KitState.lineCounter = 0;
  return Str();
}

// What a macro gets: the translator's state, with position already past the name, and where the
// name began (the "@" is just before it).
struct MacroCall {
  TranslatorStateRecord& st;
  int start;
};

// Live pass: the prompt and a key. Capture pass: the macro's own seven characters.
Str PauseMacro(MacroCall c) {
  if (!c.st.live) return c.st.source->Copy(c.start - 1, 7);
  PressAnyKey();
  return Str();
}

// "GOTOXY:column,row": two characters at most for each number; the end step skips the closing "@".
Str GotoXyMacro(MacroCall c) {
  TranslatorStateRecord& st = c.st;
  const Str& s = *st.source;
  Str column;
  for (st.digitCount = 0; st.digitCount < 2 && st.position <= s.len && s.At(st.position) != ',';
       ++st.digitCount) {
    column.Append(s.At(st.position));
    st.position++;
  }
  st.position++;  // the ",", whatever it is
  Str row;
  for (st.digitCount = 0; st.digitCount < 2 && st.position <= s.len && s.At(st.position) != '@';
       ++st.digitCount) {
    row.Append(s.At(st.position));
    st.position++;
  }
  if (st.live) GotoXY(TextToInt(column), TextToInt(row));
  st.lastMacroWidth = 0;
  return Str();
}

// "MCI" and one digit: entry n of the MCI list, its length the width; no entry keeps the width.
Str MciMacro(MacroCall c) {
  TranslatorStateRecord& st = c.st;
  const Str& s = *st.source;
  char d = s.At(st.position);
  int n = (d >= '0' && d <= '9') ? d - '0' : 0;
  st.position++;
  Str text;
  st.digitCount = 1;
  for (st.mciCursor = mciListHead; st.mciCursor != nullptr && st.digitCount <= n;
       st.mciCursor = st.mciCursor->next, ++st.digitCount) {
    if (st.digitCount == n) {
      text = st.mciCursor->text;
      st.lastMacroWidth = text.len;
    }
  }
  // An empty MCI text followed by an alignment suffix keeps the ":" for the suffix.
  if (st.lastMacroWidth == 0 && s.At(st.position) == ':') st.position--;
  return text;
}

// The width the last macro text counts as: its length, a fixed number, or whatever it was.
constexpr int kLen = -1;
constexpr int kKept = -2;

enum MacroUse : uint8_t {
  kAnyText,
  // Not in the table for caller text: acts on the session, moves the cursor, or reads a BBS file
  // whose absence would stop the program.
  kNotCallerText,
  // As kNotCallerText, and not tried at all in the capture pass.
  kLiveOnly,
};

struct MacroRow {
  std::string_view name;        // upper case, matched as a prefix
  int width;                    // kLen, kKept or the width itself
  MacroUse use;                 // where the name is tried
  Str (*text)(MacroCall call);  // the macro's text; actions run here
};

// Table order matters: the first name the text begins with wins.
constexpr MacroRow kMacros[] = {
    {"BAUDSTR", kLen, kAnyText, [](MacroCall) { return SessionRecord.baudString; }},
    {"BOARDNAME", kLen, kAnyText, [](MacroCall) { return NodeConfig.boardName; }},
    {"BYTESAVAIL", kLen, kAnyText, [](MacroCall) { return BytesAvailable(); }},
    {"CALLS", kLen, kAnyText, [](MacroCall) { return LongToText(SessionRecord.callCount, 0); }},
    {"COMPUTER", kLen, kAnyText, [](MacroCall) { return SessionRecord.computer; }},
    {"CONFNUM", kLen, kNotCallerText, [](MacroCall) { return ConfNumberText(); }},
    {"CONFNAME", kLen, kNotCallerText, [](MacroCall) { return ConfName(ConfOfCaller()); }},
    {"CPSDOWN", kLen, kAnyText, [](MacroCall) { return LongToText(SessionRecord.cpsDown, 0); }},
    {"CPSUP", kLen, kAnyText, [](MacroCall) { return LongToText(SessionRecord.cpsUp, 0); }},
    {"LEFT", kLen, kNotCallerText, [](MacroCall) { return Str("\x1b[1D"); }},
    {"RIGHT", kLen, kNotCallerText, [](MacroCall) { return Str("\x1b[1C"); }},
    {"REALNAME", kLen, kAnyText, [](MacroCall) { return SessionRecord.realName; }},
    {"LOCATION", kLen, kAnyText, [](MacroCall) { return SessionRecord.userLocation; }},
    {"PHONE", kLen, kAnyText, [](MacroCall) { return SessionRecord.phone; }},
    {"WHO1", kLen, kAnyText, [](MacroCall) { return Str(SessionRecord.whoVisible != 0 ? "YES" : "NO "); }},
    {"LASTDIR", kLen, kNotCallerText,
     [](MacroCall) { return LongToText(ConfLastFileArea(ConfOfCaller()), 0); }},
    {"SYSOP", kLen, kAnyText, [](MacroCall) { return NodeConfig.sysopName; }},
    {"HANGUP", 0, kLiveOnly,
     [](MacroCall) {
       if (NodeConfig.portSpeed != 0) HangUp();
       return Str();
     }},
    {"LOCATED", kLen, kAnyText, [](MacroCall) { return NodeConfig.boardLocation; }},
    {"USERNAME", kLen, kAnyText, [](MacroCall) { return SessionRecord.userName; }},
    {"SENTBY", kLen, kAnyText, [](MacroCall) { return SessionRecord.sentBy; }},
    {"NAME", kLen, kAnyText, [](MacroCall) { return SessionRecord.userName; }},
    {"ONLINEBAUD", kLen, kAnyText, [](MacroCall) { return SessionRecord.onlineBaudText; }},
    {"NODE", kLen, kAnyText, [](MacroCall) { return LongToText(SessionRecord.nodeNumber, 0); }},
    {"NETNAME", kLen, kAnyText, [](MacroCall) { return SessionRecord.netName; }},
    {"ENTER", 5, kNotCallerText, [](MacroCall) { return Str("\r\n"); }},
    {"TIMELEFT", kLen, kAnyText, [](MacroCall) { return LongToText(SessionRecord.timeLeftSeconds / 60, 0); }},
    {"TIME", 8, kAnyText, [](MacroCall) { return ClockNow(); }},
    {"DATE", 8, kAnyText, [](MacroCall) { return DateNow(); }},
    {"DELAY", 5, kNotCallerText,
     [](MacroCall c) {
       if (c.st.live) Delay(100);
       return Str();
     }},
    {"PROTOCOL", kLen, kAnyText, [](MacroCall) { return ProtocolText(); }},
    {"PAUSEOFF", kKept, kNotCallerText, [](MacroCall) { return SetPagePause(false); }},
    {"PAUSEON", kKept, kNotCallerText, [](MacroCall) { return SetPagePause(true); }},
    {"PAUSE", 5, kNotCallerText, PauseMacro},
    {"DLBYTES", kLen, kAnyText, [](MacroCall) { return RealToText(SessionRecord.downloadBytes, 0); }},
    {"RATIOTYPE", kLen, kAnyText, [](MacroCall) { return RatioTypeText(SessionRecord.ratioType); }},
    {"RATIO", kLen, kAnyText,
     [](MacroCall) {
       return SessionRecord.ratioType < 4 ? LongToText(SessionRecord.ratioValue, 0) : Str("DISABLED");
     }},
    {"MSGLEFT", kLen, kAnyText, [](MacroCall) { return LongToText(SessionRecord.messagesLeft, 0); }},
    {"MSGREAD", kLen, kAnyText, [](MacroCall) { return LongToText(SessionRecord.messagesRead, 0); }},
    {"LASTDATEON", kLen, kAnyText, [](MacroCall) { return SessionRecord.lastDateOn; }},
    {"SECURITY", kLen, kAnyText, [](MacroCall) { return LongToText(SessionRecord.securityLevel, 0); }},
    {"UPBYTES", kLen, kAnyText, [](MacroCall) { return RealToText(SessionRecord.uploadBytes, 0); }},
    {"DLFILES", kLen, kAnyText, [](MacroCall) { return LongToText(SessionRecord.downloadFiles, 0); }},
    {"UPFILES", kLen, kAnyText, [](MacroCall) { return LongToText(SessionRecord.uploadFiles, 0); }},
    {"UP", kLen, kNotCallerText, [](MacroCall) { return Str("\x1b[1A"); }},
    {"DOWN", kLen, kNotCallerText, [](MacroCall) { return Str("\x1b[1B"); }},
    // The last two read on past their names and set the width themselves.
    {"GOTOXY:", kKept, kNotCallerText, GotoXyMacro},
    {"MCI", kKept, kAnyText, MciMacro},
};

// Produces the macro's text and width and moves past its name.
void RunMacro(TranslatorStateRecord& st, const MacroRow& m) {
  const int start = st.position;
  st.position = static_cast<uint16_t>(st.position + m.name.size());
  st.macroText = m.text(MacroCall{st, start});
  if (m.width == kLen) {
    st.lastMacroWidth = st.macroText.len;
  } else if (m.width != kKept) {
    st.lastMacroWidth = static_cast<uint8_t>(m.width);
  }
}

// ":A" / ":B" and a width: st.position is on the letter. Returns false when the suffix is not
// applied (no macro before it, or malformed): then only its ":" has been output.
bool AlignmentSuffix(TranslatorStateRecord& st) {
  const Str& s = *st.source;
  const char letter = UpperAscii(s.At(st.position));
  if (!st.afterMacro) return false;
  st.widthDigits.len = 0;
  int p = st.position + 1;
  while (st.widthDigits.len < 5 && p <= s.len && s.At(p) != '@') st.widthDigits.Append(s.At(p++));
  int16_t w = 0;
  if (s.At(p) != '@' || !TextToIntChecked(st.widthDigits, &w)) return false;
  // A width outside 0..255 cannot be met by a counted string: clamp it, so that a negative width
  // never removes output that came before the macro and a huge one never asks for more blanks
  // than a piece holds.
  if (w < 0) w = 0;
  if (w > kMaxWidth) w = kMaxWidth;
  st.widthValue = w;
  Str& piece = CurrentPiece(st);
  const int lastLen = st.lastMacroText.len;
  if (letter == 'A') {
    if (lastLen > w) piece.Truncate(piece.len - (lastLen - w) < 0 ? 0 : piece.len - (lastLen - w));
    st.macroText = Str::Repeat(' ', w - st.lastMacroWidth);
  } else {
    int keep = piece.len - st.lastMacroWidth;
    piece.Truncate(keep < 0 ? 0 : keep);
    st.macroText = Str::Repeat(' ', w - st.lastMacroWidth);
    st.macroText.Append(st.lastMacroText.Copy(1, w));
  }
  st.lastMacroWidth = 0;
  st.position = static_cast<uint16_t>(p);
  return true;
}

}  // namespace

void MacroStep(TranslatorStateRecord& st) {
  const Str& s = *st.source;
  const char c = s.At(st.position);
  st.macroText.len = 0;
  st.position++;
  if (c == ':') {
    if (!AlignmentSuffix(st)) {
      // Not a suffix after all: its ":" is text and the letter follows as a plain character.
      st.afterMacro = false;
      st.lastMacroWidth = 0;
      AddMacroText(st, Str::Of(':'));
      return;
    }
    st.afterMacro = false;
  } else {
    st.afterMacro = true;
    const char first = UpperAscii(s.At(st.position));
    const bool callerText = st.mode == TranslateMode::kCallerText;
    const MacroRow* found = nullptr;
    for (const MacroRow& m : kMacros) {
      if (m.name[0] != first) continue;
      if (callerText && m.use != kAnyText) continue;
      if (!st.live && m.use == kLiveOnly) continue;  // the capture pass never hangs up
      if (NameMatches(s, st.position, m.name)) {
        found = &m;
        break;
      }
    }
    if (found != nullptr) {
      RunMacro(st, *found);
    } else {
      st.macroText = Str::Of('@');
      st.position--;
    }
  }
  // End step: the closing "@" is optional after a text, and always taken after an empty one.
  if (!(st.macroText.len == 1 && st.macroText.ch[0] == '@')) st.lastMacroText = st.macroText;
  if (st.lastMacroWidth != 0) {
    if (s.At(st.position) == '@') st.position++;
  } else {
    st.position++;
  }
  AddMacroText(st, st.macroText);
}
