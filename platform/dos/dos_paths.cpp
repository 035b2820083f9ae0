// DOS path mapping: drive letters to host folders, "\" to "/", and each component that does not
// exist as written matched case-insensitively, with what was found kept for the run; rename and
// delete, which change what names resolve to; the host's table, whose change forgets it all.
#include "platform/dos/dos_paths.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/file_system.h"

DosFileSystem HostFileSystem = {};

namespace {

// The host directory each drive letter stands for, index letter - 'A'; empty: not mapped.
std::string DriveDirs[26];

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (DosUpperCase(a[i]) != DosUpperCase(b[i])) return false;
  }
  return true;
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
  for (char c : component) key += DosUpperCase(c);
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
    return JoinHostPath(parent, entry.second.name) == hostPath;
  });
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

// Whether the folder hostPath names a file in is there.
bool FolderIsThere(const std::string& hostPath) {
  const std::string parent = ParentOf(hostPath);
  if (parent.empty() || KnownDirectory(parent)) return true;
  DosFileInfo info{};
  return StatHostPath(parent, &info) && info.isDirectory;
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
  for (std::string_view comp : comps) written = JoinHostPath(written, comp);
  if (!HostFileSystem.stat || comps.empty()) return written;
  if (StatHostPath(written, info)) {
    if (exists) *exists = true;
    // Every directory on the way exists as written: later paths below them need no look.
    std::string parent = root;
    for (size_t k = 0; k + 1 < comps.size(); ++k) {
      const std::string next = JoinHostPath(parent, comps[k]);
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
      out = JoinHostPath(out, comp);
      continue;
    }
    const auto known = ResolvedNames.names.find(ResolvedKey(out, comp));
    if (known != ResolvedNames.names.end()) {
      asWrittenSoFar = asWrittenSoFar && known->second.name == comp;
      out = JoinHostPath(out, known->second.name);
      continue;
    }
    const std::string asWritten = JoinHostPath(out, comp);
    const bool last = k + 1 == comps.size();
    DosFileInfo found{};
    if (!(last && asWrittenSoFar) && StatHostPath(asWritten, &found)) {
      RememberName(out, comp, std::string(comp), found.isDirectory);
      out = asWritten;
      continue;
    }
    std::string match;
    for (const std::string& name : ListHostDirectory(out)) {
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
      out = JoinHostPath(out, match);
    }
  }
  return out;
}

}  // namespace

char DosUpperCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool HasDriveLetter(std::string_view dosPath) {
  return dosPath.size() >= 2 && dosPath[1] == ':' && IsLetter(dosPath[0]);
}

bool StatHostPath(const std::string& path, DosFileInfo* info) {
  if (!HostFileSystem.stat) return false;
  DosFileInfo scratch{};
  return HostFileSystem.stat(HostFileSystem.ctx, path.c_str(), info ? info : &scratch) == 0;
}

std::string JoinHostPath(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

std::vector<std::string> ListHostDirectory(const std::string& dir) {
  std::vector<std::string> names;
  if (!HostFileSystem.listDir) return names;
  HostFileSystem.listDir(
      HostFileSystem.ctx, dir.empty() ? "." : dir.c_str(),
      [](void* user, const char* name) { static_cast<std::vector<std::string>*>(user)->emplace_back(name); },
      &names);
  // Directory order is the file system's whim; sorted, the same tree always maps the same way.
  std::sort(names.begin(), names.end());
  return names;
}

uint16_t NotFoundResult(const std::string& hostPath, DosFailureRecord& failure) {
  failure.error = FolderIsThere(hostPath) ? kDosFileNotFound : kDosPathNotFound;
  return failure.error;
}

void SetDosFileSystem(const DosFileSystem& fs) {
  HostFileSystem = fs;
  // Another table may be another file system: what was resolved on the old one says nothing.
  ResolvedNames.names.clear();
}
const DosFileSystem& CurrentDosFileSystem() {
  return HostFileSystem;
}

void SetDosDrive(char letter, std::string_view hostDir) {
  if (!IsLetter(letter)) return;
  DriveDirs[DosUpperCase(letter) - 'A'] = std::string(hostDir);
}

std::string MapDosPath(std::string_view dosPath, DosFileInfo* info, bool* exists) {
  std::string p(dosPath);
  std::replace(p.begin(), p.end(), '\\', '/');

  // root: the host prefix the components hang from; it is taken as it stands, never case-matched.
  std::string root;
  if (HasDriveLetter(p)) {
    const std::string& dir = DriveDirs[DosUpperCase(p[0]) - 'A'];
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

uint16_t DosRename(std::string_view fromDosPath, std::string_view toDosPath, DosFailureRecord* failure) {
  if (!HostFileSystem.rename) return kDosAccessDenied;
  const std::string from = DosHostPath(fromDosPath);
  const std::string to = DosHostPath(toDosPath);
  if (from.empty() || to.empty()) return kDosFileNotFound;
  DosFailureRecord scratch;
  DosFailureRecord& why = failure ? *failure : scratch;
  const int r = HostFileSystem.rename(HostFileSystem.ctx, from.c_str(), to.c_str(), &why);
  if (r == 0) {
    ForgetResolved(from);
    return kDosOk;
  }
  if (FailedResult(r) != kDosFileNotFound) return FailedResult(r);
  // Either name may be the one that is not there.
  return NotFoundResult(StatHostPath(from, nullptr) ? to : from, why);
}

uint16_t DosDelete(std::string_view dosPath, DosFailureRecord* failure) {
  if (!HostFileSystem.unlink) return kDosAccessDenied;
  const std::string host = DosHostPath(dosPath);
  if (host.empty()) return kDosFileNotFound;
  DosFailureRecord scratch;
  DosFailureRecord& why = failure ? *failure : scratch;
  const int r = HostFileSystem.unlink(HostFileSystem.ctx, host.c_str(), &why);
  if (r == 0) {
    ForgetResolved(host);
    return kDosOk;
  }
  return FailedResult(r) == kDosFileNotFound ? NotFoundResult(host, why) : FailedResult(r);
}
