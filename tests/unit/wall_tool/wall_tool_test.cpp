// graffo-wall's commands on a wall in a temporary folder, as one table: the wall before, the command,
// its exit status and output, the wall after it and what graffo.removed kept.
#include "tools/wall/wall_tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

// Gives exactly `n` characters: longer text is cut, shorter text is filled with blanks on the
// right. `Pad("Ace", 16)` is Ace and 13 blanks.
std::string Pad(const std::string& s, size_t n) {
  return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), ' ');
}

// A wall line as the door stores it.
std::string Tag(const std::string& tag, const std::string& alias, const std::string& colour = "@X04") {
  // The line has fixed columns: 2 blanks, a 4-character colour code, 58 of tag, 1 blank, the 4 of
  // `@X07` and 16 of alias, 85 characters in all. The tag starts at offset 6 and the alias at
  // offset 69.
  return "  " + colour + Pad(tag, 58) + " @X07" + Pad(alias, 16);
}

// graffo.dat with the given slots filled, then countLine (no count line when it is empty).
std::string Wall(const std::map<int, std::string>& slots, const std::string& countLine) {
  std::string s;
  for (int n = 1; n <= 15; ++n) s += (slots.count(n) ? slots.at(n) : "") + "\r\n";
  return countLine.empty() ? s : s + countLine + "\r\n";
}

const std::string kA = Tag("Alpha", "Ace"), kB = Tag("Bravo \xB0", "Bob"), kC = Tag("Charlie", "Cid");
const std::string kWall = Wall({{13, kA}, {14, kB}, {15, kC}}, "7");
const std::string kLog = "2024-05-16 21:00:00\t3\tBob Smith\tBob\tBravo \xB0\r\n";
const std::string kExportHeader = "slot\ttag_colour\ttag\talias_colour\talias\twritten\tnode\tuser\n";

struct Case {
  const char* what;
  std::string before;                                  // graffo.dat; "-" for none
  std::function<int(std::string&, std::string&)> run;  // the command
  int status;
  std::string out;         // the whole standard output; "*" + text: it holds text
  std::string after;       // graffo.dat afterwards; "=" for unchanged
  std::string removed;     // graffo.removed afterwards
  std::string log = kLog;  // graffo.log
};

int List(std::string& out, std::string& err, bool raw = false) {
  WallListOptions o;
  o.raw = raw;
  return WallList(o, out, err);
}

// The commands are given no folder, so the fixture moves the process into the temporary one and
// the bare graffo.* names land there.
class WallTool : public TempDirTest {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(dir().path());
  }
  // The current folder belongs to the whole process, so it is put back for the tests that run
  // later.
  void TearDown() override { fs::current_path(old_); }
  fs::path old_;
};

