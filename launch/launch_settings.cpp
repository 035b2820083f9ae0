// The launcher's settings by name, from options and from a settings file alike: each name's value is
// checked here, so a wrong one is reported with its name before anything is started.
#include "launch/launch_settings.h"

#include <charconv>
#include <string_view>

namespace {

// Strips blanks, tabs and carriage returns from both ends, so a settings file with CRLF line ends
// reads the same. Blanks inside stay, and text of blanks alone gives an empty string.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// Takes s only when all of it is one decimal number within lo..hi; *value is left untouched
// otherwise.
bool Integer(std::string_view s, int lo, int hi, int* value) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check refuses trailing text: "12x" parses as 12 but stops at the x. A number too big
  // for int is caught by ec.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
  *value = v;
  return true;
}

bool Bad(const std::string& name, const std::string& value, const std::string& want, std::string* error) {
  *error = name + " '" + value + "': " + want;
  return false;
}

}  // namespace

// A value is checked before it is stored, so a refused one leaves *s as it was. A later call for
// the same name replaces the earlier value, which lets options override the file.
bool ApplySetting(const std::string& name, const std::string& value, LaunchSettings* s, std::string* error) {
  if (name == "board-name") {
    s->boardName = value;
  } else if (name == "sysop-name") {
    s->sysopName = value;
  } else if (name == "time-limit") {
    if (!Integer(value, 1, 1440, &s->timeLimitMinutes)) return Bad(name, value, "minutes, 1 to 1440", error);
  } else if (name == "charset") {
    if (value != "cp437" && value != "utf8" && value != "auto")
      return Bad(name, value, "cp437, utf8 or auto", error);
    s->charset = value;
  } else if (name == "tree-dir") {
    s->treeDir = value;
  } else if (name == "door") {
    s->doorPath = value;
  } else if (name == "line") {
    s->line = value;
  } else if (name == "node") {
    if (!Integer(value, 1, 225, &s->node)) return Bad(name, value, "a node number, 1 to 225", error);
  } else if (name == "nodes") {
    // "FIRST-LAST" or a single node.
    const size_t dash = value.find('-');
    int first = 0, last = 0;
    // "5" gives 5 to 5 and "1-16" gives 1 to 16. "-5" fails on its empty first part, "1-2-3"
    // because "2-3" is no number, and "16-1" on the order.
    const bool ok = dash == std::string::npos
                        ? Integer(value, 1, 225, &first) && (last = first, true)
                        : Integer(std::string_view(value).substr(0, dash), 1, 225, &first) &&
                              Integer(std::string_view(value).substr(dash + 1), 1, 225, &last) &&
                              first <= last;
    if (!ok) return Bad(name, value, "a node range such as 1-16, within 1 to 225", error);
    s->firstNode = first;
    s->lastNode = last;
  } else if (name == "wall-dir") {
    s->wallDir = value;
  } else if (name == "lock-dir") {
    s->lockDir = value;
  } else if (name == "user") {
    if (value.empty()) return Bad(name, value, "a user name", error);
    s->userName = value;
  } else {
    *error = "unknown setting '" + name + "'";
    return false;
  }
  return true;
}

// Settings from lines before the wrong one stay applied, so on false the caller must not go on
// with *settings.
bool ApplySettingsText(const std::string& fileName, const std::string& text, LaunchSettings* settings,
                       std::string* error) {
  size_t start = 0;
  for (int n = 1; start < text.size(); ++n) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(std::string_view(text).substr(start, end - start));
    // Moved on before the skip below, or a blank line would repeat for ever.
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' splits, so a value may hold more of them.
    const size_t eq = line.find('=');
    // Stands when the line has no '='; otherwise ApplySetting overwrites it on failure.
    std::string problem = "expected 'name = value'";
    if (eq != std::string::npos &&
        ApplySetting(Trim(std::string_view(line).substr(0, eq)), Trim(std::string_view(line).substr(eq + 1)),
                     settings, &problem))
      continue;
    *error = fileName + " line " + std::to_string(n) + ": " + problem;
    return false;
  }
  return true;
}

std::string DefaultSettingsPath(const std::string& programPath) {
  const size_t slash = programPath.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : programPath.substr(0, slash);
  const size_t up = folder.find_last_of('/');
  std::string prefix = up == std::string::npos ? "." : folder.substr(0, up);
  // "/usr/bin/x" gives "/etc/graffo/launch.conf", while "/opt/g/bin/x" keeps its prefix:
  // "/opt/g/etc/graffo/launch.conf".
  if (prefix == "/usr") prefix.clear();
  return prefix + "/etc/graffo/launch.conf";
}
