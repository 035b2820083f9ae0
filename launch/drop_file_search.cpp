// The drop file's place and bytes: a folder is searched by name, the file is read whole (a drop file
// is a few hundred bytes, so anything past 64 KiB is not one) and handed to the readers.
#include "launch/drop_file_search.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <vector>

#include "host/regular_file.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMostBytes = 64 * 1024;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Rank of a drop file's name in a folder; lower is taken first.
int Rank(const std::string& name, int node) {
  const std::string upper = Upper(name);
  switch (DropKindOfName(name)) {
    case DropKind::kDoor32:
      return 0;
    case DropKind::kDoorSys:
      return 1;
    case DropKind::kDorinfo:
      if (node != 0 && upper == "DORINFO" + std::to_string(node) + ".DEF") return 2;
      return upper == "DORINFO1.DEF" ? 3 : 4;
    case DropKind::kNone:
      break;
  }
  return -1;
}

bool FindInFolder(const std::string& dir, int node, std::string* path, std::string* error) {
  std::error_code ec;
  std::vector<std::pair<int, std::string>> found;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const int rank = Rank(name, node);
    if (rank >= 0 && it->is_regular_file(ec)) found.emplace_back(rank, name);
  }
  if (ec) {
    *error = dir + ": " + ec.message();
    return false;
  }
  if (found.empty()) {
    *error = dir + ": holds no DOOR32.SYS, DOOR.SYS or DORINFOn.DEF";
    return false;
  }
  std::sort(found.begin(), found.end());
  *path = (fs::path(dir) / found.front().second).string();
  return true;
}

}  // namespace

bool LoadDropFile(const std::string& pathOrDir, int node, DropInfo* info, std::string* path,
                  std::string* error, DropFileText* text) {
  std::error_code ec;
  *path = pathOrDir;
  fs::file_status status = fs::status(pathOrDir, ec);
  if (ec || !fs::exists(status)) {
    // The BBS's own letter case of the name need not be the one the sysop typed.
    const fs::path asked(pathOrDir);
    const fs::path dir = asked.has_parent_path() ? asked.parent_path() : fs::path(".");
    const std::string wanted = Upper(asked.filename().string());
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (Upper(it->path().filename().string()) == wanted) *path = (dir / it->path().filename()).string();
    status = fs::status(*path, ec);
    if (ec || !fs::exists(status)) {
      *error = pathOrDir + ": no such drop file or folder";
      return false;
    }
  }
  if (fs::is_directory(status) && !FindInFolder(*path, node, path, error)) return false;
  const DropKind kind = DropKindOfName(fs::path(*path).filename().string());
  if (kind == DropKind::kNone) {
    *error = *path + ": not a drop file name (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)";
    return false;
  }
  // A FIFO handed over as the drop file would hold the open for ever: only an ordinary file is read.
  std::string bytes;
  if (!ReadRegularFile(*path, kMostBytes, &bytes, error)) return false;
  if (text) *text = {true, bytes};
  return ParseDropFile(kind, *path, bytes, info, error);
}
