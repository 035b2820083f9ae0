// The text translator: @X colour codes, @CLS@, Ctrl-A and the text macros, into up to three pieces.
#pragma once

#include "kit/output/print.h"
#include "kit/text.h"

enum class TranslateMode {
  kFull,        // everything the kit prints
  kCallerText,  // text a caller typed: action macros and control characters have no effect
};

TranslatedText TranslateText(const Str& text, bool live, TranslateMode mode = TranslateMode::kFull);
