// graffo-wall's commands. Reading goes through the door's ReadWall, so the tool sees the wall as the
// door does; every change goes through the door's UpdateWall under the wall's lock. Text leaves as
// UTF-8 (the wall holds code page 437); colour codes become ANSI colour through the kit's own
// translation of caller text, or are stripped.
#include "tools/wall/wall_tool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "door/wall_files.h"
#include "door/wall_screens.h"
#include "host/cp437_utf8.h"
#include "host/line/charset.h"
#include "host/regular_file.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/output/translate.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/control_chars.h"

namespace {

// Code page 437 to UTF-8; ANSI colour sequences pass unchanged.
std::string Utf8(const std::string& cp437) {
  std::string out;
  for (size_t i = 0; i < cp437.size(); ++i) {
    if (cp437[i] == kEsc) {
      const size_t end = cp437.find('m', i);
      if (end != std::string::npos) {
        out.append(cp437, i, end - i + 1);
        i = end;
        continue;
      }
    }
    AppendUtf8(out, Cp437Glyph(static_cast<uint8_t>(cp437[i])));
  }
  return out;
}

std::string RightTrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The stored bytes: printable ASCII as it is, everything else (and the backslash) as \xHH.
std::string RawBytes(const Str& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 1; i <= s.Length(); ++i) {
    const uint8_t c = s.ByteAt(i);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A wall line as a caller would see it: colour codes coloured (or stripped), nothing else acting.
std::string Shown(const Str& line, bool colour) {
  SessionRecord.graphicsMode = colour ? "ANS" : "";
  const TranslatedText t = TranslateText(line, false, TranslateMode::kCallerText);
  std::string s;
  for (const Str& piece : t.piece) s += piece.ToStd();
  s = RightTrimmed(Utf8(s));
  if (colour && !s.empty()) s += "\x1b[0m";
  return s;
}

// A wall line in the form the door writes: two blanks, the tag's colour code and 58 characters,
// a blank, the alias's colour code and 16 characters.
struct DoorLine {
  bool valid = false;
  Str tagColour, tag, aliasColour, alias;
};

DoorLine SplitDoorLine(const Str& line) {
  DoorLine d;
  if (line.Length() != 2 + 4 + kTagMax + 1 + 4 + kAliasMax) return d;
  if (line.Copy(1, 2) != "  " || line.At(7 + kTagMax) != ' ') return d;
  d.tagColour = line.Copy(3, 4);
  d.tag = line.Copy(7, kTagMax);
  d.aliasColour = line.Copy(8 + kTagMax, 4);
  d.alias = line.Copy(12 + kTagMax, kAliasMax);
  d.valid = d.tagColour.Copy(1, 2) == "@X" && d.aliasColour.Copy(1, 2) == "@X";
  return d;
}

// One line of graffo.log: when, node, the BBS user, the alias and the tag as typed.
struct LogEntry {
  std::string when, node, user, alias, tag;
};

// A line of graffo.log in the code page the wall is kept in. The door writes UTF-8 ended by LF;
// lines ended by CR LF were written before that, in code page 437 already.
std::string LogLineCp437(const std::string& line) {
  if (!line.empty() && line.back() == '\r') return line.substr(0, line.size() - 1);
  Utf8ToCp437State state;
  std::string cp437;
  ConvertUtf8ToCp437(state, reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()),
                     &cp437);
  return cp437;
}

// The five tab-separated fields of a log line; the last takes the rest of the line.
void SplitLogLine(std::string_view line, std::string_view (&field)[5]) {
  for (int i = 0; i < 5; ++i) {
    const size_t tab = i < 4 ? line.find('\t') : std::string_view::npos;
    field[i] = line.substr(0, tab);
    line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
  }
}

// The colour codes a wall line is compared under: the door's stored form puts the colours in fixed
// places, so a log line names a slot exactly when it does so under any colours.
constexpr const char* kAnyColour = "@X00";

// Who wrote each slot: each slot, newest first, takes the newest log line not yet taken whose tag
// and alias the door would have stored as that slot's fields. The log is read once; since at most
// fifteen slots take lines, the fifteen newest lines that fit a slot are all it can end with, and
// only those are kept, however long the log.
struct LogMatches {
  bool known[kWallLines + 1] = {};
  LogEntry writer[kWallLines + 1];
};

// The log is read this much at a time. A door's log line is at most 255 code page characters, each
// at most three bytes in UTF-8, so a longer one is none of the door's.
constexpr size_t kLogChunk = 64 * 1024;
constexpr size_t kMostLogLine = 1024;

// A missing log names no one; one that cannot be read, or is no ordinary file (a FIFO would hold
// the open for ever), is reported in err.
bool MatchLog(const WallRecord& wall, LogMatches& matches, std::string& err) {
  struct Candidate {
    size_t index;  // the log line's number
    LogEntry entry;
  };
  Str fields[kWallLines + 1];   // each slot's line under kAnyColour; empty for a line not in the door's form
  Str aliases[kWallLines + 1];  // each such slot's alias field
  std::vector<Candidate> newest[kWallLines + 1];
  for (int n = 1; n <= kWallLines; ++n) {
    const DoorLine d = SplitDoorLine(wall.line[n]);
    if (!d.valid) continue;
    fields[n] = Str("  ") + kAnyColour + d.tag + " " + kAnyColour + d.alias;
    aliases[n] = d.alias;
  }
  std::string error;
  bool missing = false;
  const int fd = OpenRegularFile(kWallLogName, &error, &missing);
  if (fd < 0) {
    if (missing) return true;
    err += "graffo-wall: " + error + "\n";
    return false;
  }
  auto consider = [&](const std::string& text, size_t index) {
    const std::string line = LogLineCp437(text);
    std::string_view field[5];
    SplitLogLine(line, field);
    // The stored alias is a fixed field of its own: most lines fail on it, before the whole line
    // is put together.
    const Str alias = PadRight(Str(field[3]), kAliasMax);
    bool aliasFits = false;
    for (int n = 1; n <= kWallLines; ++n)
      aliasFits = aliasFits || (!fields[n].Empty() && aliases[n] == alias);
    if (!aliasFits) return;
    const Str stored = TagWallLine(kAnyColour, Str(field[4]), kAnyColour, Str(field[3]));
    for (int n = 1; n <= kWallLines; ++n) {
      if (fields[n].Empty() || fields[n] != stored) continue;
      std::vector<Candidate>& kept = newest[n];
      if (kept.size() == kWallLines) kept.erase(kept.begin());
      kept.push_back({index,
                      {std::string(field[0]), std::string(field[1]), std::string(field[2]),
                       std::string(field[3]), std::string(field[4])}});
    }
  };
  // Read in chunks and split at LF, so memory stays bounded however long the log and whatever is in
  // its place: a line longer than kMostLogLine is none the door wrote and names no slot.
  std::vector<char> chunk(kLogChunk);
  std::string text;
  bool tooLong = false;
  size_t index = 0;
  for (;;) {
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      err += "graffo-wall: " + std::string(kWallLogName) + ": " + std::strerror(errno) + "\n";
      close(fd);
      return false;
    }
    if (got == 0) break;
    const char* p = chunk.data();
    const char* end = p + got;
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* stop = lf ? lf : end;
      const size_t part = static_cast<size_t>(stop - p);
      if (!tooLong && text.size() + part > kMostLogLine) {
        tooLong = true;
        text.clear();
      }
      if (!tooLong) text.append(p, part);
      if (!lf) break;
      if (!tooLong) consider(text, index);
      ++index;
      text.clear();
      tooLong = false;
      p = lf + 1;
    }
  }
  close(fd);
  if (!tooLong && !text.empty()) consider(text, index);  // a last line without its LF
  std::vector<size_t> taken;
  for (int n = kWallLines; n >= 1; --n) {
    for (auto c = newest[n].rbegin(); c != newest[n].rend(); ++c) {
      if (std::find(taken.begin(), taken.end(), c->index) != taken.end()) continue;
      taken.push_back(c->index);
      matches.known[n] = true;
      matches.writer[n] = c->entry;
      break;
    }
  }
  return true;
}