TEST_F(WallTool, Commands) {
  std::string slots12;
  for (int n = 1; n <= 12; ++n) slots12 += (n < 10 ? " " : "") + std::to_string(n) + "\n";
  std::map<int, std::string> fourteen;
  for (int n = 1; n <= 14; ++n) fourteen[n] = Tag("tag " + std::to_string(n), "x");
  std::map<int, std::string> fourteenDown;
  for (int n = 2; n <= 15; ++n) fourteenDown[n] = fourteen[n - 1];
  const std::string longLine(200, 'z');
  std::string shifted;  // a sed deleted slot 1: the count is read as the fifteenth wall line
  for (int n = 1; n <= 14; ++n) shifted += fourteen[n] + "\r\n";
  shifted += "31\r\n";

  const Case cases[] = {
      {"list: numbered slots, colour codes stripped, who wrote a tag, the count", kWall,
       [](std::string& o, std::string& e) { return List(o, e); }, kWallToolOk,
       slots12 + "13    Alpha" + std::string(54, ' ') + "Ace\n14    Bravo \u2591" + std::string(52, ' ') +
           "Bob  [2024-05-16 21:00:00, node 3, Bob Smith]\n15    Charlie" + std::string(52, ' ') +
           "Cid\ncount: 7\n",
       "=", ""},
      {"list --raw: the stored bytes", kWall, [](std::string& o, std::string& e) { return List(o, e, true); },
       kWallToolOk, "*14    @X04Bravo \\xB0", "=", ""},
      {"list: two identical tags, each with its own log line, oldest at the top",
       Wall({{14, kB}, {15, kB}}, "2"), [](std::string& o, std::string& e) { return List(o, e); },
       kWallToolOk,
       "*14    Bravo \u2591" + std::string(52, ' ') +
           "Bob  [2024-05-16 21:00:00, node 3, Bob Smith]\n15    Bravo \u2591" + std::string(52, ' ') +
           "Bob  [2024-05-17 09:30:00, node 4, Bob Jones]\n",
       "=", "", kLog + "2024-05-17 09:30:00\t4\tBob Jones\tBob\tBravo \xB0\r\n"},
      {"list: a missing wall is empty", "-", [](std::string& o, std::string& e) { return List(o, e); },
       kWallToolOk, slots12 + "13\n14\n15\ncount: 0\n", "-", ""},
      {"remove: older tags close the gap, an empty slot enters at the top, the count stays", kWall,
       [](std::string& o, std::string& e) { return WallRemove(14, o, e); }, kWallToolOk,
       "*removed 14    Bravo", Wall({{14, kA}, {15, kC}}, "7"), "2024-05-17 10:00:00\t14\t" + kB + "\r\n"},
      {"remove: the newest slot", kWall, [](std::string& o, std::string& e) { return WallRemove(15, o, e); },
       kWallToolOk, "*removed 15    Charlie", Wall({{14, kA}, {15, kB}}, "7"),
       "2024-05-17 10:00:00\t15\t" + kC + "\r\n"},
      {"remove: an empty slot changes nothing", kWall,
       [](std::string& o, std::string& e) { return WallRemove(3, o, e); }, kWallToolProblems, "", "=", ""},
      {"remove: a slot outside 1 to 15", kWall,
       [](std::string& o, std::string& e) { return WallRemove(16, o, e); }, kWallToolUsage, "", "=", ""},
      {"clear: every slot empty, the count stays, every tag kept", kWall,
       [](std::string& o, std::string& e) { return WallClear(o, e); }, kWallToolOk, "*removed 13",
       Wall({}, "7"),
       "2024-05-17 10:00:00\t13\t" + kA + "\r\n2024-05-17 10:00:00\t14\t" + kB +
           "\r\n2024-05-17 10:00:00\t15\t" + kC + "\r\n"},
      {"export: one row per tag, with who wrote it", kWall, WallExport, kWallToolOk,
       kExportHeader +
           "13\t@X04\tAlpha\t@X07\tAce\t\t\t\n14\t@X04\tBravo \u2591\t@X07\tBob\t2024-05-16 21:00:00\t3\tBob "
           "Smith\n" +
           "15\t@X04\tCharlie\t@X07\tCid\t\t\t\n",
       "=", ""},
      {"export: a tab inside a tag shows as its glyph and shifts no column",
       Wall({{15, Tag("Tab\there", "Tim")}}, "1"), WallExport, kWallToolOk,
       kExportHeader + "15\t@X04\tTab\u25cbhere\t@X07\tTim\t\t\t\n", "=", ""},
      {"export: a count that is not a number", Wall({{15, kC}}, "12x"), WallExport, kWallToolProblems,
       kExportHeader + "15\t@X04\tCharlie\t@X07\tCid\t\t\t\n", "=", ""},
      {"check: a wall in the door's form", kWall, WallCheck, kWallToolOk,
       "graffo.dat: in the door's form, 3 tags on the wall, count 7\n", "=", ""},
      {"check: a count that is not a number", Wall({{15, kC}}, "12x"), WallCheck, kWallToolProblems,
       "*graffo.dat line 16: the count \"12x\" is not a number", "=", ""},
      {"check: a line over 145 characters", Wall({{2, longLine}, {15, kC}}, "1"), WallCheck,
       kWallToolProblems, "*graffo.dat line 2: 200 characters; the door keeps the first 145", "=", ""},
      {"check: a deleted line moved the count into slot 15", shifted, WallCheck, kWallToolProblems,
       "*graffo.dat line 15: \"31\" looks like the count", "=", ""},
      {"check: no count line", Wall({{15, kC}}, ""), WallCheck, kWallToolProblems,
       "*no count after the fifteen wall lines", "=", ""},
      {"check: the empty file a new wall starts as", "", WallCheck, kWallToolOk, "*in the door's form", "=",
       ""},
      {"repair: a count that is no number gives the number of stored tags", Wall({{14, kB}, {15, kC}}, "abc"),
       WallRepair, kWallToolOk, "*count \"abc\" set to the 2 stored tags", Wall({{14, kB}, {15, kC}}, "2"),
       ""},
      {"repair: a count too large for the door is no number: the stored tags count",
       Wall({{14, kB}, {15, kC}}, "40000x"), WallRepair, kWallToolOk,
       "*count \"40000x\" set to the 2 stored tags", Wall({{14, kB}, {15, kC}}, "2"), ""},
      {"repair: a count with trailing garbage keeps its number", Wall({{15, kC}}, "42abc"), WallRepair,
       kWallToolOk, "*count \"42abc\" read as 42", Wall({{15, kC}}, "42"), ""},
      {"repair: the count moved into slot 15 goes back, the tags one slot down", shifted, WallRepair,
       kWallToolOk, "*the count 31 moved", Wall(fourteenDown, "31"), ""},
      {"repair: a missing count gives the number of stored tags", Wall({{13, kA}, {15, kC}}, ""), WallRepair,
       kWallToolOk, "*missing count set to the 2 stored tags", Wall({{13, kA}, {15, kC}}, "2"), ""},
      {"repair: a long line is cut as the door would", Wall({{2, longLine}, {15, kC}}, "1"), WallRepair,
       kWallToolOk, "*line 2 cut to 145", Wall({{2, std::string(145, 'z')}, {15, kC}}, "1"), ""},
      {"repair: nothing to repair", kWall, WallRepair, kWallToolOk, "graffo.dat: nothing to repair\n", "=",
       ""},
  };
  for (const Case& c : cases) {
    fs::remove("graffo.dat");
    fs::remove("graffo.removed");
    fs::remove("graffo.bak");
    if (c.before != "-") WriteFileBytes(dir().File("graffo.dat"), c.before);
    WriteFileBytes(dir().File("graffo.log"), c.log);
    std::string out, err;
    EXPECT_EQ(c.run(out, err), c.status) << c.what << "\n" << out << err;
    if (c.out.rfind("*", 0) == 0) {
      EXPECT_NE(out.find(c.out.substr(1)), std::string::npos) << c.what << "\n" << out;
    } else {
      EXPECT_EQ(out, c.out) << c.what;
    }
    if (c.after == "-") {
      EXPECT_FALSE(HostFileExists(dir().File("graffo.dat"))) << c.what;
    } else {
      EXPECT_EQ(ReadFileBytes(dir().File("graffo.dat")), c.after == "=" ? c.before : c.after) << c.what;
    }
    EXPECT_EQ(HostFileExists(dir().File("graffo.removed")) ? ReadFileBytes(dir().File("graffo.removed")) : "",
              c.removed)
        << c.what;
    // A repair keeps the wall it changed, byte for byte; nothing else leaves a copy.
    const bool repaired = std::string(c.what).rfind("repair", 0) == 0 && c.after != "=";
    EXPECT_EQ(HostFileExists(dir().File("graffo.bak")), repaired) << c.what;
    if (repaired) {
      EXPECT_EQ(ReadFileBytes(dir().File("graffo.bak")), c.before) << c.what;
    }
    EXPECT_FALSE(HostFileExists(dir().File("graffo.tmp"))) << c.what;
  }
}

