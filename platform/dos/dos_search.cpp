// DOS directory search (INT 21h 4Eh): the first entry matching a name or a wildcard pattern, with
// its size, attribute bits and last change packed as DOS stores dates and times.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/clock/calendar.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/file_system.h"

namespace {

// DOS wildcard match, letter case ignored: "?" one character, "*" any run; "*.*" is everything.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") pattern = "*";
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || DosUpperCase(pattern[p]) == DosUpperCase(name[n]))) {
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

uint16_t DosFindFirst(std::string_view dosPath, uint8_t attr, DosSearchRec& rec) {
  rec = DosSearchRec{};
  if (!HostFileSystem.stat) return kDosAccessDenied;
  std::string p(dosPath);
  std::replace(p.begin(), p.end(), '\\', '/');
  // Split into the directory (with its drive) and the name or pattern searched in it.
  size_t cut = p.find_last_of('/');
  if (cut == std::string::npos && HasDriveLetter(p)) cut = 1;
  const std::string dosDir = cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
  const std::string pattern = cut == std::string::npos ? p : p.substr(cut + 1);
  if (pattern.empty()) return kDosNoMoreFiles;

  std::string hostDir = dosDir.empty() ? std::string() : DosHostPath(dosDir);
  const auto isDirectory = [](const std::string& dir) {
    DosFileInfo dirInfo{};
    return StatHostPath(dir.empty() ? "." : dir, &dirInfo) && dirInfo.isDirectory;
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
    if (!exists && !StatHostPath(host, &info))
      return isDirectory(hostDir) ? kDosNoMoreFiles : kDosPathNotFound;
    const size_t slash = host.find_last_of('/');
    return accept(slash == std::string::npos ? host : host.substr(slash + 1), info) ? kDosOk
                                                                                    : kDosNoMoreFiles;
  }
  if (!isDirectory(hostDir)) return kDosPathNotFound;
  for (const std::string& name : ListHostDirectory(hostDir)) {
    if (!WildcardMatch(pattern, name)) continue;
    DosFileInfo info{};
    if (StatHostPath(JoinHostPath(hostDir, name), &info) && accept(name, info)) return kDosOk;
  }
  return kDosNoMoreFiles;
}