std::string Number(int n) {
  return std::to_string(n);
}

std::string SlotLabel(int n) {
  return (n < 10 ? " " : "") + Number(n);
}

// Reads the wall for the commands that only look; false (with the report in err) when it cannot.
bool ReadForLooking(WallRecord& wall, WallReadReport& found, uint16_t& result, std::string& err) {
  result = ReadWall(wall, found);
  if (result == kDosOk || result == kDosInvalidNumber) return true;
  err += "graffo-wall: " + WallReadFailure(result, found).ToStd() + "\n";
  return false;
}

// The wall as the commands that only look see it, with each slot's line of graffo.log.
struct Sighting {
  WallRecord wall;
  WallReadReport found;
  uint16_t result = kDosOk;  // 0, or 106 for a count that is not a number
  LogMatches log;            // each slot's line of graffo.log, where one names the slot's tag
};

bool LookAtWall(Sighting& s, std::string& err) {
  if (!ReadForLooking(s.wall, s.found, s.result, err)) return false;
  return MatchLog(s.wall, s.log, err);
}

bool IsNumber(const Str& s) {
  if (s.Empty()) return false;
  for (int i = 1; i <= s.Length(); ++i) {
    if (s.At(i) < '0' || s.At(i) > '9') return false;
  }
  return true;
}

