// The record offsets pinned on their own: bytes placed by hand at the documented offsets of
// CONFIG.<node>, QUODOOR.<node> and KPDOOR.<node>, read by the kit and compared field by field, and
// NODE.<node> checked byte by byte on the way out. Nothing here goes through the layout tables, so
// a wrong offset, slot or two swapped fields in them cannot agree with itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "kit/frame/node_status.h"
#include "kit/frame/records.h"
#include "kit/frame/records_io.h"
#include "tests/support/support.h"
#include "tests/unit/frame/node_seven_fixture.h"

namespace {

// A field's bytes and what the kit must decode from them, as text.
struct FieldCase {
  // The name appears in the failure trace, and for string fields it also makes up the test text.
  std::string name;
  int offset;                         // file offset, from the record's table
  std::string bytes;                  // placed there by hand, nothing else in the record is set
  // A function rather than a value, because the table is built before the record is read.
  std::function<std::string()> read;  // the decoded field as text
  // Text, so that strings, numbers, flags and doubles can share one table and one comparison.
  std::string want;
};

std::string AsText(const Str& s) {
  return s.ToStd();
}
// Small integer types would fit this, the bool and the double overload equally well, so Reader
// converts to int64_t before it calls.
std::string AsText(int64_t v) {
  return std::to_string(v);
}
std::string AsText(bool v) {
  return v ? "true" : "false";
}
// Seventeen significant digits tell any two doubles apart, so a single wrong bit changes the text.
std::string AsText(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// A full slot of n characters made from the field's name, so that two fields never look alike.
std::string Filler(const std::string& name, int n) {
  // The bar marks where the name repeats: "phone" in a slot of 30 becomes "phone|phone|" and so
  // on. A text read from the wrong place is then easy to recognise.
  std::string s;
  while (static_cast<int>(s.size()) < n) s += name + "|";
  return s.substr(0, static_cast<size_t>(n));
}

// A string field filled to its slot: its length byte and n characters.
FieldCase StringField(const std::string& name, int offset, int slot, std::function<Str()> member) {
  // The text fills the slot completely, so a slot taken too short would cut it. With its length
  // byte the field covers slot + 1 bytes: phone at 140 with slot 30 ends at 170, and computer
  // starts at 171.
  const std::string text = Filler(name, slot);
  return {name, offset, std::string(1, static_cast<char>(slot)) + text, [member] { return AsText(member()); },
          text};
}

// Gives the n lowest bytes of v, lowest first, as the records store numbers: Le(0xBEEF, 2) is EF
// BE.
std::string Le(uint32_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

// The member is captured by reference, so it must belong to a record that outlives the table, as
// the global ones do; clearing a record by assignment keeps the reference good. The conversion
// makes a byte print as a number, parity "E" as 69, and keeps the sign of signed fields.
template <typename T>
std::function<std::string()> Reader(const T& member) {
  return [&member] { return AsText(static_cast<int64_t>(member)); };
}
// Flags are read apart from numbers so that they compare as true or false; the byte 9 in
// screenBlankerOn must come out as true.
std::function<std::string()> FlagReader(const bool& member) {
  return [&member] { return AsText(member); };
}

// Adds to the node 7 fixture a builder for records that are zero except for one field.
class RecordOffsetsTest : public NodeSevenTest {
 protected:
  // A record of size zero bytes with bytes at offset.
  static std::string Record(int size, int offset, const std::string& bytes) {
    std::string r(static_cast<size_t>(size), '\0');
    // Replaces as many bytes as it inserts, so the size stays the same as long as the field ends
    // inside the record.
    r.replace(static_cast<size_t>(offset), bytes.size(), bytes);
    return r;
  }
};

// Each case writes a whole CONFIG.7 with one field set and reads it back through ReadNodeConfig. A
// field decoded from another offset would find zeros and come out empty, 0 or false.
TEST_F(RecordOffsetsTest, NodeConfigurationFieldByField) {
  NodeConfigRecord& n = NodeConfig;
  std::vector<FieldCase> cases = {
      StringField("boardName", 0, 30, [] { return NodeConfig.boardName; }),
      StringField("sysopName", 31, 30, [] { return NodeConfig.sysopName; }),
      StringField("boardLocation", 62, 30, [] { return NodeConfig.boardLocation; }),
      StringField("systemDir", 113, 60, [] { return NodeConfig.systemDir; }),  // to 173
      StringField("dataDir", 174, 255, [] { return NodeConfig.dataDir; }),  // to 600: the text type holds 255
      StringField("confInfoDir", 601, 121, [] { return NodeConfig.confInfoDir; }),  // to 722
      StringField("logDir", 723, 121, [] { return NodeConfig.logDir; }),            // to 844
      {"uartIrqOverride", 845, "\x05", Reader(n.uartIrqOverride), "5"},
      StringField("uartVectorText", 846, 3, [] { return NodeConfig.uartVectorText; }),
      StringField("uartBaseText", 850, 5, [] { return NodeConfig.uartBaseText; }),
      {"commDriver", 856, "\x02", Reader(n.commDriver), "2"},
      {"commPort", 857, "\x03", Reader(n.commPort), "3"},
      {"portSpeed", 858, Le(0x0001C200, 4), Reader(n.portSpeed), "115200"},
      {"parity", 862, "E", Reader(n.parity), "69"},
      {"dataBits", 863, "\x07", Reader(n.dataBits), "7"},
      {"stopBits", 864, "\x02", Reader(n.stopBits), "2"},
      StringField("modemExitCommand", 938, 143, [] { return NodeConfig.modemExitCommand; }),  // to 1081
      StringField("modemOffHookCommand", 1082, 255,
                  [] { return NodeConfig.modemOffHookCommand; }),  // to 1457
      StringField("systemPassword", 1458, 15, [] { return NodeConfig.systemPassword; }),
      StringField("systemPassword2", 1474, 15, [] { return NodeConfig.systemPassword2; }),
      StringField("newUserPassword", 1490, 15, [] { return NodeConfig.newUserPassword; }),
      StringField("vipPassword", 1506, 15, [] { return NodeConfig.vipPassword; }),
      {"ringAlarmFlash", 1532, "\x01", FlagReader(n.ringAlarmFlash), "true"},
      {"ringAlarmSound", 1533, "\x01", FlagReader(n.ringAlarmSound), "true"},
      {"useAltDropFile", 1538, "\x01", FlagReader(n.useAltDropFile), "true"},
      {"screenBlankerOn", 1541, "\x09", FlagReader(n.screenBlankerOn), "true"},  // any byte but 0
      {"screenBlankSeconds", 1542, Le(0xBEEF, 2), Reader(n.screenBlankSeconds), "48879"},
      {"statusColorA", 1546, "\x0E", Reader(n.statusColorA), "14"},
      {"statusColorB", 1547, "\x01", Reader(n.statusColorB), "1"},
      {"statusColorC", 1548, "\x0C", Reader(n.statusColorC), "12"},
      {"monochromeScreen", 1553, "\x01", FlagReader(n.monochromeScreen), "true"},
      {"confNumbersFromNfo", 1556, "\x01", FlagReader(n.confNumbersFromNfo), "true"},
      {"screen25", 5317, "\x01", FlagReader(n.screen25), "true"},
      {"screen30", 5318, "\x01", FlagReader(n.screen30), "true"},
      {"screen34", 5319, "\x01", FlagReader(n.screen34), "true"},
      {"screen43", 5320, "\x01", FlagReader(n.screen43), "true"},
      {"screen50", 5321, "\x01", FlagReader(n.screen50), "true"},
      {"screen60", 5322, "\x01", FlagReader(n.screen60), "true"},
      {"ringDetectLocal", 5330, "\x01", FlagReader(n.ringDetectLocal), "true"},
  };
  // The arrays of strings, slot after slot: element i of name starts at base + stride * i.
  struct ArrayField {
    // One row stands for a whole array and is expanded below into one case per element.
    const char* name;
    // Both ends are included. Two of the arrays count from 1, so their base lies one stride before
    // the first element: protocolName[1] is at 4028 + 31 = 4059. The stride is the slot plus its
    // length byte, 65 + 1 = 66 for sysopMacro.
    int first, last, base, stride, slot;
    // A plain function pointer, so the lambdas in the rows may not capture anything and reach the
    // global record directly.
    Str (*at)(int);
  } arrays[] = {
      {"sysopMacro", 0, 19, 2313, 66, 65, [](int i) { return NodeConfig.sysopMacro[i]; }},
      {"protocolName", 1, 20, 4028, 31, 30, [](int i) { return NodeConfig.protocolName[i]; }},
      {"languageTextDir", 1, 5, 4643, 61, 60, [](int i) { return NodeConfig.languageTextDir[i]; }},
  };
  for (const ArrayField& a : arrays) {
    for (int i = a.first; i <= a.last; ++i) {
      // The index is part of the name and so of the filler text, which makes neighbouring elements
      // differ; an element off by one stride cannot pass. The pointer and the index are captured
      // by value because the case is run after this loop has ended. The last macro, element 19,
      // lands at 2313 + 66 * 19 = 3567.
      cases.push_back(StringField(std::string(a.name) + "[" + std::to_string(i) + "]", a.base + a.stride * i,
                                  a.slot, [at = a.at, i] { return at(i); }));
    }
  }
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case read, so a value cannot be left over from it.
    NodeConfig = {};
    WriteFileBytes(dir().File("CONFIG.7"), Record(10000, c.offset, c.bytes));
    // Without a successful read the field would still hold its cleared value and the comparison
    // would mean nothing.
    ASSERT_EQ(ReadNodeConfig(), kDosOk);
    EXPECT_EQ(c.read(), c.want);
  }
}

// Builds the table that serves both drop files. The readers refer to the global SessionRecord and
// not to locals, so they stay good after the return. Some numbers have the top bit set to check
// the sign: 0xFFFFFFFE must read as -2.
std::vector<FieldCase> DropFileCases() {
  DropFileRecord& s = SessionRecord;
  // Both doubles are exact in binary, so their text form is exact as well.
  double uploadBytes = 1234567.5;
  double downloadBytes = -0.25;
  uint64_t upBits = 0;
  uint64_t downBits = 0;
  // Copies the bit pattern of the double unchanged; a conversion would round the value to a whole
  // number instead.
  std::memcpy(&upBits, &uploadBytes, sizeof upBits);
  std::memcpy(&downBits, &downloadBytes, sizeof downBits);
  // Le takes 32 bits at a time, so the double is written as its low half followed by its high
  // half.
  auto doubleBytes = [](uint64_t bits) {
    return Le(static_cast<uint32_t>(bits), 4) + Le(static_cast<uint32_t>(bits >> 32), 4);
  };
  return {
      StringField("userName", 0, 30, [] { return SessionRecord.userName; }),
      StringField("userLocation", 31, 30, [] { return SessionRecord.userLocation; }),
      StringField("realName", 62, 30, [] { return SessionRecord.realName; }),
      StringField("netName", 93, 30, [] { return SessionRecord.netName; }),
      StringField("userPassword", 124, 15, [] { return SessionRecord.userPassword; }),
      StringField("phone", 140, 30, [] { return SessionRecord.phone; }),
      StringField("computer", 171, 30, [] { return SessionRecord.computer; }),
      StringField("confAccessGroup", 202, 3, [] { return SessionRecord.confAccessGroup; }),
      {"confNumber", 206, Le(0x00012345, 4), Reader(s.confNumber), "74565"},
      {"pageLength", 210, "\x18", Reader(s.pageLength), "24"},
      {"ratioValue", 212, "\x0A", Reader(s.ratioValue), "10"},
      {"ratioType", 213, "\x03", Reader(s.ratioType), "3"},
      {"securityLevel", 214, "\x64", Reader(s.securityLevel), "100"},
      {"callCount", 215, Le(0x01020304, 4), Reader(s.callCount), "16909060"},
      {"uploadFiles", 227, Le(0x00000BAD, 4), Reader(s.uploadFiles), "2989"},
      {"downloadFiles", 231, Le(0xFFFFFFFE, 4), Reader(s.downloadFiles), "-2"},
      {"uploadBytes", 235, doubleBytes(upBits), [] { return AsText(SessionRecord.uploadBytes); },
       "1234567.5"},
      {"downloadBytes", 243, doubleBytes(downBits), [] { return AsText(SessionRecord.downloadBytes); },
       "-0.25"},
      {"bytesDownloadedToday", 251, Le(0x000F4240, 4), Reader(s.bytesDownloadedToday), "1000000"},
      {"dailyByteLimit", 255, Le(0x7FFFFFFF, 4), Reader(s.dailyByteLimit), "2147483647"},
      {"messagesLeft", 259, Le(0x00000063, 4), Reader(s.messagesLeft), "99"},
      {"messagesRead", 263, Le(0x00010000, 4), Reader(s.messagesRead), "65536"},
      {"cpsUp", 267, Le(0x00000DAC, 4), Reader(s.cpsUp), "3500"},
      {"cpsDown", 271, Le(0x00000E10, 4), Reader(s.cpsDown), "3600"},
      StringField("lastDateOn", 323, 44, [] { return SessionRecord.lastDateOn; }),  // to 367
      {"timeLeftSeconds", 368, Le(0x00001C20, 4), Reader(s.timeLeftSeconds), "7200"},
      {"nodeValue97", 384, Le(0x80000001, 4), Reader(s.nodeValue97), "-2147483647"},
      {"language", 400, "\x04", Reader(s.language), "4"},
      {"protocolNumber", 401, "\x06", Reader(s.protocolNumber), "6"},
      {"hidden", 403, "\x01", FlagReader(s.hidden), "true"},
      StringField("sentBy", 405, 99, [] { return SessionRecord.sentBy; }),  // to 504
      {"forceFlagF", 506, "\x01", FlagReader(s.forceFlagF), "true"},
      {"whoVisible", 525, "\x02", Reader(s.whoVisible), "2"},  // the byte, not a flag
      StringField("timeBaseClock", 675, 8, [] { return SessionRecord.timeBaseClock; }),
      StringField("onlineBaudText", 684, 6, [] { return SessionRecord.onlineBaudText; }),
      StringField("baudString", 691, 41, [] { return SessionRecord.baudString; }),  // to 732
      {"flagS", 754, "\x01", FlagReader(s.flagS), "true"},
      {"flagC", 755, "\x01", FlagReader(s.flagC), "true"},
      {"statusLineOn", 756, "\x01", FlagReader(s.statusLineOn), "true"},
      {"captureOn", 757, "\x01", FlagReader(s.captureOn), "true"},
      {"flagF", 758, "\x01", FlagReader(s.flagF), "true"},
      {"sysopPaged", 760, "\x01", FlagReader(s.sysopPaged), "true"},
      StringField("graphicsMode", 761, 3, [] { return SessionRecord.graphicsMode; }),
      {"localMode", 765, "\x01", FlagReader(s.localMode), "true"},
      {"nodeValue62", 1114, Le(0x0A0B0C0D, 4), Reader(s.nodeValue62), "168496141"},
      {"nodeNumber", 1118, "\x07", Reader(s.nodeNumber), "7"},
      {"nodeValue105", 1119, "\xAA", Reader(s.nodeValue105), "170"},
  };
}

// Both drop files carry the same record; KPDOOR.<node> is read over QUODOOR.<node> when the
// configuration asks for it.
TEST_F(RecordOffsetsTest, DropFileAndItsVariantFieldByField) {
  // In the variant pass QUODOOR.7 is this all-zero record, so the expected value can only come
  // from KPDOOR.7.
  const std::string zero(1453, '\0');
  // The plain file goes first, while no KPDOOR.7 exists yet in the directory.
  for (const char* file : {"QUODOOR.7", "KPDOOR.7"}) {
    const bool variant = std::string(file) == "KPDOOR.7";
    for (const FieldCase& c : DropFileCases()) {
      SCOPED_TRACE(std::string(file) + " " + c.name);
      NodeConfig = {};
      SessionRecord = {};
      // Clearing the configuration also emptied the data directory, and the drop files are looked
      // for there, so it is set again in each case.
      NodeConfig.dataDir = Str(std::string_view(dir().path()));
      NodeConfig.useAltDropFile = variant;
      WriteFileBytes(dir().File("QUODOOR.7"), variant ? zero : Record(1453, c.offset, c.bytes));
      if (variant) WriteFileBytes(dir().File("KPDOOR.7"), Record(1453, c.offset, c.bytes));
      ReadDropFile();
      EXPECT_EQ(c.read(), c.want);
    }
  }
}

// NODE.<node> on the way out, from configuration and drop-file bytes placed by hand: each field
// the status record copies lands at its own offset, the whoVisible byte as it was written.
TEST_F(RecordOffsetsTest, NodeStatusFromHandPlacedRecords) {
  std::string config(10000, '\0');
  const std::string dataDir = dir().path();
  // The directory is stored as a length byte and the path, hence 1 + size bytes are replaced and
  // the record keeps its 10000. One byte holds the length, so the path may have at most 255
  // characters.
  config.replace(174, 1 + dataDir.size(), std::string(1, static_cast<char>(dataDir.size())) + dataDir);
  config.replace(858, 4, Le(38400, 4));
  WriteFileBytes(dir().File("CONFIG.7"), config);
  std::string drop(1453, '\0');
  // The length and the text are separate literals because a hex escape runs on as far as it can:
  // in "\x03Ada" the letters A, d and a would be taken as hex digits too.
  drop.replace(0, 4,
               "\x03"
               "Ada");
  drop.replace(31, 7,
               "\x06"
               "London");
  drop.replace(206, 4, Le(0x01020304, 4));   // confNumber
  drop.replace(368, 4, Le(0x00000E10, 4));   // timeLeftSeconds
  drop.replace(384, 4, Le(0xFFFFFFFE, 4));   // nodeValue97
  drop.replace(525, 1, "\x02");              // whoVisible
  drop.replace(1114, 4, Le(0x0A0B0C0D, 4));  // nodeValue62
  drop.replace(1119, 1, "\x55");             // nodeValue105
  WriteFileBytes(dir().File("QUODOOR.7"), drop);
  // The configuration has to be read first, since it supplies the data directory in which
  // ReadDropFile finds QUODOOR.7.
  ASSERT_EQ(ReadNodeConfig(), kDosOk);
  ReadDropFile();
  // The code 17 is expected as the byte 0x11 and the 11 characters of the text as the length byte
  // 0x0B.
  WriteNodeStatus(17, "In the door");

  const std::string r = ReadFileBytes(dir().File("NODE.7"));
  // Checked before the fields, because substr throws if an offset lies beyond the end. The last
  // field is one byte at 105, which makes 106 in all.
  ASSERT_EQ(r.size(), 106u);
  // The rows follow one another without a gap, so together they check every byte of the file.
  // Strings include the zeros after their text: "Ada" is 1 + 3 + 27 = 31 bytes and reaches up to
  // userLocation at 31, so leftovers in an unused part of a slot would fail.
  struct Expect {
    const char* what;
    int offset;
    std::string bytes;
  } expected[] = {
      {"userName", 0,
       std::string("\x03"
                   "Ada") +
           std::string(27, '\0')},
      {"userLocation", 31,
       std::string("\x06"
                   "London") +
           std::string(24, '\0')},
      {"nodeValue62", 62, Le(0x0A0B0C0D, 4)},
      {"portSpeed", 66, Le(38400, 4)},
      {"whoVisible", 70, "\x02"},
      {"activity code", 71, "\x11"},
      {"activity text", 72,
       std::string("\x0B"
                   "In the door") +
           std::string(9, '\0')},
      {"timeLeftSeconds", 93, Le(0x00000E10, 4)},
      {"nodeValue97", 97, Le(0xFFFFFFFE, 4)},
      {"confNumber", 101, Le(0x01020304, 4)},
      {"nodeValue105", 105, "\x55"},
  };
  for (const Expect& e : expected) {
    // Compares just as many bytes as the row expects, so fields of one byte and of 31 go through
    // the same line.
    EXPECT_EQ(r.substr(static_cast<size_t>(e.offset), e.bytes.size()), e.bytes) << e.what;
  }
}

}  // namespace
