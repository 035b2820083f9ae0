// bbsfiles: descriptions to bytes at the right offsets, bytes back to descriptions, the kit's
// decoder reading what the encoder wrote, and the messages for wrong descriptions.
#include "tools/bbsfiles/bbsfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "kit/frame/string_table.h"
#include "tests/support/support.h"

namespace {

// Checks the tool that turns text descriptions into record files, first through its linked
// functions and then as a program. Valid descriptions go through Build, which fails the test with
// the builder's own message if it refuses them. The resulting bytes are compared at fixed offsets,
// decoded by the kit, or dumped to text and built again. Descriptions that must be refused call
// the builders directly, because Build expects success.
std::vector<uint8_t> Build(bool (*build)(const std::string&, std::vector<uint8_t>*, std::string*),
                           const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(build(text, &bytes, &error)) << error;
  return bytes;
}

// Joins four bytes, lowest first: 00 96 00 00 gives 0x9600. The top byte is made unsigned before
// the shift, since as an int a value of 0x80 or more would be moved into the sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, int at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Backslashes are halved twice, by the C++ compiler and by the tool: four here are two in the
// description and one in the record. The lines mix decimal and hex numbers, 1 and true, quoted and
// bare strings, and the first and last slot of an array.
const char kConfig[] =
    "# a node\n"
    "boardName = \"The Wall BBS\"\n"
    "systemDir = C:\\\\QUORIN\\\\\n"
    "dataDir = C:\\\\QUORIN\\\\DATA\n"
    "commDriver = 2\n"
    "commPort = 1\n"
    "portSpeed = 0x9600\n"
    "parity = E\n"
    "screenBlankSeconds = 300\n"
    "useAltDropFile = true\n"
    "sysopMacro[0] = first\n"
    "sysopMacro[19] = \"last\\r\\n\"\n"
    "protocolName[1] = Zmodem\n"
    "languageTextDir[5] = C:\\\\LANG5\n"
    "screen25 = 1\n"
    "ringDetectLocal = true\n";

// Includes a negative number, a fraction, a bare clock time and an escape inside quotes, so that
// the value kinds of a drop file pass through the builder and the dump.
const char kDrop[] =
    "userName = JOHN DOE\n"
    "confNumber = -2\n"
    "uploadBytes = 1234567.5\n"
    "timeLeftSeconds = 3600\n"
    "timeBaseClock = 10:00:00\n"
    "graphicsMode = ANS\n"
    "localMode = 1\n"
    "sentBy = \"\\e[1m x\"\n"
    "nodeNumber = 7\n"
    "nodeValue105 = 255\n";

}  // namespace

TEST(BbsFiles, ConfigFieldsLandAtTheirOffsets) {
  const std::vector<uint8_t> b = Build(BuildNodeConfig, kConfig);
  ASSERT_EQ(b.size(), 10000u);
  // Strings are stored as a length byte followed by the text, so the characters start one byte
  // after the field's offset.
  EXPECT_EQ(b[0], 12);
  EXPECT_EQ(std::memcmp(&b[1], "The Wall BBS", 12), 0);
  EXPECT_EQ(b[113], 10);  // C:\QUORIN\ .
  EXPECT_EQ(std::memcmp(&b[114], "C:\\QUORIN\\", 10), 0);
  EXPECT_EQ(b[856], 2);
  EXPECT_EQ(Le32(b, 858), 0x9600u);
  EXPECT_EQ(b[862], 'E');
  // Low byte first: 300 is 0x012C, stored as 44 and 1, and 44 + 1 * 256 = 300.
  EXPECT_EQ(b[1542] | b[1543] << 8, 300);
  EXPECT_EQ(b[1538], 1);
  EXPECT_EQ(b[2313], 5);
  // Macro slots are 66 bytes apart and count from 0, so slot 19 is at 2313 + 1254 = 3567. Its
  // length is 6 because \r and \n become one byte each.
  EXPECT_EQ(b[2313 + 66 * 19], 6);
  EXPECT_EQ(std::memcmp(&b[2313 + 66 * 19 + 1], "last\r\n", 6), 0);
  // Protocol names count from 1, and name 1 is at 4028 + 31 = 4059, not at 4028 itself.
  EXPECT_EQ(b[4028 + 31], 6);
  EXPECT_EQ(b[4643 + 61 * 5], 8);
  EXPECT_EQ(b[5317], 1);
  EXPECT_EQ(b[5330], 1);
  EXPECT_EQ(b[9999], 0);
}