int StoredTags(const WallRecord& wall) {
  int n = 0;
  for (int i = 1; i <= kWallLines; ++i) n += wall.line[i].Empty() ? 0 : 1;
  return n;
}

// The count line a sed that deleted one wall line leaves as slot 15: the door then reads no count.
bool CountShiftedIntoTheWall(const WallRecord& wall, const WallReadReport& found) {
  return found.countMissing && !found.missing && IsNumber(wall.line[kWallLines]);
}

// Slot slot leaves the wall: the older tags close the gap from above; an empty slot enters at the top.
void CloseGapAt(WallRecord& wall, int slot) {
  for (int n = slot; n > 1; --n) wall.line[n] = wall.line[n - 1];
  wall.line[1] = Str();
}

// Removing slots, under the lock: each removed line is kept in graffo.removed first.
struct Removal {
  int first, last;                // slots to remove (one slot, or 1..15 to clear)
  std::vector<std::string> gone;  // "slot: text" of each removed line
};

uint16_t RemoveSlots(WallRecord& wall, const WallReadReport&, void* user, Str& failure) {
  Removal& r = *static_cast<Removal*>(user);
  const Str stamp = WallTimeStamp();
  for (int n = r.first; n <= r.last; ++n) {
    if (wall.line[n].Empty()) continue;
    DosFailureRecord why;
    const uint16_t kept =
        AppendWallText(kRemovedFileName, stamp + "\t" + LongToText(n, 0) + "\t" + wall.line[n], &why);
    if (kept != kDosOk) {
      failure = Str(kRemovedFileName) + ": cannot keep the removed tag: " + why.reason;
      return kept;
    }
    r.gone.push_back(SlotLabel(n) + "  " + Shown(wall.line[n], false));
  }
  if (r.gone.empty()) return kWallUnchanged;
  if (r.first == r.last) {
    CloseGapAt(wall, r.first);
  } else {
    for (int n = r.first; n <= r.last; ++n) wall.line[n] = Str();
  }
  return kDosOk;
}

// One edit of the wall through the door's UpdateWall; false, with the reason in err, when it failed.
bool ApplyWallEdit(uint16_t (*apply)(WallRecord&, const WallReadReport&, void*, Str&), void* user,
                   bool repairs, WallRecord& wall, std::string& err) {
  WallEdit edit;
  edit.apply = apply;
  edit.user = user;
  edit.repairs = repairs;
  Str failure;
  if (UpdateWall(edit, wall, failure) == kDosOk) return true;
  err += "graffo-wall: " + failure.ToStd() + "\n";
  return false;
}

int RunRemoval(Removal& removal, std::string& out, std::string& err) {
  WallRecord wall;
  if (!ApplyWallEdit(RemoveSlots, &removal, false, wall, err)) return kWallToolIoError;
  if (removal.gone.empty()) {
    err += removal.first == removal.last ? "graffo-wall: slot " + Number(removal.first) + " is empty\n"
                                         : "graffo-wall: the wall is empty\n";
    return kWallToolProblems;
  }
  for (const std::string& g : removal.gone) out += "removed " + RightTrimmed(g) + "\n";
  out += "kept in " + std::string(kRemovedFileName) + "; the count stays " + Number(wall.count) + "\n";
  return kWallToolOk;
}

