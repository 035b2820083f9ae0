// The launcher's settings: a settings file and options by the same names, each value checked, and
// a wrong line reported with the file's name and the line.
#include "launch/launch_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The text also mixes in a comment, an empty line, a CR LF ending and names with and without
// blanks around the equals sign, none of which may reach a value.
TEST(LaunchSettings, ASettingsFileSetsEveryName) {
  LaunchSettings s;
  std::string error;
  ASSERT_TRUE(ApplySettingsText(
      "graffo-launch.conf",
      "# a comment\n\nboard-name = The Wall BBS \r\nsysop-name=Zed\ntime-limit = 15\n"
      "charset = utf8\ntree-dir = /run/graffo\ndoor = /opt/graffo\nline = stdio\n"
      "node = 4\nnodes = 3-9\nwall-dir = /srv/wall\nlock-dir = /var/lock/graffo\nuser = Visitor\n",
      &s, &error))
      << error;
  // The blank and the CR after the value are trimmed, while the blanks inside it stay.
  EXPECT_EQ(s.boardName, "The Wall BBS");
  EXPECT_EQ(s.sysopName, "Zed");
  EXPECT_EQ(s.timeLimitMinutes, 15);
  EXPECT_EQ(s.charset, "utf8");
  EXPECT_EQ(s.treeDir, "/run/graffo");
  EXPECT_EQ(s.doorPath, "/opt/graffo");
  EXPECT_EQ(s.line, "stdio");
  EXPECT_EQ(s.node, 4);
  // One setting fills two fields: "3-9" is split into the first and the last node.
  EXPECT_EQ(s.firstNode, 3);
  EXPECT_EQ(s.lastNode, 9);
  EXPECT_EQ(s.wallDir, "/srv/wall");
  EXPECT_EQ(s.lockDir, "/var/lock/graffo");
  EXPECT_EQ(s.userName, "Visitor");

  // A single number is a range of one node. The record still holds 3 to 9 from above, so both ends
  // must be overwritten.
  ASSERT_TRUE(ApplySetting("nodes", "7", &s, &error)) << error;
  EXPECT_EQ(s.firstNode, 7);
  EXPECT_EQ(s.lastNode, 7);
}

TEST(LaunchSettings, WrongValuesAreRefusedWithTheirName) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"time-limit = 0\n", "f line 1: time-limit '0': minutes, 1 to 1440"},
      {"\ntime-limit = ten\n", "f line 2: time-limit 'ten': minutes, 1 to 1440"},
      {"charset = latin1\n", "f line 1: charset 'latin1': cp437, utf8 or auto"},
      {"node = 226\n", "f line 1: node '226': a node number, 1 to 225"},
      {"nodes = 9-3\n", "f line 1: nodes '9-3': a node range such as 1-16, within 1 to 225"},
      {"nodes = 1-\n", "f line 1: nodes '1-': a node range such as 1-16, within 1 to 225"},
      {"user =\n", "f line 1: user '': a user name"},
      {"colour = red\n", "f line 1: unknown setting 'colour'"},
      {"just text\n", "f line 1: expected 'name = value'"},
  };
  for (const auto& c : cases) {
    LaunchSettings s;
    std::string error;
    EXPECT_FALSE(ApplySettingsText("f", c.text, &s, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// The installed settings file states the defaults: its lines leave every setting as it was, and
// each commented-out example is a value the launcher takes.
TEST(LaunchSettings, TheInstalledSettingsFileHoldsTheDefaults) {
  std::ifstream in(std::string(GRAFFO_SOURCE_DIR) + "/packaging/launch.conf");
  std::stringstream text;
  text << in.rdbuf();
  // A file that could not be opened would give an empty text, which would change no setting and
  // pass the comparisons below.
  ASSERT_FALSE(text.str().empty());
  LaunchSettings s;
  std::string error;
  ASSERT_TRUE(ApplySettingsText("launch.conf", text.str(), &s, &error)) << error;
  const LaunchSettings defaults;
  EXPECT_EQ(s.boardName, defaults.boardName);
  EXPECT_EQ(s.sysopName, defaults.sysopName);
  EXPECT_EQ(s.timeLimitMinutes, defaults.timeLimitMinutes);
  EXPECT_EQ(s.userName, defaults.userName);
  EXPECT_EQ(s.firstNode, defaults.firstNode);
  EXPECT_EQ(s.lastNode, defaults.lastNode);
  EXPECT_EQ(s.wallDir, defaults.wallDir);
  EXPECT_EQ(s.charset, defaults.charset);
  EXPECT_EQ(s.node, defaults.node);

  int examples = 0;
  // str() above copied the text without moving the read position, so this loop starts at the first
  // line.
  for (std::string line; std::getline(text, line);) {
    // An example has its name right after the #, as in "#node = 4"; a # followed by a blank is
    // prose, even with an equals sign in it. The order matters: line[1] is looked at only once the
    // line is known to hold more than the #.
    if (line.rfind("#", 0) != 0 || line.find(" = ") == std::string::npos || line[1] == ' ') continue;
    ++examples;
    LaunchSettings example;
    // Each example is tried alone on fresh settings with its # removed, so one cannot hide a fault
    // in the next.
    EXPECT_TRUE(ApplySettingsText("launch.conf", line.substr(1), &example, &error)) << error;
  }
  // Without this the loop would pass even if the file's layout changed and no line counted as an
  // example.
  EXPECT_GT(examples, 0);
}

// The program's name and its bin folder are dropped and etc/graffo/launch.conf is put after what
// remains, so /opt/graffo/bin gives /opt/graffo/etc. The prefix /usr is the exception: it uses
// /etc, as does a program in /bin.
TEST(LaunchSettings, TheDefaultSettingsFileFollowsTheProgramsPrefix) {
  const struct {
    const char* program;
    const char* file;
  } cases[] = {
      {"/usr/bin/graffo-launch", "/etc/graffo/launch.conf"},
      {"/usr/local/bin/graffo-launch", "/usr/local/etc/graffo/launch.conf"},
      {"/opt/graffo/bin/graffo-launch", "/opt/graffo/etc/graffo/launch.conf"},
      {"/bin/graffo-launch", "/etc/graffo/launch.conf"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultSettingsPath(c.program), c.file) << c.program;
}

}  // namespace
