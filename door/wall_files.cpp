// GRAFFO.INI and graffo.dat: loading both at start, and the one routine that changes the wall.
// It locks the wall, re-reads it under the lock and replaces it through a temporary file, so
// concurrent nodes (and the sysop's wall tool) lose no tag and a crash never leaves a torn wall.
#include "door/wall_files.h"

#include <string>

#include "door/door.h"
#include "kit/frame/helpers.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/control_chars.h"
#include "platform/video/video.h"

namespace {

// The lock file is never written, so one byte past its end names the wall for every program.
constexpr uint32_t kLockOffset = 0;
constexpr uint32_t kLockLength = 1;

// Reads one text line (ended by CR LF, CR or LF), keeping at most max characters and counting all
// of them in length. Ctrl-Z ends the file: it is left unread, so every later read finds the end
// too. Returns false at the end; a failed read is an end too, with the error in f.readError.
bool ReadTextLine(DosFile& f, Str& line, int max, int* length = nullptr) {
  line = Str();
  int n = 0;
  int c = DosPeekByte(f);
  if (c < 0 || c == kCtrlZ) {
    if (length) *length = 0;
    return false;
  }
  while (c >= 0 && c != kCtrlZ && c != '\r' && c != '\n') {
    DosGetByte(f);
    if (line.Length() < max) line.Append(static_cast<char>(c));
    ++n;
    c = DosPeekByte(f);
  }
  if (c == '\r') {
    DosGetByte(f);
    if (DosPeekByte(f) == '\n') DosGetByte(f);
  } else if (c == '\n') {
    DosGetByte(f);
  }
  if (length) *length = n;
  return true;
}

bool IsBlank(int c) {
  return c == ' ' || c == '\t';
}

// The count after the fifteenth line: the first decimal number, blanks and line ends before it
// skipped, the rest of its line ignored. The end of the file gives 0; anything that is not a 16-bit
// signed decimal number gives 106. line is the number of lines read so far.
uint16_t ReadCount(DosFile& f, int line, int16_t& count, WallReadReport& found) {
  count = 0;
  int c = DosPeekByte(f);
  while (IsBlank(c) || c == '\r' || c == '\n') {
    DosGetByte(f);
    if (c == '\r' && DosPeekByte(f) == '\n') DosGetByte(f);
    if (c == '\r' || c == '\n') ++line;
    c = DosPeekByte(f);
  }
  found.countLineNumber = line + 1;
  if (c < 0 || c == kCtrlZ) {
    found.countMissing = true;
    return kDosOk;
  }
  Str token;
  while (c >= 0 && !IsBlank(c) && c != '\r' && c != '\n' && c != kCtrlZ) {
    token.Append(static_cast<char>(DosGetByte(f)));
    c = DosPeekByte(f);
  }
  found.countText = token;
  Str rest;
  ReadTextLine(f, rest, 0);

  int i = 1;
  bool negative = false;
  if (token.At(1) == '+' || token.At(1) == '-') {
    negative = token.At(1) == '-';
    i = 2;
  }
  found.countInvalid = true;
  if (i > token.Length()) return kDosInvalidNumber;
  int32_t value = 0;
  for (; i <= token.Length(); ++i) {
    const char d = token.At(i);
    if (d < '0' || d > '9') return kDosInvalidNumber;
    value = value * 10 + (d - '0');
    if (value > 32768) return kDosInvalidNumber;
  }
  if (negative) value = -value;
  if (value > 32767 || value < -32768) return kDosInvalidNumber;
  found.countInvalid = false;
  count = static_cast<int16_t>(value);
  return kDosOk;
}

Str CountLine(int16_t count) {
  return IntToText(count, 0);
}

Str WithReason(const char* file, const char* what, const DosFailureRecord& why) {
  Str s = Str(file) + ": " + what;
  if (why.reason[0] != '\0') s = s + ": " + why.reason;
  return s;
}

// A folder that refuses a new file for want of permission, where a read-only or full disk (which
// opens answer 5 as well) is an error: the save then rewrites the wall in place.
bool RefusedForPermission(uint16_t result, const DosFile& f) {
  return result == kDosAccessDenied && DosAccessWasDenied(f.failure);
}

// The whole wall as the door writes it, in one piece: fifteen lines and the count, CR LF each.
struct WallBytes {
  char data[kWallLines * (kWallLineMax + 2) + 16];
  uint32_t size;
};

void Serialise(const WallRecord& wall, WallBytes& out) {
  out.size = 0;
  auto add = [&out](const Str& s) {
    for (int i = 1; i <= s.Length(); ++i) out.data[out.size++] = s.At(i);
    out.data[out.size++] = '\r';
    out.data[out.size++] = '\n';
  };
  for (int n = 1; n <= kWallLines; ++n) add(wall.line[n].Copy(1, kWallLineMax));
  add(CountLine(wall.count));
}

// The lock every change of the wall holds. It lives in graffo.lck; in a folder where that cannot be
// made, on graffo.dat itself (no program can rename a file there either, so its file stays put).
struct WallLock {
  DosFile file;
  bool onWall = false;  // the lock is held on graffo.dat, opened for reading and writing
};

void UnlockWall(WallLock& lock) {
  DosUnlock(lock.file, kLockOffset, kLockLength);
  DosClose(lock.file);
}

// Tries to take the lock on a file that a stranger has just replaced are few; each is a fresh open.
constexpr int kLockTries = 4;

uint16_t LockWall(WallLock& lock, Str& failure) {
  for (int tries = 1;; ++tries) {
    lock.onWall = false;
    uint16_t r = DosOpen(lock.file, kWallLockName, DosOpenMode::kLockFile);
    // Only a folder that refuses the lock file sends the lock to the wall: one that is there but not
    // this user's to open is what the other doors lock, so the save would go unguarded.
    DosSearchRec there;
    if (RefusedForPermission(r, lock.file) && DosFindFirst(kWallLockName, 0, there) != kDosOk) {
      const Str why = WithReason(kWallLockName, "cannot create the lock file", lock.file.failure);
      r = DosOpen(lock.file, kWallFileName, DosOpenMode::kLockFile);
      if (r != kDosOk) {
        failure = why;
        return kDosAccessDenied;
      }
      lock.onWall = true;
    } else if (r != kDosOk) {
      failure = WithReason(kWallLockName, "cannot open the lock file", lock.file.failure);
      return r;
    }
    const char* name = lock.onWall ? kWallFileName : kWallLockName;
    r = DosLockWait(lock.file, kLockOffset, kLockLength, kWallLockWaitMs);
    if (r != kDosOk) {
      failure = r == kDosLockViolation ? Str(name) + ": another save held the wall's lock for 10 seconds"
                                       : WithReason(name, "cannot lock the wall", lock.file.failure);
      DosClose(lock.file);
      return r;
    }
    // A lock file that others could open is replaced by a private one; a lock taken on the file
    // that lost the name guards nothing, so it is taken again on the file that has it.
    if (DosFileIsAt(lock.file, name)) return kDosOk;
    UnlockWall(lock);
    if (tries == kLockTries) {
      failure = Str(name) + ": the lock file was replaced each time the save took its lock";
      return kDosLockViolation;
    }
  }
}

// Rewrites graffo.dat where it is: write, cut, to the disk. The fallback for a folder that lets no
// temporary file be made; a crash in the middle can leave a torn wall, which the rename avoids.
uint16_t RewriteInPlace(WallLock& lock, const WallBytes& bytes, Str& failure) {
  DosFile own;
  DosFile& f = lock.onWall ? lock.file : own;
  uint16_t r = lock.onWall ? DosSeek(f, 0) : DosOpen(f, kWallFileName, DosOpenMode::kReadWrite);
  if (r != kDosOk) {
    failure = WithReason(kWallFileName, "cannot open the wall for writing", f.failure);
    return r;
  }
  r = DosWrite(f, bytes.data, bytes.size);
  if (r == kDosOk) r = DosTruncate(f);
  if (r == kDosOk) r = DosCommit(f);
  if (r != kDosOk) failure = WithReason(kWallFileName, "cannot rewrite the wall", f.failure);
  if (!lock.onWall) {
    const uint16_t closed = DosClose(f);
    if (r == kDosOk && closed != kDosOk) {
      r = closed;
      failure = WithReason(kWallFileName, "cannot close the wall", f.failure);
    }
  }
  return r;
}

// Writes the wall to graffo.tmp and puts it in place of graffo.dat. On any error the old wall stays
// as it was, no graffo.tmp is left and failure names the step, the file and the reason.
// edit.beforeSave runs just before the new wall takes the old one's place (the rename, or the
// rewrite in place), so whatever it records is there for every wall that gets stored.
uint16_t WriteWall(WallLock& lock, const WallEdit& edit, const WallRecord& wall, Str& failure) {
  WallBytes bytes;
  Serialise(wall, bytes);
  if (lock.onWall) {
    DosNoteLine(
        Str(Str(kWallLockName) + " cannot be created here; rewriting " + kWallFileName + " in place").View());
    if (edit.beforeSave) edit.beforeSave(wall, edit.user);
    return RewriteInPlace(lock, bytes, failure);
  }
  // Under the lock a graffo.tmp is what a stopped save left, perhaps another group member's that
  // this user may remove but not open.
  DosDelete(kWallTempName);
  DosFile f;
  uint16_t r = DosOpen(f, kWallTempName, DosOpenMode::kWrite);
  if (RefusedForPermission(r, f)) {
    DosNoteLine(Str(WithReason(kWallTempName, "cannot be created", f.failure) + "; rewriting " +
                    kWallFileName + " in place")
                    .View());
    if (edit.beforeSave) edit.beforeSave(wall, edit.user);
    return RewriteInPlace(lock, bytes, failure);
  }
  if (r != kDosOk) {
    failure = WithReason(kWallTempName, "cannot create the next wall", f.failure);
    return r;
  }
  r = DosWrite(f, bytes.data, bytes.size);
  if (r != kDosOk) failure = WithReason(kWallTempName, "cannot write the next wall", f.failure);
  if (r == kDosOk) {
    r = DosCommit(f);
    if (r != kDosOk) failure = WithReason(kWallTempName, "cannot put the next wall on the disk", f.failure);
  }
  const uint16_t closed = DosClose(f);
  if (r == kDosOk && closed != kDosOk) {
    r = closed;
    failure = WithReason(kWallTempName, "cannot close the next wall", f.failure);
  }
  if (r == kDosOk) {
    if (edit.beforeSave) edit.beforeSave(wall, edit.user);
    DosFailureRecord why;
    r = DosRename(kWallTempName, kWallFileName, &why);
    if (r != kDosOk) failure = WithReason(kWallTempName, "cannot replace graffo.dat", why);
  }
  if (r != kDosOk) DosDelete(kWallTempName);
  return r;
}

struct NewTag {
  const Str* line;
  const Str* logLine;
  bool logFailed = false;  // the log line could not be written; told once the save's outcome is known
  DosFailureRecord logWhy;
};

uint16_t AddTag(WallRecord& wall, const WallReadReport&, void* user, Str&) {
  const NewTag& tag = *static_cast<const NewTag*>(user);
  for (int n = 1; n < kWallLines; ++n) wall.line[n] = wall.line[n + 1];
  wall.line[kWallLines] = tag.line->Copy(1, kWallLineMax);
  // At the largest 16-bit count the wall stops counting rather than wrapping to a negative number
  // that the next start would show as garbage.
  if (wall.count < INT16_MAX) ++wall.count;
  return kDosOk;
}

// Written before the tag is stored, so a stop between the two never leaves a stored tag without its
// line. The log only records: a line that cannot be written is the sysop's to know, and the tag is
// stored all the same.
void LogTag(const WallRecord&, void* user) {
  NewTag& tag = *static_cast<NewTag*>(user);
  tag.logFailed = !tag.logLine->Empty() && AppendLogText(kWallLogName, *tag.logLine, &tag.logWhy) != kDosOk;
}

// A missing wall is made empty under the lock, so that a save landing at the same moment is never
// truncated away.
uint16_t CreateEmptyWall(WallRecord&, const WallReadReport& found, void*, Str& failure) {
  if (!found.missing) return kWallUnchanged;
  DosFile f;
  const uint16_t r = DosOpen(f, kWallFileName, DosOpenMode::kWrite);
  if (r != kDosOk) {
    failure = WithReason(kWallFileName, "cannot create the wall", f.failure);
    return r;
  }
  const uint16_t closed = DosClose(f);
  if (closed != kDosOk) failure = WithReason(kWallFileName, "cannot create the wall", f.failure);
  return closed == kDosOk ? kWallUnchanged : closed;
}

// The door's globals take the wall as it was read or saved.
void SetDoorWall(const WallRecord& wall) {
  for (int n = 1; n <= kWallLines; ++n) wallLine[n] = wall.line[n];
  tagCount = wall.count;
}

[[noreturn]] void WallErrorStop(uint16_t result, const Str& failure) {
  DosReportLine(failure.View());
  RuntimeErrorStop(result);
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
  // A scheme that could not be read whole is an error, not a shorter file.
  CheckIo(f.readError);
  CheckIo(DosClose(f));
}

uint16_t ReadWall(WallRecord& wall, WallReadReport& found) {
  wall = WallRecord{};
  found = WallReadReport{};
  DosFile f;
  const uint16_t opened = DosOpen(f, kWallFileName, DosOpenMode::kRead);
  // Only a file that is not there is an empty wall; one that cannot be opened is an error, or a
  // save would write an empty wall over every tag it holds.
  if (opened == kDosFileNotFound) {
    found.missing = true;
    found.countMissing = true;
    return kDosOk;
  }
  if (opened != kDosOk) {
    found.failure = f.failure;
    return opened;
  }
  int lines = 0;
  for (int n = 1; n <= kWallLines; ++n) {
    if (!ReadTextLine(f, wall.line[n], kWallLineMax, &found.lineLength[n])) break;
    ++lines;
  }
  uint16_t result = f.readError;
  if (result == kDosOk) result = ReadCount(f, lines, wall.count, found);
  // A failed read is no end of the file: a wall that could not be read whole is never saved over.
  if (f.readError != kDosOk) result = f.readError;
  const uint16_t closed = DosClose(f);
  found.failure = f.failure;
  return result != kDosOk ? result : closed;
}

Str WallReadFailure(uint16_t result, const WallReadReport& found) {
  if (result == kDosInvalidNumber && found.countInvalid) {
    return Str(kWallFileName) + " line " + LongToText(found.countLineNumber, 0) + ": the count \"" +
           found.countText + "\" is not a number";
  }
  return WithReason(kWallFileName, "cannot read the wall", found.failure);
}

void LoadWall() {
  WallRecord wall;
  WallReadReport found;
  const uint16_t result = ReadWall(wall, found);
  if (result != kDosOk) WallErrorStop(result, WallReadFailure(result, found));
  if (found.missing) {
    WallEdit create;
    create.apply = CreateEmptyWall;
    Str failure;
    const uint16_t made = UpdateWall(create, wall, failure);
    if (made != kDosOk) WallErrorStop(made, failure);
  }
  SetDoorWall(wall);
}

uint16_t UpdateWall(const WallEdit& edit, WallRecord& wall, Str& failure) {
  failure = Str();
  WallLock lock;
  uint16_t r = LockWall(lock, failure);
  if (r != kDosOk) return r;
  // Under the lock the file on disk is the truth: another program may have saved since this one read.
  WallReadReport found;
  r = ReadWall(wall, found);
  if (r == kDosInvalidNumber && edit.repairs) r = kDosOk;
  if (r != kDosOk) {
    failure = WallReadFailure(r, found);
  } else {
    r = edit.apply(wall, found, edit.user, failure);
    if (r == kWallUnchanged) {
      r = kDosOk;
    } else if (r == kDosOk) {
      r = WriteWall(lock, edit, wall, failure);
    }
  }
  UnlockWall(lock);
  return r;
}

uint16_t SaveWall(const Str& newLine, const Str& logLine, Str& failure) {
  NewTag tag{&newLine, &logLine};
  WallEdit edit;
  edit.apply = AddTag;
  edit.beforeSave = LogTag;
  edit.user = &tag;
  WallRecord wall;
  const uint16_t result = UpdateWall(edit, wall, failure);
  if (result == kDosOk) SetDoorWall(wall);
  if (tag.logFailed) {
    const char* what = result == kDosOk ? "the tag is stored, but its log line could not be written"
                                        : "the tag's log line could not be written";
    DosNoteLine(WithReason(kWallLogName, what, tag.logWhy).View());
  }
  return result;
}

Str WallTimeStamp() {
  const DosDate date = GetDate();
  const DosTime time = GetTime();
  return TwoDigits(date.year / 100) + TwoDigits(date.year % 100) + "-" + TwoDigits(date.month) + "-" +
         TwoDigits(date.day) + " " + TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" +
         TwoDigits(time.second);
}

namespace {

// One write of a whole line, so that lines of nodes appending at once never interleave; on the disk
// before it returns, so a line written before the wall it records is stored survives a power cut too.
uint16_t AppendBytes(const char* name, const std::string& bytes, DosFailureRecord* failure) {
  DosFile f;
  // These files name callers: made for the door's user and group alone.
  uint16_t r = DosOpen(f, name, DosOpenMode::kAppendPrivate);
  if (r == kDosOk) {
    r = DosWrite(f, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (r == kDosOk) r = DosCommit(f);
    const uint16_t closed = DosClose(f);
    if (r == kDosOk) r = closed;
  }
  if (failure) *failure = f.failure;
  return r;
}

}  // namespace

uint16_t AppendWallText(const char* name, const Str& line, DosFailureRecord* failure) {
  return AppendBytes(name, std::string(line.View()) + "\r\n", failure);
}

uint16_t AppendLogText(const char* name, const Str& line, DosFailureRecord* failure) {
  return AppendBytes(name, Cp437TextToUtf8(line.View()) + "\n", failure);
}
