// DOS file services on top of the DosFileSystem table: path mapping from DOS names to host paths,
// open/read/write/seek/lock/close with DOS results, the write-behind buffers, rename, delete and
// the directory search with packed dates. Host errors arrive as -errno and are turned into DOS
// results here, in one place.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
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

// Write-behind: DOS keeps a file's written bytes in a buffer of its own and hands them to the disk
// when the buffer is full, at a commit, a seek, the close, or before the program waits, so a file
// written line by line costs one host write. Buffers belong to handles, not to the caller's
// DosFile, so a file variable that goes away unclosed leaves nothing dangling.
constexpr int kWriteBehindFiles = 8;          // files with bytes waiting at once; more write through
constexpr uint32_t kWriteBehindBytes = 4096;  // bytes held per file

struct WriteBehindRecord {
  int handle;      // file system handle the bytes belong to, 0 for a free buffer
  uint32_t fill;   // bytes waiting
  uint16_t error;  // DOS result of a flush made between calls, reported by the file's next call
  uint8_t bytes[kWriteBehindBytes];
};
WriteBehindRecord WriteBehind[kWriteBehindFiles] = {};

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

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// What path mapping has resolved in this run: a component as the program wrote it, under a
// host directory, and the name it was found as. Only names found to exist are kept, so a file
// that appears later (another node's, or one this run creates) is looked for afresh.
struct ResolvedNameRecord {
  std::string name;  // the component as found on the host
  bool directory;    // known to be a directory (a path went on below it)
};
struct ResolvedNamesRecord {
  std::unordered_map<std::string, ResolvedNameRecord>
      names;  // by parent host path, NUL, upper-cased component
};
ResolvedNamesRecord ResolvedNames;
constexpr size_t kMaxResolvedNames = 512;  // a run resolves a few dozen; a runaway starts over

std::string ResolvedKey(const std::string& parent, std::string_view component) {
  std::string key = parent;
  key += '\0';
  for (char c : component) key += Upper(c);
  return key;
}

void RememberName(const std::string& parent, std::string_view component, const std::string& found,
                  bool directory) {
  // Names under the current directory are not kept: it may be another one the next time.
  if (parent.empty() || parent[0] != '/') return;
  if (ResolvedNames.names.size() >= kMaxResolvedNames) ResolvedNames.names.clear();
  ResolvedNames.names[ResolvedKey(parent, component)] = {found, directory};
}

