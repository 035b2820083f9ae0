// The translator's working state for one call and the three ways of adding to the pieces.
// Shared by the scan loop (translate.cpp) and the macro step (macros.cpp); nothing else uses it.
#pragma once

#include <cstdint>

#include "kit/output/translate.h"
#include "kit/text.h"

struct TranslatorStateRecord {
  const Str* source;          // the text being translated
  bool live;                  // screen-and-line pass (actions run) rather than the capture pass
  TranslateMode mode;         // full, or caller text (no actions, no control characters)
  bool ansi;                  // graphicsMode is "ANS": colour codes become SGR sequences
  TranslatedText* out;        // the pieces being filled
  uint16_t position;          // 1-based index of the next source character
  uint8_t pieceIndex;         // 1..3: the piece that receives output now
  Str colourSequence;         // the sequence built for one colour code
  Str macroText;              // the text produced by the current macro
  Str lastMacroText;          // the last macro text that was not a bare "@"
  uint8_t lastMacroWidth;     // width of the last macro text; 0 after a plain character
  bool afterMacro;            // a macro was the last thing translated
  Str widthDigits;            // characters collected for an alignment width
  int16_t widthValue;         // the parsed alignment width, 0..255
  int16_t digitCount;         // counter while collecting digits and walking the MCI list
  const MciEntry* mciCursor;  // position while walking the MCI list
};

inline char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline Str& CurrentPiece(TranslatorStateRecord& st) {
  return st.out->piece[st.pieceIndex - 1];
}

// A plain character: moves on first when it would make the piece 255 long.
void AddPlainChar(TranslatorStateRecord& st, char c);
// A colour sequence: moves on when the piece would reach 254, so it is never split.
void AddColourSequence(TranslatorStateRecord& st, const Str& sequence);
// A macro text: moves on when the piece would reach 255.
void AddMacroText(TranslatorStateRecord& st, const Str& text);

// The macro step, reached at an "@" that is neither a colour nor a clear-screen code, or at the
// ":" of ":A" / ":B".
void MacroStep(TranslatorStateRecord& st);