// A FIFO or a device in the place of the wall or its log is refused at once and named: the tool
// would otherwise wait for a writer for ever, or read /dev/zero without end. A log whose read fails
// (here, this process's memory from address 0) is no shorter log: the error is named.
TEST_F(WallTool, AFileThatIsNoOrdinaryFileIsRefusedAndNamed) {
  struct Odd {
    const char* what;
    const char* file;  // made a FIFO, or a link
    const char* link;  // what file links to; none for a FIFO
    std::function<int(std::string&, std::string&)> run;
    const char* err;
  } cases[] = {
      {"list, FIFO log", "graffo.log", nullptr, [](std::string& o, std::string& e) { return List(o, e); },
       "graffo-wall: graffo.log: not a regular file\n"},
      {"list, FIFO wall", "graffo.dat", nullptr, [](std::string& o, std::string& e) { return List(o, e); },
       "graffo-wall: graffo.dat: cannot read the wall: not a regular file\n"},
      {"check, FIFO wall", "graffo.dat", nullptr, WallCheck,
       "graffo-wall: graffo.dat: cannot read the wall: not a regular file\n"},
      {"list, wall linked to /dev/zero", "graffo.dat", "/dev/zero",
       [](std::string& o, std::string& e) { return List(o, e); },
       "graffo-wall: graffo.dat: cannot read the wall: not a regular file\n"},
      {"check, wall linked to /dev/zero", "graffo.dat", "/dev/zero", WallCheck,
       "graffo-wall: graffo.dat: cannot read the wall: not a regular file\n"},
      {"list, log that cannot be read", "graffo.log", "/proc/self/mem",
       [](std::string& o, std::string& e) { return List(o, e); },
       "graffo-wall: graffo.log: Input/output error\n"},
  };
  for (const Odd& c : cases) {
    fs::remove("graffo.dat");
    fs::remove("graffo.log");
    WriteFileBytes(dir().File("graffo.dat"), kWall);
    fs::remove(c.file);
    if (c.link == nullptr) {
      ASSERT_EQ(mkfifo(c.file, 0644), 0) << c.what;
    } else {
      fs::create_symlink(c.link, c.file);
    }
    std::string out, err;
    EXPECT_EQ(c.run(out, err), kWallToolIoError) << c.what << "\n" << out << err;
    EXPECT_EQ(err, c.err) << c.what;
  }
}

