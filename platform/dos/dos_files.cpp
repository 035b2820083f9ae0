// DOS file services on top of the DosFileSystem table: path mapping from DOS names to host paths,
// open/read/write/seek/lock/close with DOS results, rename, delete and the directory search with
// packed dates. Host errors arrive as -errno and are turned into DOS results here, in one place.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock/calendar.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_system.h"

namespace {

DosFileSystem FileSystem = {};
// The host directory each drive letter stands for, index letter - 'A'; empty: not mapped.
std::string DriveDirs[26];
int LastHostError = 0;  // -errno of the last host call that failed; 0 while none has
char LastErrorText[160];

void Remember(int negErrno) {
  LastHostError = negErrno;
}

// What the failed call was doing decides the DOS result of the same errno.
enum class IoStep { kOpen, kRead, kWrite, kOther };

uint16_t DosResultOf(int negErrno, IoStep step) {
  Remember(negErrno);
  const int e = -negErrno;
  switch (step) {
    case IoStep::kRead:
      return kDosReadPastEnd;
    case IoStep::kWrite:
      return e == EBADF ? kDosFileNotOpen : kDosDiskWriteError;
    case IoStep::kOpen:
    case IoStep::kOther:
      break;
  }
  switch (e) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EAGAIN:
    case EDEADLK:
      return kDosLockViolation;
    case EBADF:
      return kDosFileNotOpen;
    case ENOSPC:
    case EIO:
      return step == IoStep::kOther ? kDosDiskWriteError : kDosAccessDenied;
    default:
      return kDosAccessDenied;
  }
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool HostStat(const std::string& path, DosFileInfo* info) {
  if (!FileSystem.stat) return false;
  DosFileInfo scratch{};
  return FileSystem.stat(FileSystem.ctx, path.c_str(), info ? info : &scratch) == 0;
}

std::vector<std::string> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  if (!FileSystem.listDir) return names;
  FileSystem.listDir(
      FileSystem.ctx, dir.empty() ? "." : dir.c_str(),
      [](void* user, const char* name) { static_cast<std::vector<std::string>*>(user)->emplace_back(name); },
      &names);
  // Directory order is the file system's whim; sorted, the same tree always maps the same way.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// The directory part of a host path ("" for the current directory).
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// ENOENT means "file not found" when the directory is there and "path not found" when it is not.
uint16_t NotFoundResult(const std::string& hostPath) {
  const std::string parent = ParentOf(hostPath);
  if (parent.empty()) return kDosFileNotFound;
  DosFileInfo info{};
  if (HostStat(parent, &info) && info.isDirectory) return kDosFileNotFound;
  return kDosPathNotFound;
}

uint16_t PathResult(int negErrno, const std::string& hostPath, IoStep step) {
  Remember(negErrno);
  if (negErrno == -ENOENT) return NotFoundResult(hostPath);
  return DosResultOf(negErrno, step);
}

void DropReadBuffer(DosFile& file) {
  file.bufferFill = 0;
  file.bufferPos = 0;
  file.atEnd = false;
}

bool Readable(const DosFile& file) {
  return file.mode == DosOpenMode::kRead || file.mode == DosOpenMode::kReadWrite;
}

// Refills the read buffer; false at the end of the file or on an error (kept in readError).
bool FillBuffer(DosFile& file) {
  if (file.atEnd) return false;
  file.bufferPos = 0;
  file.bufferFill = 0;
  if (!FileSystem.read) {
    file.readError = kDosAccessDenied;
    file.atEnd = true;
    return false;
  }
  const int32_t n = FileSystem.read(FileSystem.ctx, file.handle, file.buffer, sizeof file.buffer);
  if (n <= 0) {
    if (n < 0) file.readError = DosResultOf(n, IoStep::kRead);
    file.atEnd = true;
    return false;
  }
  file.bufferFill = static_cast<uint32_t>(n);
  return true;
}

// Before a write or seek on a file that was also read: the host position is ahead of the
// program's by what is still buffered.
uint16_t LockResult(int r) {
  if (r == -EAGAIN || r == -EACCES) {
    Remember(r);
    return kDosLockViolation;
  }
  return r < 0 ? DosResultOf(r, IoStep::kOther) : kDosOk;
}

uint16_t RewindReadAhead(DosFile& file) {
  const uint32_t ahead = file.bufferFill - file.bufferPos;
  DropReadBuffer(file);
  if (ahead == 0) return kDosOk;
  if (!FileSystem.seek) return kDosAccessDenied;
  const int64_t r =
      FileSystem.seek(FileSystem.ctx, file.handle, -static_cast<int64_t>(ahead), DosSeekFrom::kCurrent);
  return r < 0 ? DosResultOf(static_cast<int>(r), IoStep::kOther) : kDosOk;
}

// DOS wildcard match, letter case ignored: "?" one character, "*" any run; "*.*" is everything.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") pattern = "*";
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool HasWildcard(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

uint8_t AttributesOf(std::string_view name, const DosFileInfo& info) {
  uint8_t attr = info.isDirectory ? kAttrDirectory : kAttrArchive;
  if (info.readOnly) attr |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.') attr |= kAttrHidden;
  return attr;
}

// Ordinary files always match a search; directories and hidden files only when asked for.
bool SearchAccepts(uint8_t fileAttr, bool isOther, uint8_t wanted) {
  if (isOther) return false;
  if ((fileAttr & kAttrDirectory) && !(wanted & kAttrDirectory)) return false;
  if ((fileAttr & kAttrHidden) && !(wanted & kAttrHidden)) return false;
  return true;
}

void FillSearchRec(DosSearchRec& rec, std::string_view name, const DosFileInfo& info) {
  const size_t n = std::min(name.size(), sizeof rec.name - 1);
  std::memcpy(rec.name, name.data(), n);
  rec.name[n] = '\0';
  rec.size = info.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(info.size);
  rec.attr = AttributesOf(name, info);
  rec.packedTime = PackDosDateTimeOf(info.mtimeLocalSec);
}

}  // namespace

void SetDosFileSystem(const DosFileSystem& fs) {
  FileSystem = fs;
}
const DosFileSystem& CurrentDosFileSystem() {
  return FileSystem;
}

int32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) return static_cast<int32_t>((1 << 5 | 1) << 16);
  if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  const uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
  const uint32_t time = static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
  return static_cast<int32_t>(date << 16 | time);
}

