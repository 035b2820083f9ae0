// The tag wall for real callers: graffo started as a BBS starts it, the caller on a telnet socket
// or a pty, the caller's screen rendered by libvterm, and the stored wall checked byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/door/caller.h"

namespace {

// Each test makes a temporary tree, points the door's COM1 at a loopback telnet port or a pty, and
// lets a caller answer the prompts one by one. The node's files must exist before the door starts,
// and the caller connects only after that. graffo.dat is compared after the door has exited, so
// the write is finished by then. kStartMs bounds starting and connecting, kStepMs the answer to
// one step.
constexpr int kStartMs = 10000;
constexpr int kStepMs = 5000;

std::string EmptyLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}

// Gives exactly n characters, cutting or filling with blanks. The fill makes a search exact: "tag
// 1" padded to 58 does not match the stored "tag 10".
std::string Pad(const std::string& s, size_t n) {
  return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), ' ');
}

// Members are destroyed in reverse order: the caller first, then the door, and the tree last, so
// the tree object outlives the process that works in it.
struct Session {
  BbsTree tree{"door"};
  DoorProcess door;
  Caller caller;

  // A remote node on COM1 through the internal UART driver, the caller on telnet.
  void StartTelnet(int node = 1) {
    tree.WriteNode(node);
    int port = FreeLoopbackPort();
    door.Start(tree, node, {{"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port)}});
    ASSERT_TRUE(caller.ConnectTelnet(port, kStartMs));
  }
  void StartPty(int node = 1) {
    tree.WriteNode(node);
    // The link lies in this session's own tree. The door creates it only once it runs, so OpenPty
    // has to retry.
    std::string link = tree.root + "/com1";
    door.Start(tree, node, {{"DOOR_COM1", "pty:" + link}});
    ASSERT_TRUE(caller.OpenPty(link, kStartMs));
  }
};

TEST(DoorE2e, TelnetCallerWritesATagAndTheWallIsExact) {
  Session s;
  s.StartTelnet();
  // The prompt stands below the header, so once it shows, the header checks need no waits of their
  // own.
  ASSERT_TRUE(s.caller.WaitForText("Write Your Tag. 58 Chrs Maximum. (Enter) Aborts.", kStartMs))
      << s.caller.Screen();
  EXPECT_NE(s.caller.Screen().find("|  gRAFF0 wALL!! v1.0"), std::string::npos) << s.caller.Screen();
  EXPECT_NE(s.caller.Screen().find("tOTAL tAGS wRITTEN:    000  |"), std::string::npos) << s.caller.Screen();
  s.caller.Send("Hello wall\r");
  ASSERT_TRUE(s.caller.WaitForText("Choose Your Alias (Return=Handle) >:", kStepMs)) << s.caller.Screen();
  s.caller.Send("\r");
  ASSERT_TRUE(s.caller.WaitForText("Choose Tag Color >:", kStepMs)) << s.caller.Screen();
  // Keys count colours in ANSI order, the wall in PC attribute order: key 4 is blue and is stored
  // as @X01, while key 1 is red and is stored as @X04.
  s.caller.Send("4");
  ASSERT_TRUE(s.caller.WaitForText("Choose Handle Color >:", kStepMs)) << s.caller.Screen();
  s.caller.Send("7");
  ASSERT_TRUE(s.caller.WaitForText("Processing..........done!", kStepMs)) << s.caller.Screen();
  EXPECT_EQ(s.door.Wait(kStepMs), 0) << s.door.stderrText;
  // The wall is fifteen lines and then the counter. A first tag takes the bottom line, with
  // fourteen empty ones above it.
  EXPECT_EQ(s.tree.ReadDoorFile("graffo.dat"),
            EmptyLines(14) + StoredLine("@X01", "Hello wall", "@X07", "Sysop Sam") + "\r\n1\r\n");
}

TEST(DoorE2e, PtyCallerSeesThePromptsWhereTheyBelong) {
  Session s;
  s.StartPty();
  // Header: the clear line, four rows of lettering and a blank row; then the panel from row 7.
  ASSERT_TRUE(s.caller.WaitForText("Aborts.", kStartMs)) << s.caller.Screen();
  // Four characters of "  >:" and a blank put the input at column 6. Its 58 columns end at 63, and
  // after a blank the ":<" stands at 65, which is offset 64 in the row.
  ASSERT_TRUE(s.caller.WaitForCursor(11, 6, kStepMs)) << s.caller.Screen();
  EXPECT_EQ(s.caller.Row(11).substr(0, 4), "  >:");
  EXPECT_EQ(s.caller.Row(11).substr(64, 2), ":<");
  EXPECT_EQ(s.caller.Row(7).substr(0, 2), " .");
  EXPECT_EQ(s.caller.Row(10).substr(0, 40), "  Write Your Tag. 58 Chrs Maximum. (Ente");
  s.caller.Send(std::string(58, 'x') + "y\r");  // the 59th character is ignored
  // The prompt is 39 characters long, so input starts at column 40.
  ASSERT_TRUE(s.caller.WaitForCursor(11, 40, kStepMs)) << s.caller.Screen();
  EXPECT_EQ(s.caller.Row(11).substr(0, 39), "  Choose Your Alias (Return=Handle) >: ");
  s.caller.Send("Ace\r");
  ASSERT_TRUE(s.caller.WaitForText("Choose Tag Color >:", kStepMs)) << s.caller.Screen();
  s.caller.Send("1");
  ASSERT_TRUE(s.caller.WaitForText("Choose Handle Color >:", kStepMs)) << s.caller.Screen();
  s.caller.Send("9");  // any key outside 1..7 is white
  ASSERT_TRUE(s.caller.WaitForText("done!", kStepMs)) << s.caller.Screen();
  EXPECT_EQ(s.door.Wait(kStepMs), 0) << s.door.stderrText;
  EXPECT_EQ(s.tree.ReadDoorFile("graffo.dat"),
            EmptyLines(14) + StoredLine("@X04", std::string(58, 'x'), "@X07", "Ace") + "\r\n1\r\n");
}

TEST(DoorE2e, EmptyTagAbortsAndStoresNothing) {
  Session s;
  s.tree.WriteDoorFile("graffo.dat", EmptyLines(14) + "  @X04old tag\r\n41\r\n");
  s.StartTelnet();
  // The stored 41 shows as 0041, and an empty wall as 000: two zeros precede the number, whatever
  // its width.
  ASSERT_TRUE(s.caller.WaitForText("0041", kStartMs)) << s.caller.Screen();
  ASSERT_TRUE(s.caller.WaitForText("Aborts.", kStartMs));
  s.caller.Send("\r");
  ASSERT_TRUE(s.caller.WaitForText("Abort!..", kStepMs)) << s.caller.Screen();
  EXPECT_EQ(s.door.Wait(kStepMs), 0) << s.door.stderrText;
  EXPECT_EQ(s.tree.ReadDoorFile("graffo.dat"), EmptyLines(14) + "  @X04old tag\r\n41\r\n");
}

TEST(DoorE2e, CallerWhoHangsUpAtTheAliasPromptStoresNothing) {
  Session s;
  s.StartTelnet();
  ASSERT_TRUE(s.caller.WaitForText("Aborts.", kStartMs));
  s.caller.Send("gone soon\r");
  ASSERT_TRUE(s.caller.WaitForText("Return=Handle", kStepMs)) << s.caller.Screen();
  // The tag is already entered but the alias is not, so a door that stored the tag before the last
  // answer would fail here.
  s.caller.Hangup();
  EXPECT_EQ(s.door.Wait(kStepMs), 0) << s.door.stderrText;
  EXPECT_NE(s.door.stderrText.find("Lost carrier"), std::string::npos) << s.door.stderrText;
  EXPECT_EQ(s.tree.ReadDoorFile("graffo.dat"), "");
}

TEST(DoorE2e, StoredMacrosAndControlCharactersDoNothingForTheNextCaller) {
  Session s;
  s.tree.WriteDoorFile(
      "graffo.dat",
      EmptyLines(14) + "  @X04evil @HANGUP@ @PAUSE@ @GOTOXY:1,1@ \x01 \x1b[2J @X02green\r\n3\r\n");
  s.StartTelnet();
  ASSERT_TRUE(s.caller.WaitForText("Aborts.", kStartMs)) << s.caller.Screen();
  std::string screen = s.caller.Screen();
  EXPECT_NE(screen.find("evil @HANGUP@ @PAUSE@ @GOTOXY:1,1@"), std::string::npos) << screen;
  // Colour codes must still work: @X02 becomes green on black, while the other macros stay plain
  // text.
  EXPECT_NE(s.caller.Received().find("\x1b[0;32;40mgreen"), std::string::npos);
  // An obeyed @GOTOXY:1,1@ would send this sequence. The raw bytes are searched because a cursor
  // move leaves no mark on the screen.
  EXPECT_EQ(s.caller.Received().find("\x1b[1;1H"), std::string::npos);
  EXPECT_FALSE(s.caller.Closed());
  s.caller.Send("\r");
  EXPECT_EQ(s.door.Wait(kStepMs), 0) << s.door.stderrText;
}

TEST(DoorE2e, TwentyNodesWritingAtOnceLoseNoTag) {
  BbsTree tree("twenty");
  constexpr int kNodes = 20;
  std::vector<DoorProcess> doors(kNodes);
  // Sized at once because a Caller can't be copied, so the vector could not grow later.
  std::vector<Caller> callers(kNodes);
  for (int i = 0; i < kNodes; ++i) {
    tree.WriteNode(i + 1);
    int port = FreeLoopbackPort();
    doors[i].Start(tree, i + 1, {{"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port)}});
    ASSERT_TRUE(callers[i].ConnectTelnet(port, kStartMs));
  }
  // Every door must be at its prompt before any caller types, so that the twenty writes overlap on
  // the one shared wall.
  for (int i = 0; i < kNodes; ++i) ASSERT_TRUE(callers[i].WaitForText("Aborts.", kStartMs)) << i;
  // All answers go ahead of their prompts: the first Return ends the tag, the second keeps the
  // handle, then 4 and 7 pick the colours.
  for (int i = 0; i < kNodes; ++i) callers[i].Send("tag " + std::to_string(i + 1) + "\r\r47");
  for (int i = 0; i < kNodes; ++i) {
    callers[i].Pump(10);
    EXPECT_EQ(doors[i].Wait(kStartMs), 0) << i << doors[i].stderrText;
  }
  std::string wall = tree.ReadDoorFile("graffo.dat");
  EXPECT_NE(wall.find("\r\n20\r\n"), std::string::npos) << wall;
  int lines = 0;
  for (int i = 1; i <= kNodes; ++i)
    lines += wall.find(Pad("tag " + std::to_string(i), 58)) != std::string::npos;
  // The counter reaches 20, but the wall holds fifteen lines, so five of the twenty tags have
  // scrolled off. Which ones depends on the order of writing, so only their number is checked.
  EXPECT_EQ(lines, 15) << wall;
}

}  // namespace
