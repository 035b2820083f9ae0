// The text macros: the 48 names tried in table order as prefixes, their texts and widths, the end
// step with its optional closing "@", the ":A" / ":B" alignment suffix, GOTOXY:, MCI, BYTESAVAIL.
#include <cmath>

#include "kit/comm/comm_port.h"
#include "kit/frame/conference.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/output/print.h"
#include "kit/output/translator_state.h"
#include "kit/session/input.h"
#include "platform/clock/clock.h"

namespace {

enum class Macro : uint8_t {
  kBaudStr,
  kBoardName,
  kBytesAvail,
  kCalls,
  kComputer,
  kConfNum,
  kConfName,
  kCpsDown,
  kCpsUp,
  kLeft,
  kRight,
  kRealName,
  kLocation,
  kPhone,
  kWho1,
  kLastDir,
  kSysop,
  kHangUp,
  kLocated,
  kUserName,
  kSentBy,
  kName,
  kOnlineBaud,
  kNode,
  kNetName,
  kEnter,
  kTimeLeft,
  kTime,
  kDate,
  kDelay,
  kProtocol,
  kPauseOff,
  kPauseOn,
  kPause,
  kDlBytes,
  kRatioType,
  kRatio,
  kMsgLeft,
  kMsgRead,
  kLastDateOn,
  kSecurity,
  kUpBytes,
  kDlFiles,
  kUpFiles,
  kUp,
  kDown,
  kGotoXy,
  kMci,
};

struct MacroName {
  const char* name;  // upper case, matched as a prefix
  uint8_t length;    // characters in name
  Macro macro;
  // Not in the table for caller text: acts on the session, moves the cursor, or reads a BBS file
  // whose absence would stop the program.
  bool barred;
};

// Table order matters: the first name the text begins with wins.
constexpr MacroName kMacros[] = {
    {"BAUDSTR", 7, Macro::kBaudStr, false},
    {"BOARDNAME", 9, Macro::kBoardName, false},
    {"BYTESAVAIL", 10, Macro::kBytesAvail, false},
    {"CALLS", 5, Macro::kCalls, false},
    {"COMPUTER", 8, Macro::kComputer, false},
    {"CONFNUM", 7, Macro::kConfNum, true},
    {"CONFNAME", 8, Macro::kConfName, true},
    {"CPSDOWN", 7, Macro::kCpsDown, false},
    {"CPSUP", 5, Macro::kCpsUp, false},
    {"LEFT", 4, Macro::kLeft, true},
    {"RIGHT", 5, Macro::kRight, true},
    {"REALNAME", 8, Macro::kRealName, false},
    {"LOCATION", 8, Macro::kLocation, false},
    {"PHONE", 5, Macro::kPhone, false},
    {"WHO1", 4, Macro::kWho1, false},
    {"LASTDIR", 7, Macro::kLastDir, true},
    {"SYSOP", 5, Macro::kSysop, false},
    {"HANGUP", 6, Macro::kHangUp, true},
    {"LOCATED", 7, Macro::kLocated, false},
    {"USERNAME", 8, Macro::kUserName, false},
    {"SENTBY", 6, Macro::kSentBy, false},
    {"NAME", 4, Macro::kName, false},
    {"ONLINEBAUD", 10, Macro::kOnlineBaud, false},
    {"NODE", 4, Macro::kNode, false},
    {"NETNAME", 7, Macro::kNetName, false},
    {"ENTER", 5, Macro::kEnter, true},
    {"TIMELEFT", 8, Macro::kTimeLeft, false},
    {"TIME", 4, Macro::kTime, false},
    {"DATE", 4, Macro::kDate, false},
    {"DELAY", 5, Macro::kDelay, true},
    {"PROTOCOL", 8, Macro::kProtocol, false},
    {"PAUSEOFF", 8, Macro::kPauseOff, true},
    {"PAUSEON", 7, Macro::kPauseOn, true},
    {"PAUSE", 5, Macro::kPause, true},
    {"DLBYTES", 7, Macro::kDlBytes, false},
    {"RATIOTYPE", 9, Macro::kRatioType, false},
    {"RATIO", 5, Macro::kRatio, false},
    {"MSGLEFT", 7, Macro::kMsgLeft, false},
    {"MSGREAD", 7, Macro::kMsgRead, false},
    {"LASTDATEON", 10, Macro::kLastDateOn, false},
    {"SECURITY", 8, Macro::kSecurity, false},
    {"UPBYTES", 7, Macro::kUpBytes, false},
    {"DLFILES", 7, Macro::kDlFiles, false},
    {"UPFILES", 7, Macro::kUpFiles, false},
    {"UP", 2, Macro::kUp, true},
    {"DOWN", 4, Macro::kDown, true},
    {"GOTOXY:", 7, Macro::kGotoXy, true},
    {"MCI", 3, Macro::kMci, false},
};

constexpr int kMaxWidth = 255;  // an alignment width never exceeds what a piece can hold

bool NameMatches(const Str& s, int pos, const MacroName& m) {
  if (pos + m.length - 1 > s.len) return false;
  for (int i = 0; i < m.length; ++i) {
    if (UpperAscii(s.ch[pos - 1 + i]) != m.name[i]) return false;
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

// "GOTOXY:column,row": two characters at most for each number; the end step skips the closing "@".
void GotoXyMacro(TranslatorStateRecord& st) {
  const Str& s = *st.source;
  st.position = static_cast<uint16_t>(st.position + 7);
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
}

void MciMacro(TranslatorStateRecord& st) {
  const Str& s = *st.source;
  st.position = static_cast<uint16_t>(st.position + 3);
  char d = s.At(st.position);
  int n = (d >= '0' && d <= '9') ? d - '0' : 0;
  st.position++;
  st.digitCount = 1;
  for (st.mciCursor = mciListHead; st.mciCursor != nullptr && st.digitCount <= n;
       st.mciCursor = st.mciCursor->next, ++st.digitCount) {
    if (st.digitCount == n) {
      st.macroText = st.mciCursor->text;
      st.lastMacroWidth = st.macroText.len;
    }
  }
  // An empty MCI text followed by an alignment suffix keeps the ":" for the suffix.
  if (st.lastMacroWidth == 0 && s.At(st.position) == ':') st.position--;
}

// Produces the named macro's text and width and moves past its name.
void RunMacro(TranslatorStateRecord& st, const MacroName& m) {
  const DropFileRecord& s = SessionRecord;
  const NodeConfigRecord& cfg = NodeConfig;
  const auto conf = static_cast<uint8_t>(s.confNumber & 0xFF);
  Str& t = st.macroText;
  const int start = st.position;  // first character of the name; the "@" is just before it
  int width = -1;                 // -1: the length of the text; -2: leave the width unchanged
  st.position = static_cast<uint16_t>(st.position + m.length);
  switch (m.macro) {
    case Macro::kBaudStr:
      t = s.baudString;
      break;
    case Macro::kBoardName:
      t = cfg.boardName;
      break;
    case Macro::kBytesAvail:
      t = BytesAvailable();
      break;
    case Macro::kCalls:
      t = LongToText(s.callCount, 0);
      break;
    case Macro::kComputer:
      t = s.computer;
      break;
    case Macro::kConfNum:
      t = cfg.confNumbersFromNfo ? LongToText(ConfPosition(conf), 0)
                                 : LongToText(static_cast<int16_t>(s.confNumber & 0xFFFF), 0);
      break;
    case Macro::kConfName:
      t = ConfName(conf);
      break;
    case Macro::kCpsDown:
      t = LongToText(s.cpsDown, 0);
      break;
    case Macro::kCpsUp:
      t = LongToText(s.cpsUp, 0);
      break;
    case Macro::kLeft:
      t = "\x1b[1D";
      break;
    case Macro::kRight:
      t = "\x1b[1C";
      break;
    case Macro::kRealName:
      t = s.realName;
      break;
    case Macro::kLocation:
      t = s.userLocation;
      break;
    case Macro::kPhone:
      t = s.phone;
      break;
    case Macro::kWho1:
      t = s.whoVisible ? "YES" : "NO ";
      break;
    case Macro::kLastDir:
      t = LongToText(ConfLastFileArea(conf), 0);
      break;
    case Macro::kSysop:
      t = cfg.sysopName;
      break;
    case Macro::kHangUp:
      if (cfg.portSpeed != 0) HangUp();
      width = 0;
      break;
    case Macro::kLocated:
      t = cfg.boardLocation;
      break;
    case Macro::kUserName:
      t = s.userName;
      break;
    case Macro::kSentBy:
      t = s.sentBy;
      break;
    case Macro::kName:
      t = s.userName;
      break;
    case Macro::kOnlineBaud:
      t = s.onlineBaudText;
      break;
    case Macro::kNode:
      t = LongToText(s.nodeNumber, 0);
      break;
    case Macro::kNetName:
      t = s.netName;
      break;
    case Macro::kEnter:
      t = "\r\n";
      width = 5;
      break;
    case Macro::kTimeLeft:
      t = LongToText(s.timeLeftSeconds / 60, 0);
      break;
    case Macro::kTime:
      t = ClockNow();
      width = 8;
      break;
    case Macro::kDate:
      t = DateNow();
      width = 8;
      break;
    case Macro::kDelay:
      if (st.live) Delay(100);
      width = 5;
      break;
    case Macro::kProtocol:
      // Numbers beyond the configuration's protocol slots name no protocol (empty text).
      if (s.protocolNumber == 0) {
        t = "None";
      } else if (s.protocolNumber <= kProtocolCount) {
        t = cfg.protocolName[s.protocolNumber];
      }
      break;
    case Macro::kPauseOff:
      KitState.pagePauseOn = false;
      KitState.lineCounter = 0;
      width = -2;
      break;
    case Macro::kPauseOn:
      KitState.pagePauseOn = true;
      KitState.lineCounter = 0;
      width = -2;
      break;
    case Macro::kPause:
      if (st.live) {
        PressAnyKey();
      } else {
        t = st.source->Copy(start - 1, 7);  // the macro itself goes into the capture
      }
      width = 5;
      break;
    case Macro::kDlBytes:
      t = RealToText(s.downloadBytes, 0);
      break;
    case Macro::kRatioType:
      t = RatioTypeText(s.ratioType);
      break;
    case Macro::kRatio:
      t = s.ratioType < 4 ? LongToText(s.ratioValue, 0) : Str("DISABLED");
      break;
    case Macro::kMsgLeft:
      t = LongToText(s.messagesLeft, 0);
      break;
    case Macro::kMsgRead:
      t = LongToText(s.messagesRead, 0);
      break;
    case Macro::kLastDateOn:
      t = s.lastDateOn;
      break;
    case Macro::kSecurity:
      t = LongToText(s.securityLevel, 0);
      break;
    case Macro::kUpBytes:
      t = RealToText(s.uploadBytes, 0);
      break;
    case Macro::kDlFiles:
      t = LongToText(s.downloadFiles, 0);
      break;
    case Macro::kUpFiles:
      t = LongToText(s.uploadFiles, 0);
      break;
    case Macro::kUp:
      t = "\x1b[1A";
      break;
    case Macro::kDown:
      t = "\x1b[1B";
      break;
    case Macro::kGotoXy:
      st.position = static_cast<uint16_t>(start);
      GotoXyMacro(st);
      width = -2;
      break;
    case Macro::kMci:
      st.position = static_cast<uint16_t>(start);
      MciMacro(st);
      width = -2;
      break;
  }
  if (width == -1) {
    st.lastMacroWidth = t.len;
  } else if (width >= 0) {
    st.lastMacroWidth = static_cast<uint8_t>(width);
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
    const MacroName* found = nullptr;
    for (const MacroName& m : kMacros) {
      if (m.name[0] != first) continue;
      if (callerText && m.barred) continue;
      if (m.macro == Macro::kHangUp && !st.live) continue;  // the capture pass never hangs up
      if (NameMatches(s, st.position, m)) {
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
