// A caller in a web browser: the shipped contrib/graffo-web.html with xterm.js, served by websockify
// as contrib/graffo-websockify.service runs it, in front of a telnet listener that starts
// graffo-launch --telnet per connection as graffo.socket does. Headless chromium, driven by
// tests/e2e/browser/browser_caller.mjs, types a tag and reads the screen back from the terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/door/launch_bbs.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

// A folder holding xterm.js and xterm.css as a browser loads them: Debian's where its build is one
// for browsers (bookworm's libjs-xterm 3.8.1 ships a CommonJS stub only), else the one that
// scripts/setup-deps.sh installs from npm for this test; empty when there is neither.
std::string XtermFolder(const std::string& scratch) {
  const std::string debian = "/usr/share/javascript/xterm";
  const std::string script = ReadFileBytes(debian + "/xterm.js");
  if (!script.empty() && script.find("require(") == std::string::npos) return debian;
  const std::string npm = std::string(GRAFFO_SOURCE_DIR) + "/tests/e2e/browser/node_modules/@xterm/xterm";
  if (!fs::exists(npm + "/lib/xterm.js")) return "";
  fs::create_directory(scratch);
  fs::create_symlink(npm + "/lib/xterm.js", scratch + "/xterm.js");
  fs::create_symlink(npm + "/css/xterm.css", scratch + "/xterm.css");
  return scratch;
}

struct Listener2 {
  DoorProcess process;
  ~Listener2() {
    if (process.pid > 0) kill(-process.pid, SIGTERM);
    process.Wait(kLaunchStepMs);
  }
};

TEST(BrowserE2e, ACallerInChromiumStoresATagThroughWebsockify) {
  for (const char* tool : {"/usr/bin/chromium", "/usr/bin/websockify", "/usr/bin/node", "/usr/bin/socat"})
    if (access(tool, X_OK) != 0)
      GTEST_SKIP() << tool << " is not installed (scripts/setup-deps.sh installs it)";
  Bbs bbs;
  const std::string web = bbs.tree.root + "/web";
  fs::create_directory(web);
  const std::string xterm = XtermFolder(bbs.tree.root + "/xterm");
  if (xterm.empty()) GTEST_SKIP() << "no browser build of xterm.js (scripts/setup-deps.sh installs one)";
  fs::copy_file(std::string(GRAFFO_SOURCE_DIR) + "/contrib/graffo-web.html", web + "/index.html");
  // A wall with a tag already, in colour and with code page 437 blocks, as a caller finds one.
  std::string wall;
  for (int i = 0; i < 14; ++i) wall += "\r\n";
  bbs.tree.WriteDoorFile(
      "graffo.dat",
      wall + StoredLine("@X0E", "\xdb\xb2\xb1\xb0 first on the wall", "@X0B", "Sysop") + "\r\n1\r\n");
  fs::create_symlink(xterm, web + "/xterm");

  // The telnet door per connection, as graffo.socket and graffo@.service run it.
  const int doorPort = FreeLoopbackPort(), webPort = FreeLoopbackPort();
  Listener2 door, websockify;
  StartInWall(&door.process, bbs,
              {"socat", "TCP-LISTEN:" + std::to_string(doorPort) + ",bind=127.0.0.1,reuseaddr,fork",
               "EXEC:" + BuiltProgram("graffo-launch") + " --telnet"},
              {});
  // websockify as the shipped unit starts it, on this run's folder and ports.
  std::istringstream exec(
      UnitValue(std::string(GRAFFO_SOURCE_DIR) + "/contrib/graffo-websockify.service", "ExecStart"));
  std::vector<std::string> command;
  for (std::string word; exec >> word;) command.push_back(word);
  ASSERT_EQ(command, (std::vector<std::string>{"/usr/bin/websockify", "--web", "/srv/graffo-web", "8023",
                                               "127.0.0.1:2323"}));
  command[2] = web;
  command[3] = "127.0.0.1:" + std::to_string(webPort);
  command[4] = "127.0.0.1:" + std::to_string(doorPort);
  StartInWall(&websockify.process, bbs, command, {});
  ASSERT_TRUE(Accepting(webPort)) << (websockify.process.Wait(0), websockify.process.stderrText);

  const std::string shot = std::string(GRAFFO_BINARY_DIR) + "/browser-caller.png";
  const ProcessResult browser =
      RunProcess({"/usr/bin/node", std::string(GRAFFO_SOURCE_DIR) + "/tests/e2e/browser/browser_caller.mjs",
                  "http://127.0.0.1:" + std::to_string(webPort) + "/", "In a browser", shot},
                 {}, "", 45000);
  EXPECT_EQ(browser.exitCode, 0) << browser.stdoutText << browser.stderrText;
  EXPECT_NE(browser.stdoutText.find("  In a browser"), std::string::npos) << browser.stdoutText;
  EXPECT_NE(bbs.tree.ReadDoorFile("graffo.dat").find(StoredTag("In a browser", "Guest")), std::string::npos);
  EXPECT_TRUE(fs::exists(shot));
}

}  // namespace
