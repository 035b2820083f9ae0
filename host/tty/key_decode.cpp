// Decoding of terminal keys into PC keys. The curses key codes come from the terminal description;
// the extra sequences defined here get private codes above KEY_MAX, each mapped to its scan code.
#include "host/tty/key_decode.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "host/cp437_utf8.h"
#include "platform/keyboard/control_chars.h"

namespace {

// Private key codes for the sequences below; curses hands them back from get_wch.
constexpr int kExtraKeyBase = KEY_MAX + 1;

struct ExtraKey {
  const char* sequence;  // bytes the terminal sends
  uint8_t scanCode;      // PC scan code of the key
};

// Function key n (1..10), plain and with Shift, Ctrl or Alt.
constexpr uint8_t FKey(int n) {
  return static_cast<uint8_t>(kScanF1 + n - 1);
}
constexpr uint8_t ShiftF(int n) {
  return static_cast<uint8_t>(kScanShiftF1 + n - 1);
}
constexpr uint8_t CtrlF(int n) {
  return static_cast<uint8_t>(kScanCtrlF1 + n - 1);
}
constexpr uint8_t AltF(int n) {
  return static_cast<uint8_t>(kScanAltF1 + n - 1);
}

// xterm reports a modified function key as CSI 1;m P..S (F1-F4) or CSI n;m ~ (F5-F10), with m = 2
// for Shift, 3 for Alt and 5 for Ctrl; terminal descriptions other than xterm's often omit them.
// The plain keys follow in both of the forms terminals send (normal and application cursor mode,
// VT220 and rxvt function keys), for terminals that ignore the keypad switch curses sends.
constexpr ExtraKey kExtraKeys[] = {
    {"\x1b[1;2P", ShiftF(1)},   {"\x1b[1;2Q", ShiftF(2)},  {"\x1b[1;2R", ShiftF(3)},
    {"\x1b[1;2S", ShiftF(4)},   {"\x1b[15;2~", ShiftF(5)}, {"\x1b[17;2~", ShiftF(6)},
    {"\x1b[18;2~", ShiftF(7)},  {"\x1b[19;2~", ShiftF(8)}, {"\x1b[20;2~", ShiftF(9)},
    {"\x1b[21;2~", ShiftF(10)}, {"\x1b[1;5P", CtrlF(1)},   {"\x1b[1;5Q", CtrlF(2)},
    {"\x1b[1;5R", CtrlF(3)},    {"\x1b[1;5S", CtrlF(4)},   {"\x1b[15;5~", CtrlF(5)},
    {"\x1b[17;5~", CtrlF(6)},   {"\x1b[18;5~", CtrlF(7)},  {"\x1b[19;5~", CtrlF(8)},
    {"\x1b[20;5~", CtrlF(9)},   {"\x1b[21;5~", CtrlF(10)}, {"\x1b[1;3P", AltF(1)},
    {"\x1b[1;3Q", AltF(2)},     {"\x1b[1;3R", AltF(3)},    {"\x1b[1;3S", AltF(4)},
    {"\x1b[15;3~", AltF(5)},    {"\x1b[17;3~", AltF(6)},   {"\x1b[18;3~", AltF(7)},
    {"\x1b[19;3~", AltF(8)},    {"\x1b[20;3~", AltF(9)},   {"\x1b[21;3~", AltF(10)},
    {"\x1bOP", FKey(1)},        {"\x1bOQ", FKey(2)},       {"\x1bOR", FKey(3)},
    {"\x1bOS", FKey(4)},        {"\x1b[11~", FKey(1)},     {"\x1b[12~", FKey(2)},
    {"\x1b[13~", FKey(3)},      {"\x1b[14~", FKey(4)},     {"\x1b[15~", FKey(5)},
    {"\x1b[17~", FKey(6)},      {"\x1b[18~", FKey(7)},     {"\x1b[19~", FKey(8)},
    {"\x1b[20~", FKey(9)},      {"\x1b[21~", FKey(10)},    {"\x1b[A", kScanUp},
    {"\x1b[B", kScanDown},      {"\x1b[C", kScanRight},    {"\x1b[D", kScanLeft},
    {"\x1bOA", kScanUp},        {"\x1bOB", kScanDown},     {"\x1bOC", kScanRight},
    {"\x1bOD", kScanLeft},      {"\x1b[H", kScanHome},     {"\x1b[F", kScanEnd},
    {"\x1bOH", kScanHome},      {"\x1bOF", kScanEnd},      {"\x1b[1~", kScanHome},
    {"\x1b[4~", kScanEnd},      {"\x1b[7~", kScanHome},    {"\x1b[8~", kScanEnd},
    {"\x1b[2~", kScanIns},      {"\x1b[3~", kScanDel},     {"\x1b[5~", kScanPgUp},
    {"\x1b[6~", kScanPgDn},
};
constexpr int kExtraKeyCount = static_cast<int>(sizeof kExtraKeys / sizeof kExtraKeys[0]);

PcKey Extended(uint8_t scan) {
  return PcKey{0, scan};
}

// Curses key codes to PC keys; false for codes the PC keyboard has no key for.
bool KeyCodeToPc(int code, PcKey* key) {
  if (code >= kExtraKeyBase && code < kExtraKeyBase + kExtraKeyCount) {
    *key = Extended(kExtraKeys[code - kExtraKeyBase].scanCode);
    return true;
  }
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    int n = code - KEY_F(0);
    // xterm's numbering: F13-F24 are Shift-F1..F12, F25-F36 Ctrl, F49-F60 Alt.
    int base = (n - 1) / 12;
    int f = (n - 1) % 12 + 1;
    static constexpr uint8_t kFirst[5] = {kScanF1, kScanShiftF1, kScanCtrlF1, 0, kScanAltF1};
    if (base > 4 || kFirst[base] == 0) return false;
    if (f <= 10) {
      *key = Extended(static_cast<uint8_t>(kFirst[base] + f - 1));
      return true;
    }
    if (base != 0) return false;
    *key = Extended(f == 11 ? kScanF11 : kScanF12);
    return true;
  }
  switch (code) {
    case KEY_UP:
      *key = Extended(kScanUp);
      return true;
    case KEY_DOWN:
      *key = Extended(kScanDown);
      return true;
    case KEY_LEFT:
      *key = Extended(kScanLeft);
      return true;
    case KEY_RIGHT:
      *key = Extended(kScanRight);
      return true;
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND:
      *key = Extended(kScanHome);
      return true;
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:
      *key = Extended(kScanEnd);
      return true;
    case KEY_PPAGE:
    case KEY_A3:
      *key = Extended(kScanPgUp);
      return true;
    case KEY_NPAGE:
    case KEY_C3:
      *key = Extended(kScanPgDn);
      return true;
    case KEY_IC:
      *key = Extended(kScanIns);
      return true;
    case KEY_DC:
      *key = Extended(kScanDel);
      return true;
    case KEY_BTAB:
      *key = Extended(kScanTab);
      return true;  // Shift-Tab
    case KEY_ENTER:
      *key = PcKey{13, kScanEnter};
      return true;
    case KEY_BACKSPACE:
      *key = PcKey{8, kScanBackspace};
      return true;
    default:
      return false;
  }
}