// Copies graffo.dat byte for byte to graffo.bak (under the wall's lock).
uint16_t BackUpWall(Str& failure) {
  DosFile from, to;
  uint16_t r = DosOpen(from, kWallFileName, DosOpenMode::kRead);
  if (r == kDosOk) r = DosOpen(to, kRepairBackupName, DosOpenMode::kWrite);
  char buffer[4096];
  uint32_t got = 0;
  while (r == kDosOk) {
    r = DosRead(from, buffer, sizeof buffer, &got);
    if (r != kDosOk || got == 0) break;
    r = DosWrite(to, buffer, got);
  }
  // The copy stops at its first failure, so at most one of the two files has one.
  const DosFailureRecord& why = from.failure.error != 0 ? from.failure : to.failure;
  if (r != kDosOk) failure = Str(kRepairBackupName) + ": cannot keep the old wall: " + why.reason;
  if (DosIsOpen(from)) DosClose(from);
  if (DosIsOpen(to) && DosClose(to) != kDosOk && r == kDosOk) {
    r = kDosDiskWriteError;
    failure = Str(kRepairBackupName) + ": cannot keep the old wall: " + to.failure.reason;
  }
  return r;
}

// The leading decimal number of a count the door refuses ("42abc" gives 42), when it has one.
bool LeadingCount(const Str& text, int16_t& count) {
  int32_t value = 0;
  int digits = 0;
  for (int i = 1; i <= text.Length() && text.At(i) >= '0' && text.At(i) <= '9'; ++i, ++digits) {
    value = value * 10 + (text.At(i) - '0');
    if (value > INT16_MAX) return false;
  }
  if (digits == 0) return false;
  count = static_cast<int16_t>(value);
  return true;
}

struct Repair {
  std::vector<std::string> done;  // what was mended, one line each
};

uint16_t RepairWall(WallRecord& wall, const WallReadReport& found, void* user, Str& failure) {
  Repair& r = *static_cast<Repair*>(user);
  for (int n = 1; n <= kWallLines; ++n) {
    if (found.lineLength[n] > kWallLineMax)
      r.done.push_back("line " + Number(n) + " cut to " + Number(kWallLineMax) + " characters");
  }
  const bool emptyFile = found.countMissing && found.countLineNumber == 1;
  if (found.countInvalid) {
    int16_t count = 0;
    if (LeadingCount(found.countText, count)) {
      r.done.push_back("count \"" + found.countText.ToStd() + "\" read as " + Number(count));
    } else {
      count = static_cast<int16_t>(StoredTags(wall));
      r.done.push_back("count \"" + found.countText.ToStd() + "\" set to the " + Number(count) +
                       " stored tags");
    }
    wall.count = count;
  } else if (CountShiftedIntoTheWall(wall, found)) {
    int16_t count = 0;
    LeadingCount(wall.line[kWallLines], count);
    CloseGapAt(wall, kWallLines);
    wall.count = count;
    r.done.push_back("the count " + Number(count) + " moved from line 15 to line 16, the tags one slot down");
  } else if (found.countMissing && !found.missing && !emptyFile) {
    wall.count = static_cast<int16_t>(StoredTags(wall));
    r.done.push_back("missing count set to the " + Number(wall.count) + " stored tags");
  }
  if (r.done.empty()) return kWallUnchanged;
  return BackUpWall(failure);
}

}  // namespace

int WallList(const WallListOptions& options, std::string& out, std::string& err) {
  Sighting seen;
  if (!LookAtWall(seen, err)) return kWallToolIoError;
  for (int n = 1; n <= kWallLines; ++n) {
    std::string line = SlotLabel(n) + "  " +
                       (options.raw ? RawBytes(seen.wall.line[n]) : Shown(seen.wall.line[n], options.colour));
    if (seen.log.known[n]) {
      const LogEntry& e = seen.log.writer[n];
      line += "  [" + e.when + ", node " + e.node + ", " + Utf8(e.user) + "]";
    }
    out += RightTrimmed(line) + "\n";
  }
  if (seen.result == kDosInvalidNumber) {
    out += "count: \"" + seen.found.countText.ToStd() + "\" is not a number\n";
    err += "graffo-wall: " + WallReadFailure(seen.result, seen.found).ToStd() + "; see graffo-wall check\n";
    return kWallToolProblems;
  }
  out += "count: " + Number(seen.wall.count) + "\n";
  return kWallToolOk;
}