// Who wrote each slot, from graffo.log: each slot, newest first, takes the newest log line not yet
// taken whose tag and alias it stores, whatever the colours. One table of logs over one wall.
TEST_F(WallTool, WritersFromTheLog) {
  // Slots 12 to 15 hold the same tag and alias, 15 and 13 in another colour; slot 11 a tag of its own.
  const std::string same = Tag("Same", "Sam"), sameRed = Tag("Same", "Sam", "@X0C"), own = Tag("Own", "Oz");
  WriteFileBytes(dir().File("graffo.dat"),
                 Wall({{11, own}, {12, same}, {13, sameRed}, {14, same}, {15, sameRed}}, "5"));
  auto line = [](int day, const std::string& alias, const std::string& tag) {
    return "2024-05-0" + std::to_string(day) + " 10:00:00\t1\tUser " + std::to_string(day) + "\t" + alias +
           "\t" + tag + "\r\n";
  };
  std::string many;  // twenty lines of the same tag: only the four newest name a slot
  for (int day = 1; day <= 9; ++day) many += line(day, "Sam", "Same") + line(day, "Sam", "Same");
  many += line(9, "Oz", "Own");
  struct LogCase {
    const char* what;
    std::string log;
    std::string writers;  // slot 11 to 15's users in order, "-" for none
  };
  const LogCase cases[] = {
      {"no log", "-", "- - - - -"},
      {"the newest line goes to the newest slot, colours aside",
       line(1, "Sam", "Same") + line(2, "Oz", "Own") + line(3, "Sam", "Same") + line(4, "Sam", "Same"),
       "2 - 1 3 4"},
      {"a line is taken once; the oldest slots go without", line(5, "Sam", "Same") + line(6, "Sam", "Same"),
       "- - - 5 6"},
      {"the last of many matching lines wins", many, "9 8 8 9 9"},
      {"lines that name another tag or alias, or too few fields, name no slot; LF endings too",
       "2024-05-01 10:00:00\t1\tUser 1\tSam\tSame!\n2024-05-02 10:00:00\t1\tUser 2\tSammy\tSame\n"
       "2024-05-03 10:00:00\t1\tUser 3\tSam\n\n2024-05-04 10:00:00\t1\tUser 4\tSam\tSame\n",
       "- - - - 4"},
      {"a tag longer than the wall keeps is cut as the door cuts it",
       line(7, "Sam", "Same" + std::string(60, ' ') + "x"), "- - - - 7"},
  };
  for (const LogCase& c : cases) {
    fs::remove("graffo.log");
    if (c.log != "-") WriteFileBytes(dir().File("graffo.log"), c.log);
    std::string out, err, exported;
    ASSERT_EQ(List(out, err), kWallToolOk) << c.what << "\n" << err;
    ASSERT_EQ(WallExport(exported, err), kWallToolOk) << c.what << "\n" << err;
    std::string writers, exportedWriters;
    for (int n = 11; n <= 15; ++n) {
      const std::string label = std::to_string(n) + "  ";
      const size_t at = out.find(label), user = out.find("User ", at);
      const bool named = user != std::string::npos && user < out.find('\n', at);
      writers += (n > 11 ? " " : "") + (named ? out.substr(user + 5, 1) : "-");
      const size_t row = exported.find("\n" + std::to_string(n) + "\t"),
                   xuser = exported.find("\tUser ", row);
      const bool xnamed = xuser != std::string::npos && xuser < exported.find('\n', row + 1);
      exportedWriters += (n > 11 ? " " : "") + (xnamed ? exported.substr(xuser + 6, 1) : "-");
    }
    EXPECT_EQ(writers, c.writers) << c.what << "\n" << out;
    EXPECT_EQ(exportedWriters, c.writers) << c.what << "\n" << exported;
  }
}

