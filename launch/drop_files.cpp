// Readers of DOOR32.SYS, DOOR.SYS and DORINFOn.DEF. Each file is a list of lines, one value a line,
// CR LF or LF ended; a value is trimmed of blanks at both ends, and a name loses its control bytes.
// Numbers are decimal with an optional sign; anything else where a number belongs, or a file that
// ends before a needed line, is an error that names the file and the line.
#include "launch/drop_files.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// A value as a message quotes it: a control byte is written as \xNN, so a message stays one line
// and never acts on the sysop's terminal.
std::string Quoted(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string q = "'";
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (IsControl(c)) {
      q += "\\x";
      q += kHex[b >> 4];
      q += kHex[b & 15];
    } else {
      q += c;
    }
  }
  return q + "'";
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The file's lines, numbered from 1, and the messages that name them.
class Lines {
 public:
  Lines(const std::string& fileName, const std::string& text, std::string* error)
      : fileName_(fileName), error_(error) {
    // A drop file written by hand in a Windows editor may start with a UTF-8 byte order mark, which
    // a message could not show: the first value would read as a good number that is refused.
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    size_t start = std::string_view(text).substr(0, 3) == kByteOrderMark ? kByteOrderMark.size() : 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.push_back(Trim(line));
      start = end + 1;
    }
    while (!lines_.empty() && lines_.back().empty()) lines_.pop_back();
  }

  bool Empty() const { return lines_.empty(); }
  int Count() const { return static_cast<int>(lines_.size()); }

  bool Fail(const std::string& message) {
    *error_ = fileName_ + ": " + message;
    return false;
  }
  bool FailAt(int n, const std::string& message) {
    *error_ = fileName_ + " line " + std::to_string(n) + ": " + message;
    return false;
  }

  // Every line up to n must be there.
  bool Need(int n) {
    if (Count() >= n) return true;
    return FailAt(Count() + 1, "missing; the file ends after line " + std::to_string(Count()) +
                                   " and needs at least " + std::to_string(n));
  }

  const std::string& Text(int n) const {
    static const std::string kNone;
    return n <= Count() ? lines_[static_cast<size_t>(n - 1)] : kNone;
  }
  bool Has(int n) const { return n <= Count(); }

  // A name as the door shows and stores it. The wall keeps one tag a line and ends at Ctrl-Z, so
  // the control bytes of a drop file are left out.
  std::string Name(int n) const {
    std::string name;
    for (const char c : Text(n))
      if (!IsControl(c)) name += c;
    return Trim(name);
  }

  bool Number(int n, const char* what, long long* value) {
    const std::string& s = Text(n);
    std::string_view digits(s);
    // One sign at most: from_chars takes a '-' but not a '+', so a '+' goes only before a digit.
    if (digits.size() > 1 && digits[0] == '+' && digits[1] >= '0' && digits[1] <= '9')
      digits.remove_prefix(1);
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    const auto [end, ec] = std::from_chars(first, last, *value);
    if (digits.empty() || ec != std::errc() || end != last)
      return FailAt(n, std::string(what) + " " + Quoted(s) + " is not a number");
    return true;
  }

  // A number at the start of the line, as in "38400 BAUD,N,8,1".
  bool LeadingNumber(int n, const char* what, long long* value) {
    const std::string& s = Text(n);
    size_t len = 0;
    while (len < s.size() && s[len] >= '0' && s[len] <= '9') ++len;
    if (len == 0 || std::from_chars(s.data(), s.data() + len, *value).ec != std::errc())
      return FailAt(n, std::string(what) + " " + Quoted(s) + " does not start with a number");
    return true;
  }

  // "COMn" with an optional colon: n, 0 for a local caller.
  bool Port(int n, int* port) {
    const std::string s = Upper(Text(n));
    std::string_view rest(s);
    bool ok = rest.substr(0, 3) == "COM";
    if (ok) rest.remove_prefix(3);
    if (!rest.empty() && rest.back() == ':') rest.remove_suffix(1);
    ok = ok && AllDigits(rest) && rest.size() <= 3;
    if (!ok) return FailAt(n, "port " + Quoted(Text(n)) + " is not COM0 (local) or COMn");
    std::from_chars(rest.data(), rest.data() + rest.size(), *port);
    return true;
  }

 private:
  std::string fileName_;
  std::string* error_;
  std::vector<std::string> lines_;
};