int32_t PackDosDateTimeOf(int64_t localSeconds) {
  const int64_t days = FloorDiv(localSeconds, 86400);
  const int64_t inDay = localSeconds - days * 86400;
  const CivilDate c = CivilFromDays(days);
  const int year = c.year < 0 ? 0 : c.year > 9999 ? 9999 : static_cast<int>(c.year);
  return PackDosDateTime(year, c.month, c.day, static_cast<int>(inDay / 3600),
                         static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
}

void SetDosDrive(char letter, std::string_view hostDir) {
  if (!IsLetter(letter)) return;
  DriveDirs[Upper(letter) - 'A'] = std::string(hostDir);
}

std::string DosHostPath(std::string_view dosPath) {
  std::string p(dosPath);
  std::replace(p.begin(), p.end(), '\\', '/');

  // root: the host prefix the components hang from; it is taken as it stands, never case-matched.
  std::string root;
  if (p.size() >= 2 && p[1] == ':' && IsLetter(p[0])) {
    const std::string& dir = DriveDirs[Upper(p[0]) - 'A'];
    p.erase(0, 2);
    if (!dir.empty()) {
      root = dir;
      while (root.size() > 1 && root.back() == '/') root.pop_back();
    }
  }
  if (root.empty() && !p.empty() && p[0] == '/') root = "/";
  const bool trailingSlash = !p.empty() && p.back() == '/';

  std::string out = root;
  bool matching = FileSystem.stat != nullptr;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    const std::string_view comp(p.data() + i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    if (comp == "." || comp == ".." || !matching) {
      out = Join(out, comp);
      continue;
    }
    const std::string asWritten = Join(out, comp);
    if (HostStat(asWritten, nullptr)) {
      out = asWritten;
      continue;
    }
    std::string found;
    for (const std::string& name : ListDirectory(out)) {
      if (SameIgnoringCase(name, comp)) {
        found = name;
        break;
      }
    }
    if (found.empty()) {
      // Nothing below a missing component can exist either: the rest stays as written.
      matching = false;
      out = asWritten;
    } else {
      out = Join(out, found);
    }
  }
  if (trailingSlash && !out.empty() && out.back() != '/') out += '/';
  return out;
}

bool DosIsOpen(const DosFile& file) {
  return file.handle > 0;
}

uint16_t DosOpen(DosFile& file, std::string_view dosPath, DosOpenMode mode) {
  // Opening a file variable that is still open closes it first, as Reset and Rewrite do.
  if (DosIsOpen(file)) DosClose(file);
  file.handle = -1;
  file.mode = mode;
  file.readError = kDosOk;
  DropReadBuffer(file);
  if (!FileSystem.open) return kDosAccessDenied;
  const std::string host = DosHostPath(dosPath);
  if (host.empty()) return kDosFileNotFound;
  const int h = FileSystem.open(FileSystem.ctx, host.c_str(), mode);
  if (h < 0) return PathResult(h, host, IoStep::kOpen);
  if (h == 0) return kDosAccessDenied;  // not a handle this layer can tell from "closed"
  file.handle = h;
  return kDosOk;
}

uint16_t DosRead(DosFile& file, void* buffer, uint32_t count, uint32_t* got) {
  uint32_t done = 0;
  uint16_t result = kDosOk;
  if (!DosIsOpen(file)) {
    result = kDosFileNotOpen;
  } else if (!Readable(file)) {
    result = kDosNotOpenForInput;
  } else {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    file.readError = kDosOk;
    while (done < count) {
      if (file.bufferPos == file.bufferFill && !FillBuffer(file)) break;
      const uint32_t n = std::min(count - done, file.bufferFill - file.bufferPos);
      std::memcpy(out + done, file.buffer + file.bufferPos, n);
      file.bufferPos += n;
      done += n;
    }
    result = file.readError;
  }
  if (got) *got = done;
  return result;
}

uint16_t DosReadExact(DosFile& file, void* buffer, uint32_t count) {
  uint32_t got = 0;
  const uint16_t result = DosRead(file, buffer, count, &got);
  if (result != kDosOk) return result;
  return got < count ? kDosReadPastEnd : kDosOk;
}

int DosPeekByte(DosFile& file) {
  if (!DosIsOpen(file) || !Readable(file)) return -1;
  if (file.bufferPos == file.bufferFill && !FillBuffer(file)) return -1;
  return file.buffer[file.bufferPos];
}

int DosGetByte(DosFile& file) {
  const int c = DosPeekByte(file);
  if (c >= 0) ++file.bufferPos;
  return c;
}

bool DosEof(DosFile& file) {
  return DosPeekByte(file) < 0;
}

uint16_t DosWrite(DosFile& file, const void* buffer, uint32_t count) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (file.mode == DosOpenMode::kRead) return kDosNotOpenForOutput;
  if (const uint16_t r = RewindReadAhead(file); r != kDosOk) return r;
  if (!FileSystem.write) return kDosAccessDenied;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    const int32_t n = FileSystem.write(FileSystem.ctx, file.handle, in + done, count - done);
    if (n < 0) return DosResultOf(n, IoStep::kWrite);
    // A write that takes nothing is a full disk (what DOS reports as fewer bytes written).
    if (n == 0) {
      Remember(-ENOSPC);
      return kDosDiskWriteError;
    }
    done += static_cast<uint32_t>(n);
  }
  return kDosOk;
}

