// Output primitives: translated and raw prints to the local screen, the capture file and the line,
// line counting with the page pause, the cursor sequences and the local-only colour printer.
#include "kit/output/print.h"

#include <memory>

#include "kit/comm/ansi.h"
#include "kit/comm/comm_port.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/frame/records_io.h"
#include "kit/output/translate.h"
#include "kit/session/input.h"
#include "kit/session/screen_mode.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/control_chars.h"
#include "platform/video/video.h"

namespace {

Str CursorSequence(int n, char final) {
  Str s = Str::Of(kEsc);
  s += '[';
  s += LongToText(n, 0);
  s += final;
  return s;
}

void LocalWritePieces(const TranslatedText& t) {
  LocalWrite(t.piece[0]);
  LocalWrite(t.piece[1]);
  LocalWrite(t.piece[2]);
}

void SendPieces(const TranslatedText& t) {
  SendText(t.piece[0]);
  if (!t.piece[1].Empty()) SendText(t.piece[1]);
  if (!t.piece[2].Empty()) SendText(t.piece[2]);
}

// The capture copy: colour codes stripped, cut to 79 visible characters, translated again by the
// capture pass (no actions), so the capture file holds what the caller read, not how it looked.
TranslatedText CapturePieces(const Str& text, TranslateMode mode) {
  return TranslateText(VisibleText(text), false, mode);
}

void PrintTranslated(const Str& source, TranslateMode mode) {
  const Str text = source;
  // On the heap: the display chain calls this deep down, and a translation may print again.
  auto shown = std::make_unique<TranslatedText>(TranslateText(text, true, mode));
  LocalWritePieces(*shown);
  if (SessionRecord.captureOn) {
    auto cap = std::make_unique<TranslatedText>(CapturePieces(text, mode));
    CaptureWrite(cap->piece[0]);
    CaptureWrite(cap->piece[1]);
    CaptureWrite(cap->piece[2]);
  }
  if (!SessionRecord.localMode) SendPieces(*shown);
}

void PrintLineTranslated(const Str& source, TranslateMode mode) {
  const Str text = source;
  auto shown = std::make_unique<TranslatedText>(TranslateText(text, true, mode));
  LocalWritePieces(*shown);
  LocalWriteLineEnd();
  if (SessionRecord.captureOn) {
    auto cap = std::make_unique<TranslatedText>(CapturePieces(text, mode));
    CaptureWriteLine(cap->piece[0]);
    if (!cap->piece[1].Empty()) CaptureWriteLine(cap->piece[1]);
    if (!cap->piece[2].Empty()) CaptureWriteLine(cap->piece[2]);
  }
  if (!SessionRecord.localMode) {
    SendPieces(*shown);
    SendLine(Str());
  }
  KitState.lineCounter = static_cast<uint8_t>(KitState.lineCounter + 1);
  if (KitState.lineCounter >= SessionRecord.pageLength && KitState.pagePauseOn) {
    KitState.lineCounter = 1;
    MorePrompt();
  }
}

int HexDigitUpper(char c, int otherwise) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return otherwise;
}

}  // namespace

void Print(const Str& text) {
  PrintTranslated(text, TranslateMode::kFull);
}

void PrintLine(const Str& text) {
  PrintLineTranslated(text, TranslateMode::kFull);
}

void PrintBuffer(Str& text) {
  PrintTranslated(text, TranslateMode::kFull);
}

void PrintCallerText(const Str& text) {
  PrintTranslated(text, TranslateMode::kCallerText);
}

void PrintLineCallerText(const Str& text) {
  PrintLineTranslated(text, TranslateMode::kCallerText);
}

void PrintRaw(const Str& text) {
  if (SessionRecord.captureOn) CaptureWrite(text);
  CrtWrite(text.View());
  if (!SessionRecord.localMode) SendText(text);
}

void PrintLineRaw(const Str& text) {
  if (SessionRecord.captureOn) CaptureWriteLine(text);
  CrtWrite(text.View());
  CrtWriteLn();
  KitState.lineCounter = static_cast<uint8_t>(KitState.lineCounter + 1);
  if (!SessionRecord.localMode) SendLine(text);
}

void CursorLeft(int16_t n) {
  Print(CursorSequence(n, 'D'));
}

void CursorRight(int16_t n) {
  Print(CursorSequence(n, 'C'));
}

void CursorUp(int16_t n) {
  if (n <= 0) return;
  if (n <= 24) {
    Print(CursorSequence(n, 'A'));
    // One line back on the page, however many rows the cursor moved.
    KitState.lineCounter = static_cast<uint8_t>(KitState.lineCounter - 1);
    return;
  }
  Print(CursorSequence(25, 'A'));
  Print(CursorSequence(n - 25, 'A'));
}

void GotoXY(int16_t column, int16_t row) {
  Str s = Str::Of(kEsc);
  s += '[';
  s += LongToText(row, 0);
  s += ';';
  s += LongToText(column, 0);
  s += 'H';
  Print(s);
}

void LocalColourPrint(const Str& text) {
  // Text before the first "@X" keeps the console's colour in force; an "@" that starts neither
  // "@CLS@" nor "@X" is shown as it stands.
  int foreground = ConsoleState.textAttr & 0x0F;
  int background = (ConsoleState.textAttr >> 4) & 0x07;
  int pos = 1;
  while (pos <= text.len && pos < 255) {
    const char c = text.At(pos);
    if (c == '@' && text.At(pos + 1) == 'C' && text.At(pos + 2) == 'L' && text.At(pos + 3) == 'S' &&
        text.At(pos + 4) == '@') {
      ResetLocalScreen();
      pos += 5;
    } else if (c == '@' && text.At(pos + 1) == 'X') {
      background = HexDigitUpper(text.At(pos + 2), 7);
      foreground = HexDigitUpper(text.At(pos + 3), 3);
      pos += 4;
    } else {
      CrtTextColor(foreground);
      // The console keeps three background bits: 8-F show as 0-7, without blinking.
      CrtTextBackground(background & 0x07);
      CrtWriteChar(c);
      ++pos;
    }
  }
}

void LocalWrite(const Str& piece) {
  for (int i = 0; i < piece.len; ++i) AnsiPutChar(piece.ch[i]);
}

void LocalWriteLineEnd() {
  AnsiPutChar('\r');
  CrtWriteLn();
}

void OpenCaptureFile() {
  const Str path = NodeFilePath(NodeConfig.logDir, "QUOCAP", SessionRecord.nodeNumber);
  uint16_t result = DosOpen(StartupState.captureFile, path.View(), DosOpenMode::kAppend);
  if (result == kDosFileNotFound)
    result = DosOpen(StartupState.captureFile, path.View(), DosOpenMode::kWrite);
  CheckIo(result);
}

void CaptureWrite(const Str& piece) {
  if (piece.Empty()) return;
  CheckIo(DosWrite(StartupState.captureFile, piece.Data(), piece.len));
}

void CaptureWriteLine(const Str& piece) {
  char line[Str::kMaxLength + 2];
  std::memcpy(line, piece.Data(), piece.len);
  line[piece.len] = '\r';
  line[piece.len + 1] = '\n';
  CheckIo(DosWrite(StartupState.captureFile, line, static_cast<uint32_t>(piece.len + 2)));
}