int WallRemove(int slot, std::string& out, std::string& err) {
  if (slot < 1 || slot > kWallLines) {
    err += "graffo-wall: slot " + Number(slot) + " is not 1 to 15\n";
    return kWallToolUsage;
  }
  Removal removal{slot, slot, {}};
  return RunRemoval(removal, out, err);
}

int WallClear(std::string& out, std::string& err) {
  Removal removal{1, kWallLines, {}};
  return RunRemoval(removal, out, err);
}

int WallExport(std::string& out, std::string& err) {
  Sighting seen;
  if (!LookAtWall(seen, err)) return kWallToolIoError;
  out += "slot\ttag_colour\ttag\talias_colour\talias\twritten\tnode\tuser\n";
  auto field = [](const Str& s) {
    std::string t = RightTrimmed(Utf8(s.ToStd()));
    for (char& c : t) {
      if (c == '\t') c = ' ';
    }
    return t;
  };
  for (int n = 1; n <= kWallLines; ++n) {
    if (seen.wall.line[n].Empty()) continue;
    const DoorLine d = SplitDoorLine(seen.wall.line[n]);
    std::string row = Number(n) + "\t";
    if (d.valid) {
      row += field(d.tagColour) + "\t" + field(d.tag) + "\t" + field(d.aliasColour) + "\t" + field(d.alias);
    } else {
      row += "\t" + field(seen.wall.line[n]) + "\t\t";
    }
    if (seen.log.known[n]) {
      const LogEntry& e = seen.log.writer[n];
      row += "\t" + e.when + "\t" + e.node + "\t" + Utf8(e.user);
    } else {
      row += "\t\t\t";
    }
    out += row + "\n";
  }
  return seen.result == kDosOk ? kWallToolOk : kWallToolProblems;
}

int WallCheck(std::string& out, std::string& err) {
  WallRecord wall;
  WallReadReport found;
  uint16_t result = kDosOk;
  if (!ReadForLooking(wall, found, result, err)) return kWallToolIoError;
  if (found.missing) {
    out += std::string(kWallFileName) + ": no wall yet; the door starts an empty one\n";
    return kWallToolOk;
  }
  std::vector<std::string> problems;
  for (int n = 1; n <= kWallLines; ++n) {
    if (found.lineLength[n] > kWallLineMax)
      problems.push_back(std::string(kWallFileName) + " line " + Number(n) + ": " +
                         Number(found.lineLength[n]) + " characters; the door keeps the first " +
                         Number(kWallLineMax));
  }
  if (result == kDosInvalidNumber) {
    problems.push_back(WallReadFailure(result, found).ToStd() + "; the door stops with error 106");
  } else if (CountShiftedIntoTheWall(wall, found)) {
    problems.push_back(
        std::string(kWallFileName) + " line 15: \"" + wall.line[kWallLines].ToStd() +
        "\" looks like the count: a wall line above it is missing, and the door counts from 0");
  } else if (found.countMissing && found.countLineNumber > 1) {
    problems.push_back(std::string(kWallFileName) +
                       ": no count after the fifteen wall lines; the door counts from 0");
  }
  for (const std::string& p : problems) out += p + "\n";
  if (!problems.empty()) {
    out += "graffo-wall repair rewrites it in the door's form\n";
    return kWallToolProblems;
  }
  out += std::string(kWallFileName) + ": in the door's form, " + Number(StoredTags(wall)) +
         " tags on the wall, count " + Number(wall.count) + "\n";
  return kWallToolOk;
}

int WallRepair(std::string& out, std::string& err) {
  Repair repair;
  WallRecord wall;
  if (!ApplyWallEdit(RepairWall, &repair, true, wall, err)) return kWallToolIoError;
  if (repair.done.empty()) {
    out += std::string(kWallFileName) + ": nothing to repair\n";
    return kWallToolOk;
  }
  for (const std::string& d : repair.done) out += "repaired: " + d + "\n";
  out += "the old wall is kept in " + std::string(kRepairBackupName) + "\n";
  return kWallToolOk;
}
