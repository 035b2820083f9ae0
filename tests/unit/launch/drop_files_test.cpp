// The drop-file readers as tables: each format (DOOR.SYS also in an older shorter form) read into
// the plain record, and malformed files refused with one line that names the file and the line.
#include "launch/drop_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A file's text from its lines, CR LF ended as DOS-era software writes them.
std::string Text(const std::vector<std::string>& lines) {
  std::string s;
  // The last line gets its CR LF too, so {"2", "7"} becomes "2\r\n7\r\n" and an empty list becomes
  // an empty text.
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

std::vector<std::string> Door32(const std::string& commType = "2", const std::string& handle = "7") {
  return {commType, handle, "38400", "Test BBS 1.0", "12", "John Real", "Johnny", "50", "30", "1", "3"};
}

// The 52-line DOOR.SYS with the lines the reader takes filled in.
std::vector<std::string> DoorSys(int lines = 52) {
  // Starts at full length whatever was asked for, so the assignments below stay in range; the cut
  // comes last. Index k is line k + 1 of the file.
  std::vector<std::string> l(52, "0");
  l[0] = "COM2:";
  l[1] = "19200";
  l[3] = "4";
  l[9] = "Mary Real";
  l[10] = "Springfield";
  l[14] = "80";
  l[17] = "1234";
  l[18] = "20";
  l[19] = "GR";
  // Page length 23 differs from the 24 expected when the file ends before this line, so the two
  // outcomes can be told apart.
  l[20] = "23";
  l[34] = "Big Sysop";
  l[35] = "Maz";
  l.resize(static_cast<size_t>(lines));
  return l;
}

std::vector<std::string> Dorinfo(const std::string& port = "COM1", const std::string& graphics = "2") {
  // The sysop's name and the user's name each take two lines, first name then last, which the
  // reader joins with a blank: PETE and CALLER become "PETE CALLER". Twelve lines are required;
  // the thirteenth is extra.
  return {"The Board", "Sam", "Sysop", port, "38400 BAUD,N,8,1", "0", "PETE", "CALLER", "Somewhere",
          graphics,    "30",  "45",    "-1"};
}

// Takes the lines by value and returns the changed copy, so calls can be nested to change several
// lines and the caller's list stays as it was.
std::vector<std::string> With(std::vector<std::string> lines, size_t n, const std::string& value) {
  // n counts from 1 like the line numbers in the reader's messages. It must lie within 1 and the
  // number of lines, as nothing checks it here.
  lines[n - 1] = value;
  return lines;
}

struct ReadCase {
  const char* what;
  DropKind kind;
  std::string fileName;
  std::string text;
  DropInfo want;
};

// Builds the wanted record from positional values. Neighbours of the same type, such as handle and
// port or the four names, can be swapped without a compile error, so keep to the order of the
// parameters. The rows use handle -1 and port 0 where the format or line gives none, and nodeLine
// is the line that holds the node: 11, 4, or 0 when the node comes from the file name.
DropInfo Info(DropKind kind, CommType type, int handle, int port, long baud, int node, int nodeLine,
              const std::string& user, const std::string& real, const std::string& sysop,
              const std::string& board, int security, int seconds, bool ansi, int pageLength) {
  DropInfo i;
  i.kind = kind;
  i.commType = type;
  i.commHandle = handle;
  i.comPort = port;
  i.baud = baud;
  i.node = node;
  i.nodeLine = nodeLine;
  i.userName = user;
  i.realName = real;
  i.sysopName = sysop;
  i.boardName = board;
  i.securityLevel = security;
  i.timeLeftSeconds = seconds;
  i.ansi = ansi;
  i.pageLength = pageLength;
  return i;
}

TEST(DropFileReaders, ReadEachFormatIntoTheRecord) {
  const DropKind d32 = DropKind::kDoor32, dsys = DropKind::kDoorSys, dinf = DropKind::kDorinfo;
  // Some wanted values need working out. Minutes are cut to whole minutes that fit 32 signed bits:
  // 2147483647 / 60 is 35791394, times 60 gives 2147483640. From "\x1b[2JJohn\x01 Real" only the
  // control bytes go, so the printable "[2J" stays. In the alias "\x1A Jo\rhn\x7F " the blanks
  // left at the ends go too, which leaves "John".
  const ReadCase cases[] = {
      {"door32 telnet", d32, "door32.sys", Text(Door32()),
       Info(d32, CommType::kTelnet, 7, 0, 38400, 3, 11, "Johnny", "John Real", "", "", 50, 1800, true, 24)},
      {"door32 local, ASCII, LF ends, blanks around values", d32, "DOOR32.SYS",
       "0\n-1\n0\nX\n1\n  Ann  \nAnnie\t\n10\n5\n0\n1\n",
       Info(d32, CommType::kLocal, -1, 0, 0, 1, 11, "Annie", "Ann", "", "", 10, 300, false, 24)},
      {"door32 emulation 2 and up (Avatar, RIP, max) take ANSI as well", d32, "door32.sys",
       Text(With(Door32(), 10, "4")),
       Info(d32, CommType::kTelnet, 7, 0, 38400, 3, 11, "Johnny", "John Real", "", "", 50, 1800, true, 24)},
      {"door32 saved by a Windows editor: a UTF-8 byte order mark first", d32, "door32.sys",
       "\xEF\xBB\xBF" + Text(Door32()),
       Info(d32, CommType::kTelnet, 7, 0, 38400, 3, 11, "Johnny", "John Real", "", "", 50, 1800, true, 24)},
      {"door.sys with a byte order mark before the port", dsys, "DOOR.SYS", "\xEF\xBB\xBF" + Text(DoorSys()),
       Info(dsys, CommType::kSerial, -1, 2, 19200, 4, 4, "Maz", "Mary Real", "Big Sysop", "", 80, 1234, true,
            23)},
      {"door32 serial, no handle name: the real name", d32, "door32.sys", Text(With(Door32("1", "4"), 7, "")),
       Info(d32, CommType::kSerial, 4, 0, 38400, 3, 11, "John Real", "John Real", "", "", 50, 1800, true,
            24)},
      {"door32 security over 255 is cut, negative minutes are none", d32, "door32.sys",
       Text(With(With(Door32(), 8, "1000"), 9, "-5")),
       Info(d32, CommType::kTelnet, 7, 0, 38400, 3, 11, "Johnny", "John Real", "", "", 255, 0, true, 24)},
      {"door32 control bytes are left out of the names", d32, "door32.sys",
       Text(With(With(Door32(), 6, "\x1b[2JJohn\x01 Real"), 7, "\x1A Jo\rhn\x7F ")),
       Info(d32, CommType::kTelnet, 7, 0, 38400, 3, 11, "John", "[2JJohn Real", "", "", 50, 1800, true, 24)},
      {"door32 minutes beyond the record's 32 bits of seconds are cut", d32, "door32.sys",
       Text(With(Door32(), 9, "9223372036854775807")),
       Info(d32, CommType::kTelnet, 7, 0, 38400, 3, 11, "Johnny", "John Real", "", "", 50, 2147483640, true,
            24)},
      {"door.sys 52 lines", dsys, "DOOR.SYS", Text(DoorSys()),
       Info(dsys, CommType::kSerial, -1, 2, 19200, 4, 4, "Maz", "Mary Real", "Big Sysop", "", 80, 1234, true,
            23)},
      {"door.sys local, plain, no alias", dsys, "door.sys",
       Text(With(With(With(DoorSys(), 1, "COM0:"), 20, "NG"), 36, "")),
       Info(dsys, CommType::kLocal, -1, 0, 19200, 4, 4, "Mary Real", "Mary Real", "Big Sysop", "", 80, 1234,
            false, 23)},
      {"door.sys 7E is plain, seconds 0 takes the minutes", dsys, "DOOR.SYS",
       Text(With(With(DoorSys(), 20, "7E"), 18, "0")),
       Info(dsys, CommType::kSerial, -1, 2, 19200, 4, 4, "Maz", "Mary Real", "Big Sysop", "", 80, 1200, false,
            23)},
      {"door.sys older 31-line form: no sysop, no alias", dsys, "DOOR.SYS", Text(DoorSys(31)),
       Info(dsys, CommType::kSerial, -1, 2, 19200, 4, 4, "Mary Real", "Mary Real", "", "", 80, 1234, true,
            23)},
      {"door.sys shortest form ends at the minutes", dsys, "DOOR.SYS", Text(DoorSys(19)),
       Info(dsys, CommType::kSerial, -1, 2, 19200, 4, 4, "Mary Real", "Mary Real", "", "", 80, 1234, true,
            24)},
      {"dorinfo1 graphics 2 is ANSI", dinf, "DORINFO1.DEF", Text(Dorinfo()),
       Info(dinf, CommType::kSerial, -1, 1, 38400, 1, 0, "PETE CALLER", "PETE CALLER", "Sam Sysop",
            "The Board", 30, 2700, true, 24)},
      {"dorinfo graphics 1 is ANSI too, node from the name", dinf, "/bbs/dorinfo12.def",
       Text(Dorinfo("COM2", "1")),
       Info(dinf, CommType::kSerial, -1, 2, 38400, 12, 0, "PETE CALLER", "PETE CALLER", "Sam Sysop",
            "The Board", 30, 2700, true, 24)},
      {"dorinfo local: the baud line is not read", dinf, "DORINFO1.DEF",
       Text(With(With(Dorinfo("COM0", "0"), 5, "LOCAL"), 8, "")),
       Info(dinf, CommType::kLocal, -1, 0, 0, 1, 0, "PETE", "PETE", "Sam Sysop", "The Board", 30, 2700, false,
            24)},
  };
  for (const ReadCase& c : cases) {
    // Adds the row's description to each failure below, since the rows share the same checks.
    SCOPED_TRACE(c.what);
    DropInfo got;
    std::string error;
    ASSERT_TRUE(ParseDropFile(c.kind, c.fileName, c.text, &got, &error)) << error;
    // Fields are compared one by one so that a failure names the field. A field added to DropInfo
    // goes unchecked until it is given a line here and a parameter in Info.
    EXPECT_EQ(got.kind, c.want.kind);
    EXPECT_EQ(got.commType, c.want.commType);
    EXPECT_EQ(got.commHandle, c.want.commHandle);
    EXPECT_EQ(got.comPort, c.want.comPort);
    EXPECT_EQ(got.baud, c.want.baud);
    EXPECT_EQ(got.node, c.want.node);
    EXPECT_EQ(got.nodeLine, c.want.nodeLine);
    EXPECT_EQ(got.userName, c.want.userName);
    EXPECT_EQ(got.realName, c.want.realName);
    EXPECT_EQ(got.sysopName, c.want.sysopName);
    EXPECT_EQ(got.boardName, c.want.boardName);
    EXPECT_EQ(got.securityLevel, c.want.securityLevel);
    EXPECT_EQ(got.timeLeftSeconds, c.want.timeLeftSeconds);
    EXPECT_EQ(got.ansi, c.want.ansi);
    EXPECT_EQ(got.pageLength, c.want.pageLength);
  }
}

struct BadCase {
  DropKind kind;
  std::string fileName;
  std::string text;
  // The whole message, compared exactly, including the quoted value and the line number counted
  // from 1.
  std::string error;
};

TEST(DropFileReaders, MalformedFilesNameTheFileAndTheLine) {
  const DropKind d32 = DropKind::kDoor32, dsys = DropKind::kDoorSys, dinf = DropKind::kDorinfo;
  const BadCase cases[] = {
      {d32, "/n/door32.sys", "", "/n/door32.sys: the file is empty"},
      {d32, "door32.sys", "\r\n\r\n", "door32.sys: the file is empty"},
      {d32, "door32.sys", Text(With(Door32(), 2, "x")), "door32.sys line 2: comm handle 'x' is not a number"},
      {d32, "door32.sys", Text(With(Door32(), 9, "30 min")),
       "door32.sys line 9: minutes left '30 min' is not a number"},
      {d32, "door32.sys", Text(With(Door32(), 5, "")), "door32.sys line 5: user record '' is not a number"},
      {d32, "door32.sys", Text(With(Door32(), 8, "+-5")),
       "door32.sys line 8: security level '+-5' is not a number"},
      {d32, "door32.sys", Text(With(Door32(), 3, "99999999999999999999")),
       "door32.sys line 3: baud rate '99999999999999999999' is not a number"},
      {d32, "door32.sys", Text(With(Door32(), 11, std::string("1\0\x1b", 3))),
       "door32.sys line 11: node '1\\x00\\x1B' is not a number"},
      {d32, "door32.sys", Text(With(Door32(), 1, "3")),
       "door32.sys line 1: comm type '3' is not 0 (local), 1 (serial) or 2 (telnet)"},
      {d32, "door32.sys", "2\n7\n38400\n",
       "door32.sys line 4: missing; the file ends after line 3 and needs at least 11"},
      {dsys, "DOOR.SYS", Text(DoorSys(12)),
       "DOOR.SYS line 13: missing; the file ends after line 12 and needs at least 19"},
      {dsys, "DOOR.SYS", Text(With(DoorSys(), 1, "LPT1:")),
       "DOOR.SYS line 1: port 'LPT1:' is not COM0 (local) or COMn"},
      {dsys, "DOOR.SYS", Text(With(DoorSys(), 18, "lots")),
       "DOOR.SYS line 18: seconds left 'lots' is not a number"},
      {dsys, "DOOR.SYS", Text(With(DoorSys(), 21, "2x")),
       "DOOR.SYS line 21: page length '2x' is not a number"},
      {dinf, "DORINFO1.DEF", Text(With(Dorinfo(), 5, "FAST")),
       "DORINFO1.DEF line 5: baud rate 'FAST' does not start with a number"},
      {dinf, "DORINFO1.DEF", Text(With(Dorinfo(), 12, "-")),
       "DORINFO1.DEF line 12: minutes left '-' is not a number"},
      {dinf, "DORINFO1.DEF", "BBS\nA\nB\nCOM1\n",
       "DORINFO1.DEF line 5: missing; the file ends after line 4 and needs at least 12"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.error);
    DropInfo got;
    // A marker that must survive the call: a refused file may not leave a half-filled record with
    // the caller.
    got.userName = "untouched";
    std::string error;
    EXPECT_FALSE(ParseDropFile(c.kind, c.fileName, c.text, &got, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(got.userName, "untouched");
  }
}

TEST(DropFileReaders, KindComesFromTheNameInAnyCase) {
  // The name must match from end to end: a .bak after it, a DORINFO without a number or with a
  // letter in its place each give kNone.
  const struct {
    const char* name;
    DropKind kind;
  } cases[] = {{"DOOR32.SYS", DropKind::kDoor32},    {"door32.sys", DropKind::kDoor32},
               {"Door.Sys", DropKind::kDoorSys},     {"DORINFO1.DEF", DropKind::kDorinfo},
               {"dorinfo7.def", DropKind::kDorinfo}, {"DORINFO.DEF", DropKind::kNone},
               {"DORINFOX.DEF", DropKind::kNone},    {"door32.sys.bak", DropKind::kNone},
               {"CONFIG.1", DropKind::kNone}};
  for (const auto& c : cases) EXPECT_EQ(DropKindOfName(c.name), c.kind) << c.name;
}

// The lines a sysop is shown for a drop file are the reader's: every line whose bad value the reader
// refuses is among them, under its number, and each shows the line's text as read.
TEST(DropFiles, TheFieldsShownAreTheLinesTheReaderTakes) {
  const struct {
    DropKind kind;
    const char* fileName;
    std::vector<std::string> lines;
  } cases[] = {
      {DropKind::kDoor32, "DOOR32.SYS", Door32()},
      {DropKind::kDoorSys, "DOOR.SYS", DoorSys()},
      {DropKind::kDorinfo, "DORINFO1.DEF", Dorinfo()},
  };
  for (const auto& c : cases) {
    // Taken from the unchanged file; the loops below compare these fields first with the lines
    // themselves and then with what the parser refuses.
    const std::vector<DropFieldRecord> fields = DropFileFields(c.kind, Text(c.lines));
    ASSERT_FALSE(fields.empty()) << c.fileName;
    for (const DropFieldRecord& f : fields) {
      // Stops before the lookup on the next line could run past the end of the list.
      ASSERT_LE(static_cast<size_t>(f.line), c.lines.size()) << c.fileName << " " << f.name;
      EXPECT_EQ(f.text, c.lines[static_cast<size_t>(f.line - 1)]) << c.fileName << " " << f.name;
    }
    // Spoils one line at a time with "x" and lets the parser tell which lines it checks, so the
    // test needs no list of its own.
    for (size_t n = 1; n <= c.lines.size(); ++n) {
      DropInfo info;
      std::string error;
      // An accepted "x" means that the line is free text, such as a name, or is not read; neither
      // says that it must be shown.
      if (ParseDropFile(c.kind, c.fileName, Text(With(c.lines, n, "x")), &info, &error)) continue;
      const std::string at = std::string(c.fileName) + " line " + std::to_string(n) + ":";
      // rfind with position 0 tests for a prefix. The error must be about the spoiled line, or the
      // search below would look for the wrong number.
      ASSERT_EQ(error.rfind(at, 0), 0u) << error;
      bool shown = false;
      for (const DropFieldRecord& f : fields) shown = shown || f.line == static_cast<int>(n);
      EXPECT_TRUE(shown) << c.fileName << " line " << n << " is read but not shown";
    }
  }
  // A file that ends early shows the missing lines empty.
  const std::vector<DropFieldRecord> short32 = DropFileFields(DropKind::kDoor32, "2\r\n");
  EXPECT_EQ(short32[0].text, "2");
  EXPECT_EQ(short32.back().text, "");
  // With no known format there are no fields to name, so the list is empty, unlike the short file
  // above, which still lists its missing lines.
  EXPECT_TRUE(DropFileFields(DropKind::kNone, "x").empty());
}

}  // namespace