// A removed tag that cannot be kept is not removed: the wall stays, and the sysop reads which file.
TEST_F(WallTool, RemoveKeepsTheTagWhenGraffoRemovedCannotBeWritten) {
  WriteFileBytes(dir().File("graffo.dat"), kWall);
  fs::create_directory(dir().File("graffo.removed"));  // no file can be appended to
  std::string out, err;
  EXPECT_EQ(WallRemove(14, out, err), kWallToolIoError) << out << err;
  EXPECT_NE(err.find("graffo.removed: cannot keep the removed tag"), std::string::npos) << err;
  EXPECT_EQ(ReadFileBytes(dir().File("graffo.dat")), kWall);
  EXPECT_FALSE(HostFileExists(dir().File("graffo.tmp")));
}

// graffo.log as the door writes it now (UTF-8, LF) and as it wrote it before (code page 437, CR LF):
// list finds who wrote each tag from either kind of line, in one file.
TEST_F(WallTool, ListReadsOldAndNewLogLinesAlike) {
  const std::string kD =
      Tag("Gr\x81\xE1"
          "e",
          "Dee");
  WriteFileBytes(dir().File("graffo.dat"), Wall({{14, kB}, {15, kD}}, "2"));
  WriteFileBytes(dir().File("graffo.log"),
                 "2024-05-16 21:00:00\t3\tBob Smith\tBob\tBravo \xB0\r\n"
                 "2024-05-17 09:00:00\t5\tJ\xC3\xBCrgen\tDee\tGr\xC3\xBC\xC3\x9F"
                 "e\n");
  std::string out, err;
  ASSERT_EQ(List(out, err), kWallToolOk) << err;
  EXPECT_NE(out.find("Bob  [2024-05-16 21:00:00, node 3, Bob Smith]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("15    Gr\u00FC\u00DFe"), std::string::npos) << out;
  EXPECT_NE(out.find("Dee  [2024-05-17 09:00:00, node 5, J\u00FCrgen]\n"), std::string::npos) << out;
}

}  // namespace