// A tool round trip: the tool's encoder and the kit's decoder share one field table, so this shows
// that what the tool writes is what the kit reads back, not that the table's offsets are right; the
// records' layout is pinned by tests with bytes placed at literal offsets.
TEST(BbsFiles, ToolRoundTripThroughTheKitsFieldTable) {
  const std::vector<uint8_t> c = Build(BuildNodeConfig, kConfig);
  NodeConfigRecord config = {};
  DecodeRecord(kNodeConfigLayout, c.data(), &config);
  EXPECT_EQ(config.boardName, "The Wall BBS");
  EXPECT_EQ(config.dataDir, "C:\\QUORIN\\DATA");
  EXPECT_EQ(config.portSpeed, 38400);
  EXPECT_EQ(config.parity, 'E');
  EXPECT_EQ(config.screenBlankSeconds, 300);
  EXPECT_TRUE(config.useAltDropFile);
  EXPECT_EQ(config.sysopMacro[19], "last\r\n");
  EXPECT_EQ(config.protocolName[1], "Zmodem");
  EXPECT_EQ(config.languageTextDir[5], "C:\\LANG5");
  EXPECT_TRUE(config.screen25);
  // The description doesn't mention screen50, so this shows that a field left out comes back as
  // false.
  EXPECT_FALSE(config.screen50);

  const std::vector<uint8_t> d = Build(BuildDropFile, kDrop);
  ASSERT_EQ(d.size(), 1453u);
  DropFileRecord drop = {};
  DecodeRecord(kDropFileLayout, d.data(), &drop);
  EXPECT_EQ(drop.userName, "JOHN DOE");
  EXPECT_EQ(drop.confNumber, -2);
  EXPECT_DOUBLE_EQ(drop.uploadBytes, 1234567.5);
  EXPECT_EQ(drop.timeLeftSeconds, 3600);
  EXPECT_EQ(drop.timeBaseClock, "10:00:00");
  EXPECT_EQ(drop.sentBy, "\x1B[1m x");
  EXPECT_TRUE(drop.localMode);
  EXPECT_EQ(drop.nodeNumber, 7);
  EXPECT_EQ(drop.nodeValue105, 255);

  // And the kit's own record encodes to the same bytes.
  EXPECT_EQ(EncodeDropFile(drop), d);
  EXPECT_EQ(EncodeNodeConfig(config), c);
}

TEST(BbsFiles, DumpRoundTrips) {
  struct Case {
    bool (*build)(const std::string&, std::vector<uint8_t>*, std::string*);
    std::string (*dump)(const std::vector<uint8_t>&);
    const char* text;
  } cases[] = {{BuildNodeConfig, DumpNodeConfig, kConfig}, {BuildDropFile, DumpDropFile, kDrop}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> first = Build(c.build, c.text);
    const std::string dumped = c.dump(first);
    // The dump need not repeat the original text, only build to the same bytes. The checks after
    // the loop show the differences: strings gain quotes, \e becomes \x1B and 1 becomes true.
    EXPECT_EQ(Build(c.build, dumped), first) << dumped;
  }
  const std::string dumped = DumpDropFile(Build(BuildDropFile, kDrop));
  EXPECT_NE(dumped.find("userName = \"JOHN DOE\"\n"), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("sentBy = \"\\x1B[1m x\"\n"), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("localMode = true\n"), std::string::npos) << dumped;
}

// String numbers start at 1 and a record takes 256 bytes, so string 71 is at 70 * 256 = 17920. The
// count sets the size: 160 records here, and 200 when the description is empty.
TEST(BbsFiles, StringTableRecordsAndRoundTrip) {
  const std::vector<uint8_t> b =
      Build(BuildStringTable,
            "count = 160\nstring[1] = one\nstring[71] = Press any key\nstring[160] = \"@X0E end \"\n");
  ASSERT_EQ(b.size(), 160u * 256);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[70 * 256], 13);
  EXPECT_EQ(std::memcmp(&b[70 * 256 + 1], "Press any key", 13), 0);
  EXPECT_EQ(b[159 * 256], 9);  // the quotes keep the trailing blank
  EXPECT_EQ(Build(BuildStringTable, DumpStringTable(b)), b);
  EXPECT_EQ(Build(BuildStringTable, "").size(), 200u * 256);
}

