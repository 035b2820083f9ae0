// The caller's character set on a line (DOOR_CHARSET): the machine speaks code page 437; a caller on
// a UTF-8 terminal gets its glyphs as UTF-8 and types UTF-8 that is folded back. A filter around any
// HostLine, so every backend can use it; with cp437 the line is left as it is.
#pragma once

#include <cstdint>
#include <string>

#include "host/settings.h"
#include "platform/serial/host_line.h"

// How long the auto probe waits for the caller's terminal to answer, ms.
inline constexpr int kCharsetProbeMs = 500;

// The line as the machine sees it under the charset: inner itself for cp437, else a filter around
// it (kept for the program's life). kAuto asks the caller's terminal first (ProbeCallerCharset).
HostLine CharsetHostLine(const HostLine& inner, LineCharset charset);

// Asks the caller's terminal whether it shows UTF-8: one two-byte character printed at column 1 and
// a cursor position request; a UTF-8 terminal has moved one column, any other two. The probe's
// cells are blanked again. Waits at most timeoutMs for the answer (none: cp437); bytes typed
// meanwhile are kept in *typed, unconverted; *answered (when given) says whether the answer came.
// A line made by CharsetHostLine after an unanswered probe still drops the answer when it comes.
LineCharset ProbeCallerCharset(const HostLine& line, int timeoutMs, std::string* typed,
                               bool* answered = nullptr);

// The conversions, one direction each, with their state between calls (a sequence or a character
// may be split across writes and reads).
struct Cp437ToUtf8State {
  uint8_t state = 0;       // 0 text, 1 after ESC, 2 inside ESC [
  char params[8] = {};     // the parameters of the ESC [ sequence so far (only short ones matter)
  uint8_t paramCount = 0;  // characters in params, at most sizeof params
};
struct Utf8ToCp437State {
  uint32_t codePoint = 0;  // the character being put together
  uint8_t need = 0;        // continuation bytes still to come
};
// Appends the UTF-8 form of the machine's bytes; a clear screen gets a cursor home after it.
void ConvertCp437ToUtf8(Cp437ToUtf8State& state, const uint8_t* data, int count, std::string* out);
// Appends the code page 437 form of the caller's UTF-8; "?" for what has none, or is no UTF-8.
void ConvertUtf8ToCp437(Utf8ToCp437State& state, const uint8_t* data, int count, std::string* out);
