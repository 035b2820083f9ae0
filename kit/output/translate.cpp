// The translator's scan loop: plain characters, Ctrl-A, "@CLS@", "@X" colour codes and the
// distribution of output over the three pieces. The macro step itself lives in macros.cpp.
#include "kit/output/translate.h"

#include "kit/frame/records.h"
#include "kit/output/translator_state.h"
#include "kit/session/input.h"
#include "platform/keyboard/control_chars.h"

MciEntry* mciListHead = nullptr;

namespace {

// Background digit (upper-cased) to its SGR part; index 16 is "anything else" (light grey).
constexpr const char* kBackgroundPart[17] = {
    ";40",   ";44",   ";42",   ";46",   ";41",   ";45",   ";43",   ";47", ";40;5",
    ";44;5", ";42;5", ";46;5", ";41;5", ";45;5", ";43;5", ";47;5", ";47",
};
// Foreground digit (as written: lower-case a-f are not digits here) to its SGR part; index 16 is
// "anything else" (bold dark grey).
constexpr const char* kForegroundPart[17] = {
    "[0;30", "[0;34", "[0;32", "[0;36", "[0;31", "[0;35", "[0;33", "[0;37", "[1;30",
    "[1;34", "[1;32", "[1;36", "[1;31", "[1;35", "[1;33", "[1;37", "[1;30",
};

// Value of an upper-case hexadecimal digit, 16 for anything else.
int UpperHexIndex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 16;
}

// Moves to the next piece while the addition of n characters would bring the current one to the
// limit; from piece 3 there is nowhere to go and the append below cuts at 255.
void MoveForAddition(TranslatorStateRecord& st, int n, int limit) {
  while (st.pieceIndex < 3 && CurrentPiece(st).len + n >= limit) ++st.pieceIndex;
}

bool IsAnsiMode() {
  const Str& g = SessionRecord.graphicsMode;
  return g.len == 3 && UpperAscii(g.ch[0]) == 'A' && UpperAscii(g.ch[1]) == 'N' && UpperAscii(g.ch[2]) == 'S';
}

// "@CLS@" in any letter case: the four characters after the "@".
bool AtClearScreen(const Str& s, int pos) {
  return UpperAscii(s.At(pos + 1)) == 'C' && UpperAscii(s.At(pos + 2)) == 'L' &&
         UpperAscii(s.At(pos + 3)) == 'S' && s.At(pos + 4) == '@';
}

void ClearScreenCode(TranslatorStateRecord& st) {
  static const Str kAnsiClear("\x1b[2J");
  static const Str kPlainClear = Str::Of(kFormFeed);
  AddMacroText(st, st.ansi ? kAnsiClear : kPlainClear);
  KitState.lineCounter = 1;
}

// b and f are the two characters after "@X". A text that ends before them gives '\0' from At(),
// which is outside both tables: a missing background digit reads as light grey, a missing
// foreground digit as bold dark grey, and the code still sends one whole sequence.
void ColourCode(TranslatorStateRecord& st, char b, char f) {
  st.colourSequence.len = 0;
  if (st.ansi) {
    st.colourSequence.Append(kEsc);
    st.colourSequence.Append(kForegroundPart[UpperHexIndex(f)]);
    st.colourSequence.Append(kBackgroundPart[UpperHexIndex(UpperAscii(b))]);
    st.colourSequence.Append('m');
  }
  AddColourSequence(st, st.colourSequence);
}

bool IsControl(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}

}  // namespace

void AddPlainChar(TranslatorStateRecord& st, char c) {
  MoveForAddition(st, 1, 255);
  CurrentPiece(st).Append(c);
}

void AddColourSequence(TranslatorStateRecord& st, const Str& sequence) {
  MoveForAddition(st, sequence.len, 254);
  CurrentPiece(st).Append(sequence);
}

void AddMacroText(TranslatorStateRecord& st, const Str& text) {
  MoveForAddition(st, text.len, 255);
  CurrentPiece(st).Append(text);
}

TranslatedText TranslateText(const Str& text, bool live, TranslateMode mode) {
  TranslatedText result;
  // The state is per call, on this call's own stack frame: a print made from inside the
  // translation (the prompts, the GOTOXY: cursor move) translates with a state of its own.
  TranslatorStateRecord st{};
  st.source = &text;
  st.live = live;
  st.mode = mode;
  st.ansi = IsAnsiMode();
  st.out = &result;
  st.position = 1;
  st.pieceIndex = 1;
  st.lastMacroWidth = 1;

  const bool callerText = mode == TranslateMode::kCallerText;
  while (st.position <= text.len) {
    const int pos = st.position;
    const char c = text.At(pos);
    const char next = UpperAscii(text.At(pos + 1));
    const bool suffix = c == ':' && (next == 'A' || next == 'B');
    if (c != '@' && !suffix) {
      st.afterMacro = false;
      if (callerText && IsControl(c)) {
        // Typed text: ESC cannot start a sequence, Ctrl-A cannot pause, CR LF cannot move.
        ++st.position;
      } else if (c == kCtrlA) {
        if (live) PressAnyKey();
        ++st.position;
      } else {
        st.lastMacroWidth = 0;
        AddPlainChar(st, c);
        ++st.position;
      }
    } else if (!callerText && AtClearScreen(text, pos)) {
      // A typed "@CLS@" would clear every later caller's screen: in caller text it stays text.
      ClearScreenCode(st);
      st.position = static_cast<uint16_t>(pos + 5);
    } else if (next == 'X' && pos + 1 <= text.len) {
      ColourCode(st, text.At(pos + 2), text.At(pos + 3));
      st.position = static_cast<uint16_t>(pos + 4);
    } else {
      MacroStep(st);
    }
  }
  return result;
}