uint16_t DosSeek(DosFile& file, uint32_t offset) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  DropReadBuffer(file);
  if (!FileSystem.seek) return kDosAccessDenied;
  const int64_t r = FileSystem.seek(FileSystem.ctx, file.handle, offset, DosSeekFrom::kStart);
  return r < 0 ? DosResultOf(static_cast<int>(r), IoStep::kOther) : kDosOk;
}

uint16_t DosCommit(DosFile& file) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (!FileSystem.sync) return kDosAccessDenied;
  const int r = FileSystem.sync(FileSystem.ctx, file.handle);
  if (r < 0) Remember(r);
  return r < 0 ? kDosDiskWriteError : kDosOk;
}

uint16_t DosLock(DosFile& file, uint32_t offset, uint32_t length) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  // The host's length 0 would mean "to the end of the file and beyond"; a DOS region of no bytes
  // locks nothing.
  if (length == 0) return kDosOk;
  if (!FileSystem.lock) return kDosAccessDenied;
  return LockResult(FileSystem.lock(FileSystem.ctx, file.handle, offset, length));
}

uint16_t DosLockWait(DosFile& file, uint32_t offset, uint32_t length, uint32_t timeoutMs) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (length == 0) return kDosOk;
  if (!FileSystem.lockWait) return kDosAccessDenied;
  return LockResult(FileSystem.lockWait(FileSystem.ctx, file.handle, offset, length, timeoutMs));
}

uint16_t DosTruncate(DosFile& file) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (file.mode == DosOpenMode::kRead) return kDosNotOpenForOutput;
  if (const uint16_t r = RewindReadAhead(file); r != kDosOk) return r;
  if (!FileSystem.seek || !FileSystem.truncate) return kDosAccessDenied;
  const int64_t at = FileSystem.seek(FileSystem.ctx, file.handle, 0, DosSeekFrom::kCurrent);
  if (at < 0) return DosResultOf(static_cast<int>(at), IoStep::kWrite);
  const int r = FileSystem.truncate(FileSystem.ctx, file.handle, static_cast<uint64_t>(at));
  return r < 0 ? DosResultOf(r, IoStep::kWrite) : kDosOk;
}