// A drop file's number held to the range of the field it fills; every such range fits an int.
int ClampToInt(long long v, long long lo, long long hi) {
  return static_cast<int>(v < lo ? lo : v > hi ? hi : v);
}

int Seconds(long long seconds) {
  return ClampToInt(seconds, 0, INT_MAX);
}

// Cut before multiplying: a drop file may hold any number, and the record has 32 bits of seconds.
int MinutesInSeconds(long long minutes) {
  return ClampToInt(minutes, 0, INT_MAX / 60) * 60;
}

std::string JoinNames(const std::string& first, const std::string& last) {
  return Trim(first + " " + last);
}

bool ParseDoor32(Lines& in, DropInfo* info) {
  long long commType, handle, baud, record, security, minutes, emulation, node;
  if (!in.Need(11) || !in.Number(1, "comm type", &commType)) return false;
  if (commType < 0 || commType > 2)
    return in.FailAt(1, "comm type " + Quoted(in.Text(1)) + " is not 0 (local), 1 (serial) or 2 (telnet)");
  if (!in.Number(2, "comm handle", &handle) || !in.Number(3, "baud rate", &baud) ||
      !in.Number(5, "user record", &record) || !in.Number(8, "security level", &security) ||
      !in.Number(9, "minutes left", &minutes) || !in.Number(10, "emulation", &emulation) ||
      !in.Number(11, "node", &node))
    return false;
  info->commType = static_cast<CommType>(commType);
  info->commHandle = ClampToInt(handle, -1, INT_MAX);
  info->baud = ClampToInt(baud, 0, INT_MAX);
  info->realName = in.Name(6);
  info->userName = in.Name(7).empty() ? in.Name(6) : in.Name(7);
  info->securityLevel = ClampToInt(security, 0, 255);
  info->timeLeftSeconds = MinutesInSeconds(minutes);
  info->ansi = emulation != 0;  // Avatar, RIP and "max" terminals all take ANSI as well
  info->node = ClampToInt(node, -1, INT_MAX);
  info->nodeLine = 11;
  return true;
}

bool ParseDoorSys(Lines& in, DropInfo* info) {
  long long baud, node, security, seconds, minutes, pageLength = 24;
  int port = 0;
  if (!in.Need(19) || !in.Port(1, &port) || !in.Number(2, "baud rate", &baud) ||
      !in.Number(4, "node", &node) || !in.Number(15, "security level", &security) ||
      !in.Number(18, "seconds left", &seconds) || !in.Number(19, "minutes left", &minutes))
    return false;
  if (in.Has(21) && !in.Number(21, "page length", &pageLength)) return false;
  info->commType = port == 0 ? CommType::kLocal : CommType::kSerial;
  info->comPort = port;
  info->baud = ClampToInt(baud, 0, INT_MAX);
  info->node = ClampToInt(node, -1, INT_MAX);
  info->nodeLine = 4;
  info->realName = in.Name(10);
  info->securityLevel = ClampToInt(security, 0, 255);
  // The seconds are the finer figure; a form that leaves them 0 still has the minutes.
  info->timeLeftSeconds = seconds > 0 ? Seconds(seconds) : MinutesInSeconds(minutes);
  const std::string graphics = Upper(in.Text(20));
  info->ansi = graphics != "NG" && graphics != "7E";
  info->pageLength = ClampToInt(pageLength, 0, 255);
  info->sysopName = in.Name(35);
  info->userName = in.Name(36).empty() ? in.Name(10) : in.Name(36);
  return true;
}

