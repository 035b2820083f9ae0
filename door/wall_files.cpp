// GRAFFO.INI and graffo.dat: loading both at start, and saving the wall at the end of a tag entry.
// The save locks the wall, re-reads it under the lock and replaces it through a temporary file, so
// concurrent nodes lose no tag and a crash never leaves a half-written wall.
#include "door/wall_files.h"

#include "door/door.h"
#include "kit/frame/helpers.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"

namespace {

constexpr int kCtrlZ = 26;
constexpr uint32_t kLockWaitMs = 30000;  // a save waits this long for another node's save
constexpr uint32_t kLockRetryMs = 20;

// The next byte without taking it, -1 at the end. A failed read is no end of the file: it stops the
// program with its error, so a wall that could not be read whole is never saved over.
int PeekByte(DosFile& f) {
  const int c = DosPeekByte(f);
  if (c < 0) CheckIo(f.readError);
  return c;
}

// Reads one text line (ended by CR LF, CR or LF), keeping at most max characters. Ctrl-Z ends the
// file: it is left unread, so every later read finds the end too. Returns false at the end.
bool ReadTextLine(DosFile& f, Str& line, int max) {
  line = Str();
  int c = PeekByte(f);
  if (c < 0 || c == kCtrlZ) return false;
  while (c >= 0 && c != kCtrlZ && c != '\r' && c != '\n') {
    DosGetByte(f);
    if (line.Length() < max) line.Append(static_cast<char>(c));
    c = PeekByte(f);
  }
  if (c == '\r') {
    DosGetByte(f);
    if (PeekByte(f) == '\n') DosGetByte(f);
  } else if (c == '\n') {
    DosGetByte(f);
  }
  return true;
}

// The count after the fifteenth line: the first decimal number, blanks and line ends before it
// skipped, the rest of its line ignored. The end of the file gives 0; anything that is not a 16-bit
// signed decimal number stops the program with error 106.
int16_t ReadCount(DosFile& f) {
  int c = PeekByte(f);
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
    DosGetByte(f);
    c = PeekByte(f);
  }
  if (c < 0 || c == kCtrlZ) return 0;
  Str token;
  while (c >= 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != kCtrlZ) {
    token.Append(static_cast<char>(DosGetByte(f)));
    c = PeekByte(f);
  }
  int i = 1;
  bool negative = false;
  if (token.At(1) == '+' || token.At(1) == '-') {
    negative = token.At(1) == '-';
    i = 2;
  }
  if (i > token.Length()) RuntimeErrorStop(kDosInvalidNumber);
  int32_t value = 0;
  for (; i <= token.Length(); ++i) {
    char d = token.At(i);
    if (d < '0' || d > '9') RuntimeErrorStop(kDosInvalidNumber);
    value = value * 10 + (d - '0');
    if (value > 32768) RuntimeErrorStop(kDosInvalidNumber);
  }
  if (negative) value = -value;
  if (value > 32767 || value < -32768) RuntimeErrorStop(kDosInvalidNumber);
  Str rest;
  ReadTextLine(f, rest, 0);
  return static_cast<int16_t>(value);
}

// Reads a wall file into lines 1..15 and its count; a missing file is an empty wall.
void ReadWallFile(Str (&lines)[kWallLines + 1], int16_t& count) {
  for (Str& l : lines) l = Str();
  count = 0;
  DosFile f;
  uint16_t result = DosOpen(f, kWallFileName, DosOpenMode::kRead);
  if (result == kDosFileNotFound) return;
  CheckIo(result);
  for (int n = 1; n <= kWallLines; ++n) {
    if (!ReadTextLine(f, lines[n], kWallLineMax)) break;
  }
  count = ReadCount(f);
  CheckIo(DosClose(f));
}

uint16_t WriteLine(DosFile& f, const Str& line) {
  uint16_t result = DosWrite(f, line.Data(), static_cast<uint32_t>(line.Length()));
  if (result == kDosOk) result = DosWrite(f, "\r\n", 2);
  return result;
}

Str CountLine(int16_t count) {
  return IntToText(count, 0);
}

// Writes the next wall to the temporary file and puts it in place of the old one. On any error the
// old wall stays as it was and the result names the error.
uint16_t ReplaceWall(const Str (&lines)[kWallLines + 1], int16_t count) {
  DosFile f;
  uint16_t result = DosOpen(f, kWallTempName, DosOpenMode::kWrite);
  if (result != kDosOk) return result;
  for (int n = 1; n <= kWallLines && result == kDosOk; ++n) result = WriteLine(f, lines[n]);
  if (result == kDosOk) result = WriteLine(f, CountLine(count));
  if (result == kDosOk) result = DosCommit(f);
  uint16_t closed = DosClose(f);
  if (result == kDosOk) result = closed;
  if (result == kDosOk) result = DosRename(kWallTempName, kWallFileName);
  if (result != kDosOk) DosDelete(kWallTempName);
  return result;
}

}  // namespace

bool DoorFileExists(const Str& name) {
  DosFile f;
  if (DosOpen(f, name.View(), DosOpenMode::kRead) != kDosOk) return false;
  return DosClose(f) == kDosOk;
}

void LoadColourScheme() {
  static const char* const kDefaults[kSchemeColours + 1] = {"",     "@X01", "@X07", "@X16", "@X07", "@X05",
                                                            "@X03", "@X02", "@X06", "@X07", "@X05"};
  if (!DoorFileExists(kSchemeFileName)) {
    for (int n = 1; n <= kSchemeColours; ++n) schemeColor[n] = kDefaults[n];
    return;
  }
  DosFile f;
  CheckIo(DosOpen(f, kSchemeFileName, DosOpenMode::kRead));
  for (int n = 1; n <= kSchemeColours; ++n) {
    if (!ReadTextLine(f, schemeColor[n], 4)) schemeColor[n] = Str();
  }
  CheckIo(DosClose(f));
}

void LoadWall() {
  if (!DoorFileExists(kWallFileName)) {
    DosFile f;
    CheckIo(DosOpen(f, kWallFileName, DosOpenMode::kWrite));
    CheckIo(DosClose(f));
    for (Str& l : wallLine) l = Str();
    tagCount = 0;
    return;
  }
  ReadWallFile(wallLine, tagCount);
}

void SaveWall(const Str& newLine) {
  DosFile lock;
  CheckIo(DosOpen(lock, kWallLockName, DosOpenMode::kWrite));
  // The lock file is never written, so one byte past its end names the wall for every node.
  int64_t start = ClockMillis();
  uint16_t locked;
  while ((locked = DosLock(lock, 0, 1)) == kDosLockViolation && ClockMillis() - start < kLockWaitMs) {
    Delay(kLockRetryMs);
  }
  if (locked != kDosOk) {
    DosClose(lock);
    RuntimeErrorStop(locked);
  }

  // Under the lock the file on disk is the truth: another node may have saved since this one loaded.
  Str lines[kWallLines + 1];
  int16_t count = 0;
  ReadWallFile(lines, count);
  for (int n = 1; n < kWallLines; ++n) lines[n] = lines[n + 1];
  lines[kWallLines] = newLine.Copy(1, kWallLineMax);
  // At the largest 16-bit count the wall stops counting rather than wrapping to a negative number
  // that the next start would show as garbage.
  if (count < INT16_MAX) ++count;
  uint16_t result = ReplaceWall(lines, count);

  for (int n = 1; n <= kWallLines; ++n) wallLine[n] = lines[n];
  tagCount = count;
  DosUnlock(lock, 0, 1);
  DosClose(lock);
  CheckIo(result);
}