bool CharToPc(int c, PcKey* key) {
  switch (c) {
    case kCr:
    case kLf:
      *key = PcKey{kEnter, kScanEnter};
      return true;  // Enter, whichever end of line the tty sends
    case kBackspace:
    case kDelete:
      *key = PcKey{kBackspace, kScanBackspace};
      return true;
    case kTab:
      *key = PcKey{kTab, kScanTab};
      return true;
    case kEsc:
      *key = PcKey{kEsc, kScanEsc};
      return true;
    case ' ':
      *key = PcKey{' ', kScanSpace};
      return true;
    default:
      break;
  }
  int cp = UnicodeToCp437(static_cast<char32_t>(c));
  // 0 stays out: it would read as the start of an extended key.
  if (cp <= 0) return false;
  *key = PcKey{static_cast<uint8_t>(cp), cp < 0x80 ? ScanCodeOfKey(static_cast<char>(cp)) : uint8_t{0}};
  return true;
}

bool AltOf(const TermKey& k, PcKey* key) {
  if (k.isKeyCode) {
    if (k.value >= KEY_F(1) && k.value <= KEY_F(10)) {
      *key = Extended(static_cast<uint8_t>(kScanAltF1 + k.value - KEY_F(1)));
      return true;
    }
    return false;
  }
  int c = k.value;
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  if (c >= 'A' && c <= 'Z') {
    *key = Extended(kScanLetterKeys[c - 'A']);
    return true;
  }
  if (c >= '0' && c <= '9') {
    *key = Extended(static_cast<uint8_t>(c == '0' ? kScanAlt0 : kScanAlt1 + c - '1'));
    return true;
  }
  return false;
}

}  // namespace

void DefineExtraKeys() {
  for (int i = 0; i < kExtraKeyCount; ++i) {
    // A sequence the terminal description already binds keeps its own code (KEY_F(13), KEY_HOME...).
    if (key_defined(kExtraKeys[i].sequence) == 0) define_key(kExtraKeys[i].sequence, kExtraKeyBase + i);
  }
}

uint8_t ScanCodeOfKey(char c) {
  if (c >= 'a' && c <= 'z') return kScanLetterKeys[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kScanLetterKeys[c - 'A'];
  if (c >= '0' && c <= '9') return kScanDigitKeys[c - '0'];
  return 0;
}

int DecodeTermKeys(const TermKey* keys, int count, PcKey* out, int maxOut) {
  int n = 0;
  for (int i = 0; i < count && n < maxOut; ++i) {
    const TermKey& k = keys[i];
    PcKey key;
    if (!k.isKeyCode && k.value == kEsc && i + 1 < count && AltOf(keys[i + 1], &key)) {
      out[n++] = key;
      ++i;
      continue;
    }
    if (k.isKeyCode ? KeyCodeToPc(k.value, &key) : CharToPc(k.value, &key)) out[n++] = key;
  }
  return n;
}