bool ParseDorinfo(Lines& in, const std::string& fileName, DropInfo* info) {
  long long baud = 0, graphics, security, minutes;
  int port = 0;
  if (!in.Need(12) || !in.Port(4, &port)) return false;
  if (port != 0 && !in.LeadingNumber(5, "baud rate", &baud)) return false;
  if (!in.Number(10, "graphics", &graphics) || !in.Number(11, "security level", &security) ||
      !in.Number(12, "minutes left", &minutes))
    return false;
  info->boardName = in.Name(1);
  info->sysopName = JoinNames(in.Name(2), in.Name(3));
  info->commType = port == 0 ? CommType::kLocal : CommType::kSerial;
  info->comPort = port;
  info->baud = ClampToInt(baud, 0, INT_MAX);
  info->realName = JoinNames(in.Name(7), in.Name(8));
  info->userName = info->realName;
  // One family of BBS software writes 1 for an ANSI caller, another 2; only 0 is plain text.
  info->ansi = graphics != 0;
  info->securityLevel = ClampToInt(security, 0, 255);
  info->timeLeftSeconds = MinutesInSeconds(minutes);
  const std::string name = Upper(BaseName(fileName));
  info->node = std::atoi(name.substr(7, name.size() - 11).c_str());
  info->nodeLine = 0;
  return true;
}

struct FieldName {
  int line;
  const char* name;
};

// The lines each reader above takes, by number, as its messages name them.
constexpr FieldName kDoor32Fields[] = {
    {1, "comm type"}, {2, "comm handle"},    {3, "baud rate"},    {5, "user record"}, {6, "real name"},
    {7, "handle"},    {8, "security level"}, {9, "minutes left"}, {10, "emulation"},  {11, "node"},
};
constexpr FieldName kDoorSysFields[] = {
    {1, "port"},          {2, "baud rate"},     {4, "node"},      {10, "real name"},   {15, "security level"},
    {18, "seconds left"}, {19, "minutes left"}, {20, "graphics"}, {21, "page length"}, {35, "sysop name"},
    {36, "alias"},
};
constexpr FieldName kDorinfoFields[] = {
    {1, "board name"},      {2, "sysop first name"}, {3, "sysop last name"}, {4, "port"},
    {5, "baud rate"},       {7, "first name"},       {8, "last name"},       {10, "graphics"},
    {11, "security level"}, {12, "minutes left"},
};

}  // namespace

std::string QuotedDropText(const std::string& text) {
  return Quoted(text);
}

std::vector<DropFieldRecord> DropFileFields(DropKind kind, const std::string& text) {
  std::string ignored;
  const Lines in("", text, &ignored);
  const FieldName* first = nullptr;
  const FieldName* last = nullptr;
  switch (kind) {
    case DropKind::kDoor32:
      first = std::begin(kDoor32Fields), last = std::end(kDoor32Fields);
      break;
    case DropKind::kDoorSys:
      first = std::begin(kDoorSysFields), last = std::end(kDoorSysFields);
      break;
    case DropKind::kDorinfo:
      first = std::begin(kDorinfoFields), last = std::end(kDorinfoFields);
      break;
    case DropKind::kNone:
      break;
  }
  std::vector<DropFieldRecord> fields;
  for (const FieldName* f = first; f != last; ++f) fields.push_back({f->line, f->name, in.Text(f->line)});
  return fields;
}

DropKind DropKindOfName(const std::string& baseName) {
  const std::string name = Upper(baseName);
  if (name == "DOOR32.SYS") return DropKind::kDoor32;
  if (name == "DOOR.SYS") return DropKind::kDoorSys;
  if (name.size() > 11 && name.size() <= 14 && name.compare(0, 7, "DORINFO") == 0 &&
      name.compare(name.size() - 4, 4, ".DEF") == 0 &&
      AllDigits(std::string_view(name).substr(7, name.size() - 11)))
    return DropKind::kDorinfo;
  return DropKind::kNone;
}

bool ParseDropFile(DropKind kind, const std::string& fileName, const std::string& text, DropInfo* info,
                   std::string* error) {
  Lines in(fileName, text, error);
  if (in.Empty()) return in.Fail("the file is empty");
  DropInfo parsed;
  parsed.kind = kind;
  bool ok = false;
  switch (kind) {
    case DropKind::kDoor32:
      ok = ParseDoor32(in, &parsed);
      break;
    case DropKind::kDoorSys:
      ok = ParseDoorSys(in, &parsed);
      break;
    case DropKind::kDorinfo:
      ok = ParseDorinfo(in, fileName, &parsed);
      break;
    case DropKind::kNone:
      return in.Fail("not a drop file name (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)");
  }
  if (ok) *info = parsed;
  return ok;
}
