// The text translator: @X colour codes, @CLS@, Ctrl-A and the text macros, into up to three pieces.
// The caller-text mode keeps colour codes but strips the actions a typed text could otherwise take.
#pragma once

#include "kit/output/print.h"
#include "kit/text.h"

enum class TranslateMode {
  kFull,        // everything the kit prints
  kCallerText,  // text a caller typed: action macros and control characters have no effect
};

TranslatedText TranslateText(const Str& text, bool live, TranslateMode mode = TranslateMode::kFull);

// One entry of the MCI text list that the MCI macro reads (nothing in this program adds entries).
struct MciEntry {
  Str text;        // the entry's text
  MciEntry* next;  // next entry, nullptr at the end
};
extern MciEntry* mciListHead;  // head of the MCI text list; nullptr = empty
