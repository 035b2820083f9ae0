// Display files: name resolution (the "ALL" group rule and the extension order .PCB, then .ANS or
// .ASC), the translated display in pieces with page pauses and abort, and the raw line display.
#include "kit/output/display.h"

#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/output/print.h"
#include "kit/output/text_reader.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/control_chars.h"

namespace {

bool EndsInAll(const Str& name) {
  // A name shorter than three characters cannot end in "ALL".
  if (name.len < 3) return false;
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  return up(name.At(name.len - 2)) == 'A' && up(name.At(name.len - 1)) == 'L' && up(name.At(name.len)) == 'L';
}

bool AnyDisplayFileExists(const Str& base) {
  return FileExists(base + ".PCB") || FileExists(base + ".ANS") || FileExists(base + ".ASC");
}

Str GroupName(const Str& name) {
  return name.Copy(1, name.len - 3) + SessionRecord.confAccessGroup;
}

bool HasExtension(const Str& name) {
  for (int i = name.len; i >= 1; --i) {
    char c = name.At(i);
    if (c == '.') return true;
    if (c == '\\' || c == '/' || c == ':') return false;
  }
  return false;
}

Str WithExtension(const Str& name) {
  if (HasExtension(name)) return name;
  if (FileExists(name + ".PCB")) return name + ".PCB";
  return name + "." + SessionRecord.graphicsMode;
}

// The end of every display: page pause is on again, whatever the caller chose at the prompt.
void FinishDisplay(bool resetCounter) {
  if (resetCounter && !KitState.pagePauseOn) KitState.lineCounter = 1;
  KitState.pagePauseOn = true;
}

void Flush(Str& piece) {
  if (piece.Empty()) return;
  PrintBuffer(piece);
  piece.len = 0;
}

}  // namespace

bool DisplayFile(const Str& fileName) {
  Str name = fileName;
  if (EndsInAll(name)) {
    Str group = GroupName(name);
    if (AnyDisplayFileExists(group)) name = group;
  }
  name = WithExtension(name);

  DosFile file;
  if (DosOpen(file, name.View(), DosOpenMode::kRead) != kDosOk) {
    FinishDisplay(true);
    return false;
  }
  TextReaderRecord reader;
  TextReaderStart(reader, file);
  Str piece;
  while (!TextReaderAtEnd(reader) && !KitState.fileDisplayOff) {
    // Read until the next CR is ahead. The CR LF that ended the previous line is taken at the start
    // of this read, so an empty first line of a file shows nothing, while one in the middle shows.
    do {
      int b = TextReaderNext(reader);
      if (b < 0) break;
      char c = static_cast<char>(b);
      if (c == '\r' || c == '\n') continue;
      if (c == kEsc) Flush(piece);  // an escape sequence begins a piece of its own
      piece.Append(c);
      if (piece.len == Str::kMaxLength) Flush(piece);
    } while (TextReaderPeek(reader) != '\r' && !TextReaderAtEnd(reader));
    Flush(piece);
    if (!TextReaderAtEnd(reader)) PrintLine(Str());
    if (KitState.displayAborted) {
      KitState.displayAborted = false;
      break;
    }
  }
  DosClose(file);
  FinishDisplay(true);
  return true;
}

bool DisplayFileRaw(const Str& fileName) {
  Str name = fileName;
  if (EndsInAll(name) && !AnyDisplayFileExists(name)) name = GroupName(name);
  name = WithExtension(name);

  DosFile file;
  if (DosOpen(file, name.View(), DosOpenMode::kRead) != kDosOk) {
    FinishDisplay(false);
    return false;
  }
  TextReaderRecord reader;
  TextReaderStart(reader, file);
  while (!TextReaderAtEnd(reader) && !KitState.fileDisplayOff) {
    PrintLineRaw(TextReaderLine(reader));
    if (KitState.displayAborted) {
      KitState.displayAborted = false;
      break;
    }
  }
  DosClose(file);
  FinishDisplay(false);
  return true;
}