// Forgets what resolved to hostPath (a file this run deleted or renamed away).
void ForgetResolved(const std::string& hostPath) {
  std::erase_if(ResolvedNames.names, [&](const auto& entry) {
    const std::string& key = entry.first;
    const std::string parent = key.substr(0, key.find('\0'));
    return Join(parent, entry.second.name) == hostPath;
  });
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

// The directory part of a host path ("" for the current directory).
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A directory that path mapping has seen a path go on below.
bool KnownDirectory(const std::string& path) {
  const std::string parent = ParentOf(path);
  const std::string_view name =
      std::string_view(path).substr(parent.empty() ? 0 : path.find_last_of('/') + 1);
  const auto known = ResolvedNames.names.find(ResolvedKey(parent, name));
  return known != ResolvedNames.names.end() && known->second.directory && known->second.name == name;
}

// ENOENT means "file not found" when the directory is there and "path not found" when it is not.
uint16_t NotFoundResult(const std::string& hostPath) {
  const std::string parent = ParentOf(hostPath);
  if (parent.empty() || KnownDirectory(parent)) return kDosFileNotFound;
  DosFileInfo info{};
  if (HostStat(parent, &info) && info.isDirectory) return kDosFileNotFound;
  return kDosPathNotFound;
}

uint16_t PathResult(int negErrno, const std::string& hostPath, IoStep step) {
  Remember(negErrno);
  if (negErrno == -ENOENT) return NotFoundResult(hostPath);
  return DosResultOf(negErrno, step);
}

WriteBehindRecord* WriteBehindOf(int handle) {
  for (WriteBehindRecord& b : WriteBehind) {
    if (b.handle == handle) return &b;
  }
  return nullptr;
}

// Hands bytes to the host until all are written; a write that takes nothing is a full disk (what
// DOS reports as fewer bytes written).
uint16_t WriteThrough(int handle, const uint8_t* data, uint32_t count) {
  if (!FileSystem.write) return kDosAccessDenied;
  uint32_t done = 0;
  while (done < count) {
    const int32_t n = FileSystem.write(FileSystem.ctx, handle, data + done, count - done);
    if (n < 0) return DosResultOf(n, IoStep::kWrite);
    if (n == 0) {
      Remember(-ENOSPC);
      return kDosDiskWriteError;
    }
    done += static_cast<uint32_t>(n);
  }
  return kDosOk;
}

// Writes the waiting bytes out; the result is the first error, this write's or one kept from a
// flush between calls. Bytes that failed to reach the disk are not tried again.
uint16_t FlushWriteBehind(WriteBehindRecord& b) {
  uint16_t result = b.fill ? WriteThrough(b.handle, b.bytes, b.fill) : kDosOk;
  b.fill = 0;
  if (b.error != kDosOk) {
    if (result == kDosOk) result = b.error;
    b.error = kDosOk;
  }
  return result;
}

uint16_t FlushHandle(int handle) {
  WriteBehindRecord* b = WriteBehindOf(handle);
  return b ? FlushWriteBehind(*b) : kDosOk;
}

void ReleaseWriteBehind(int handle) {
  if (WriteBehindRecord* b = WriteBehindOf(handle)) {
    b->handle = 0;
    b->fill = 0;
    b->error = kDosOk;
  }
}

void DropReadBuffer(DosFile& file) {
  file.bufferFill = 0;
  file.bufferPos = 0;
  file.atEnd = false;
}

bool Readable(const DosFile& file) {
  return file.mode == DosOpenMode::kRead || file.mode == DosOpenMode::kReadWrite ||
         file.mode == DosOpenMode::kLockFile;
}

// Refills the read buffer; false at the end of the file or on an error (kept in readError).
bool FillBuffer(DosFile& file) {
  if (file.atEnd) return false;
  file.bufferPos = 0;
  file.bufferFill = 0;
  // A file open for reading and writing reads what it wrote.
  if (const uint16_t flushed = FlushHandle(file.handle); flushed != kDosOk) {
    file.readError = flushed;
    file.atEnd = true;
    return false;
  }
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

// A lock call's result: a range someone else holds is 33.
uint16_t LockResult(int r) {
  if (r == -EAGAIN || r == -EACCES) {
    Remember(r);
    return kDosLockViolation;
  }
  return r < 0 ? DosResultOf(r, IoStep::kOther) : kDosOk;
}

// Before a write or seek on a file that was also read: the host position is ahead of the
// program's by what is still buffered.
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

std::vector<std::string_view> Components(std::string_view p) {
  std::vector<std::string_view> comps;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    if (j > i) comps.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return comps;
}

bool IsDotComponent(std::string_view comp) {
  return comp == "." || comp == "..";
}

// The host path of p's components under root. The path as written is tried first, in one stat;
// otherwise each component that does not exist as written is matched case-insensitively against
// its directory, and what is found is remembered for the rest of the run.
// info, when given, gets the mapped file's details, and *exists whether the host has it; both
// come from the stat of the path as written, so they tell nothing when *exists is false.
std::string MapComponents(const std::string& root, std::string_view p, DosFileInfo* info, bool* exists) {
  if (exists) *exists = false;
  const std::vector<std::string_view> comps = Components(p);
  std::string written = root;
  for (std::string_view comp : comps) written = Join(written, comp);
  if (!FileSystem.stat || comps.empty()) return written;
  if (HostStat(written, info)) {
    if (exists) *exists = true;
    // Every directory on the way exists as written: later paths below them need no look.
    std::string parent = root;
    for (size_t k = 0; k + 1 < comps.size(); ++k) {
      const std::string next = Join(parent, comps[k]);
      if (!IsDotComponent(comps[k])) RememberName(parent, comps[k], std::string(comps[k]), true);
      parent = next;
    }
    return written;
  }

  std::string out = root;
  bool matching = true;
  bool asWrittenSoFar = true;  // out is the path as written, so its last step's stat was the one above
  for (size_t k = 0; k < comps.size(); ++k) {
    const std::string_view comp = comps[k];
    if (IsDotComponent(comp) || !matching) {
      out = Join(out, comp);
      continue;
    }
    const auto known = ResolvedNames.names.find(ResolvedKey(out, comp));
    if (known != ResolvedNames.names.end()) {
      asWrittenSoFar = asWrittenSoFar && known->second.name == comp;
      out = Join(out, known->second.name);
      continue;
    }
    const std::string asWritten = Join(out, comp);
    const bool last = k + 1 == comps.size();
    DosFileInfo found{};
    if (!(last && asWrittenSoFar) && HostStat(asWritten, &found)) {
      RememberName(out, comp, std::string(comp), found.isDirectory);
      out = asWritten;
      continue;
    }
    std::string match;
    for (const std::string& name : ListDirectory(out)) {
      if (SameIgnoringCase(name, comp)) {
        match = name;
        break;
      }
    }
    if (match.empty()) {
      // Nothing below a missing component can exist either: the rest stays as written.
      matching = false;
      out = asWritten;
    } else {
      // A further component proves it a directory; the last one stays unproven.
      RememberName(out, comp, match, !last);
      asWrittenSoFar = false;
      out = Join(out, match);
    }
  }
  return out;
}

}  // namespace

void SetDosFileSystem(const DosFileSystem& fs) {
  FileSystem = fs;
  // Another table may be another file system: what was resolved on the old one says nothing.
  ResolvedNames.names.clear();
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

// DosHostPath, with the mapped file's details when it exists as written (see MapComponents).
static std::string MapDosPath(std::string_view dosPath, DosFileInfo* info, bool* exists) {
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

  std::string out = MapComponents(root, p, info, exists);
  if (trailingSlash && !out.empty() && out.back() != '/') out += '/';
  return out;
}

std::string DosHostPath(std::string_view dosPath) {
  return MapDosPath(dosPath, nullptr, nullptr);
}

bool DosIsOpen(const DosFile& file) {
  return file.handle > 0;
}

bool DosFileIsAt(const DosFile& file, std::string_view dosPath) {
  if (!DosIsOpen(file)) return false;
  if (!FileSystem.isAt) return true;  // a host that cannot tell has no files that move
  const std::string host = DosHostPath(dosPath);
  return !host.empty() && FileSystem.isAt(FileSystem.ctx, file.handle, host.c_str()) != 0;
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
  // A buffer still named by this handle number belonged to a file that is gone.
  ReleaseWriteBehind(h);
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
  WriteBehindRecord* b = WriteBehindOf(file.handle);
  if (!b) b = WriteBehindOf(0);  // a free buffer
  if (!b) return WriteThrough(file.handle, in, count);
  b->handle = file.handle;
  if (b->error != kDosOk || b->fill + count > kWriteBehindBytes) {
    if (const uint16_t r = FlushWriteBehind(*b); r != kDosOk) return r;
  }
  if (count >= kWriteBehindBytes) return WriteThrough(file.handle, in, count);
  std::memcpy(b->bytes + b->fill, in, count);
  b->fill += count;
  return kDosOk;
}

void DosDiskReset() {
  for (WriteBehindRecord& b : WriteBehind) {
    if (b.handle == 0 || b.fill == 0) continue;
    const uint16_t r = WriteThrough(b.handle, b.bytes, b.fill);
    b.fill = 0;
    if (r != kDosOk && b.error == kDosOk) b.error = r;
  }
}

uint16_t DosSeek(DosFile& file, uint32_t offset) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (const uint16_t r = FlushHandle(file.handle); r != kDosOk) return r;
  DropReadBuffer(file);
  if (!FileSystem.seek) return kDosAccessDenied;
  const int64_t r = FileSystem.seek(FileSystem.ctx, file.handle, offset, DosSeekFrom::kStart);
  return r < 0 ? DosResultOf(static_cast<int>(r), IoStep::kOther) : kDosOk;
}

uint16_t DosCommit(DosFile& file) {
  if (!DosIsOpen(file)) return kDosFileNotOpen;
  if (const uint16_t r = FlushHandle(file.handle); r != kDosOk) return r;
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
  // The end is where the program's writes end, buffered ones included.
  if (const uint16_t r = FlushHandle(file.handle); r != kDosOk) return r;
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
  const uint16_t flushed = FlushHandle(handle);
  ReleaseWriteBehind(handle);
  if (!FileSystem.close) return kDosAccessDenied;
  // An error reported at close is data that never reached the disk.
  const int r = FileSystem.close(FileSystem.ctx, handle);
  if (r < 0) Remember(r);
  if (flushed != kDosOk) return flushed;
  return r < 0 ? kDosDiskWriteError : kDosOk;
}

uint16_t DosRename(std::string_view fromDosPath, std::string_view toDosPath) {
  if (!FileSystem.rename) return kDosAccessDenied;
  const std::string from = DosHostPath(fromDosPath);
  const std::string to = DosHostPath(toDosPath);
  if (from.empty() || to.empty()) return kDosFileNotFound;
  const int r = FileSystem.rename(FileSystem.ctx, from.c_str(), to.c_str());
  if (r == 0) {
    ForgetResolved(from);
    return kDosOk;
  }
  Remember(r);
  if (r == -ENOENT) return HostStat(from, nullptr) ? NotFoundResult(to) : NotFoundResult(from);
  return DosResultOf(r, IoStep::kOther) == kDosPathNotFound ? kDosPathNotFound : kDosAccessDenied;
}

uint16_t DosDelete(std::string_view dosPath) {
  if (!FileSystem.unlink) return kDosAccessDenied;
  const std::string host = DosHostPath(dosPath);
  if (host.empty()) return kDosFileNotFound;
  const int r = FileSystem.unlink(FileSystem.ctx, host.c_str());
  if (r == 0) {
    ForgetResolved(host);
    return kDosOk;
  }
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
  const auto isDirectory = [](const std::string& dir) {
    DosFileInfo dirInfo{};
    return HostStat(dir.empty() ? "." : dir, &dirInfo) && dirInfo.isDirectory;
  };
  const auto accept = [&](const std::string& name, const DosFileInfo& info) {
    const bool other = !info.isDirectory && !info.isRegular;
    if (!SearchAccepts(AttributesOf(name, info), other, attr)) return false;
    FillSearchRec(rec, name, info);
    return true;
  };
  if (!HasWildcard(pattern)) {
    // One name: the mapping's own stat answers for a name that exists as written; the directory
    // is looked at only to tell a missing file from a missing directory.
    DosFileInfo info{};
    bool exists = false;
    const std::string host = MapDosPath(dosDir + pattern, &info, &exists);
    if (!exists && !HostStat(host, &info)) return isDirectory(hostDir) ? kDosNoMoreFiles : kDosPathNotFound;
    const size_t slash = host.find_last_of('/');
    return accept(slash == std::string::npos ? host : host.substr(slash + 1), info) ? kDosOk
                                                                                    : kDosNoMoreFiles;
  }
  if (!isDirectory(hostDir)) return kDosPathNotFound;
  for (const std::string& name : ListDirectory(hostDir)) {
    if (!WildcardMatch(pattern, name)) continue;
    DosFileInfo info{};
    if (HostStat(Join(hostDir, name), &info) && accept(name, info)) return kDosOk;
  }
  return kDosNoMoreFiles;
}