uint16_t DosUnlock(DosFile& file, uint32_t offset, uint32_t length) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (length == 0) return kDosOk;
  if (!FileSystem.unlock) return kDosAccessDenied;
  const int r = FileSystem.unlock(FileSystem.ctx, file.handle, offset, length);
  return r < 0 ? DosResultOf(r, IoStep::kOther) : kDosOk;
}

uint16_t DosClose(DosFile& file) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  const int handle = file.handle;
  file.handle = -1;
  DropReadBuffer(file);
  if (!FileSystem.close) return kDosAccessDenied;
  // An error reported at close is data that never reached the disk.
  const int r = FileSystem.close(FileSystem.ctx, handle);
  if (r < 0) Remember(r);
  return r < 0 ? kDosDiskWriteError : kDosOk;
}

uint16_t DosRename(std::string_view fromDosPath, std::string_view toDosPath) {
  if (!FileSystem.rename) return kDosAccessDenied;
  const std::string from = DosHostPath(fromDosPath);
  const std::string to = DosHostPath(toDosPath);
  if (from.empty() || to.empty()) return kDosFileNotFound;
  const int r = FileSystem.rename(FileSystem.ctx, from.c_str(), to.c_str());
  if (r == 0) return kDosOk;
  Remember(r);
  if (r == -ENOENT) return HostStat(from, nullptr) ? NotFoundResult(to) : NotFoundResult(from);
  return DosResultOf(r, IoStep::kOther) == kDosPathNotFound ? kDosPathNotFound : kDosAccessDenied;
}

uint16_t DosDelete(std::string_view dosPath) {
  if (!FileSystem.unlink) return kDosAccessDenied;
  const std::string host = DosHostPath(dosPath);
  if (host.empty()) return kDosFileNotFound;
  const int r = FileSystem.unlink(FileSystem.ctx, host.c_str());
  if (r == 0) return kDosOk;
  Remember(r);
  if (r == -ENOENT) return NotFoundResult(host);
  return DosResultOf(r, IoStep::kOther) == kDosPathNotFound ? kDosPathNotFound : kDosAccessDenied;
}

const char* DosLastErrorText() {
  LastErrorText[0] = '\0';
  if (LastHostError != 0 && FileSystem.errorText) {
    FileSystem.errorText(FileSystem.ctx, LastHostError, LastErrorText, sizeof LastErrorText);
  }
  return LastErrorText;
}

bool DosLastErrorWasPermission() {
  return LastHostError == -EACCES || LastHostError == -EPERM;
}

uint16_t DosFindFirst(std::string_view dosPath, uint8_t attr, DosSearchRec& rec) {
  rec = DosSearchRec{};
  if (!FileSystem.stat) return kDosAccessDenied;
  std::string p(dosPath);
  std::replace(p.begin(), p.end(), '\\', '/');
  // Split into the directory (with its drive) and the name or pattern searched in it.
  size_t cut = p.find_last_of('/');
  if (cut == std::string::npos && p.size() >= 2 && p[1] == ':' && IsLetter(p[0])) cut = 1;
  const std::string dosDir = cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
  const std::string pattern = cut == std::string::npos ? p : p.substr(cut + 1);
  if (pattern.empty()) return kDosNoMoreFiles;

  std::string hostDir = dosDir.empty() ? std::string() : DosHostPath(dosDir);
  DosFileInfo dirInfo{};
  if (!HostStat(hostDir.empty() ? "." : hostDir, &dirInfo) || !dirInfo.isDirectory) return kDosPathNotFound;

  std::vector<std::string> candidates;
  if (HasWildcard(pattern)) {
    for (const std::string& name : ListDirectory(hostDir)) {
      if (WildcardMatch(pattern, name)) candidates.push_back(name);
    }
  } else {
    const std::string host = DosHostPath(dosDir + pattern);
    const size_t slash = host.find_last_of('/');
    candidates.push_back(slash == std::string::npos ? host : host.substr(slash + 1));
  }
  for (const std::string& name : candidates) {
    DosFileInfo info{};
    if (!HostStat(Join(hostDir, name), &info)) continue;
    const bool other = !info.isDirectory && !info.isRegular;
    if (!SearchAccepts(AttributesOf(name, info), other, attr)) continue;
    FillSearchRec(rec, name, info);
    return kDosOk;
  }
  return kDosNoMoreFiles;
}