// The launcher writes its tree's table with the kit's encoder: the same bytes as a description.
TEST(BbsFiles, KitEncodedStringTableEqualsTheDescription) {
  static StringTableRecord table;  // 51 KB: kept off the test's stack
  // The static object outlives the test, so it is cleared here in case the tests are repeated in
  // one process. Entries not set must be empty, as in the description, for the bytes to match.
  table = {};
  table.entries[10] = Str("@X0E");
  table.entries[71] = Str("@X0EPress any key");
  table.entries[200] = Str("@X0C last ");
  const char description[] =
      "string[10] = @X0E\n"
      "string[71] = @X0EPress any key\n"
      "string[200] = \"@X0C last \"\n";
  EXPECT_EQ(EncodeStringTable(table), Build(BuildStringTable, description));
}

// The byte line changes the stored length and leaves the text in place, so a test can build a
// record that the named fields alone would refuse.
TEST(BbsFiles, RawBytesOverrideNamedFields) {
  // A corrupt drop file for the decoder: a length byte of 200 on a string[30].
  const std::vector<uint8_t> b = Build(BuildDropFile, "userName = ABC\nbyte[0] = 200\n");
  EXPECT_EQ(b[0], 200);
  EXPECT_EQ(b[1], 'A');
}

TEST(BbsFiles, WrongDescriptionsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"nosuchField = 1\n", "line 1: unknown field 'nosuchField'"},
      {"\nuserName\n", "line 2: expected 'name = value'"},
      {"userName = 0123456789012345678901234567890\n", "does not fit string[30]"},
      {"pageLength = 256\n", "out of range"},
      {"pageLength = -1\n", "out of range"},
      {"language = x\n", "not a number"},
      {"localMode = yes\n", "not a boolean"},
      {"userName[1] = A\n", "is not an array"},
      {"graphicsMode = \"A\\q\"\n", "unknown escape"},
      {"byte[1453] = 1\n", "byte[] needs an offset"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(BuildDropFile(c.text, &bytes, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  // The two arrays count differently, 0 to 19 and 1 to 20, so 20 is refused for one and 0 for the
  // other.
  EXPECT_FALSE(BuildNodeConfig("sysopMacro[20] = x\n", &bytes, &error));
  EXPECT_NE(error.find("must be 0..19"), std::string::npos) << error;
  EXPECT_FALSE(BuildNodeConfig("protocolName[0] = x\n", &bytes, &error));
  EXPECT_NE(error.find("must be 1..20"), std::string::npos) << error;
  EXPECT_FALSE(BuildNodeConfig("sysopMacro = x\n", &bytes, &error));
  EXPECT_FALSE(BuildStringTable("count = 10\nstring[11] = x\n", &bytes, &error));
  EXPECT_NE(error.find("past count"), std::string::npos) << error;
  EXPECT_FALSE(BuildStringTable("string[0] = x\n", &bytes, &error));
}

class BbsFilesToolTest : public TempDirTest {};

// Runs the real binary: write takes its description from standard input, dump prints to standard
// output. The exit status is 0 on success, 1 for a bad description or file, and 2 for wrong
// arguments.
TEST_F(BbsFilesToolTest, WritesFromStandardInputAndDumpsBack) {
  const std::string tool = BuiltProgram("bbsfiles");
  const std::string file = dir().File("QUODOOR.1");
  ProcessResult w = RunProcess({tool, "write", "dropfile", file}, {}, kDrop, 10000);
  ASSERT_EQ(w.exitCode, 0) << w.stderrText;
  EXPECT_EQ(ReadFileBytes(file).size(), 1453u);
  ProcessResult d = RunProcess({tool, "dump", "dropfile", file}, {}, "", 10000);
  EXPECT_EQ(d.exitCode, 0);
  EXPECT_EQ(d.stdoutText, DumpDropFile(Build(BuildDropFile, kDrop)));

  struct Case {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    const char* stderrPart;
  } cases[] = {
      {{"write", "config", dir().File("CONFIG.1")}, "portSpeed = fast\n", 1, "line 1: portSpeed"},
      {{"dump", "strings", dir().File("STRS1.1")}, "", 1, "cannot open"},
      // A FIFO in a record file's place is refused, not waited on for a writer.
      {{"dump", "dropfile", dir().File("FIFO")}, "", 1, "FIFO: not a regular file"},
      {{"write", "events", dir().File("X")}, "", 2, "usage:"},
      {{}, "", 2, "usage:"},
  };
  // The table holds only the path, so the FIFO must be made before the loop. A tool that waited on
  // it for a writer would be killed after 10 seconds and give 137 instead of 1.
  ASSERT_EQ(mkfifo(dir().File("FIFO").c_str(), 0644), 0);
  for (const Case& c : cases) {
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcessResult r = RunProcess(argv, {}, c.input, 10000);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.input;
    EXPECT_NE(r.stderrText.find(c.stderrPart), std::string::npos) << r.stderrText;
  }
}
