// graffo-launch: runs the door for one caller. With a drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF)
// it takes the caller a BBS hands over; with --stdio or --telnet it takes one on standard input and
// output, on the first free node. Either way it writes a private tree of fresh records for that one
// run, starts graffo on it in the current directory, removes the tree and exits with the door's code.
#include <getopt.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/program_options.h"
#include "host/regular_file.h"
#include "launch/caller_line.h"
#include "launch/drop_run.h"
#include "launch/launch_check.h"
#include "launch/launch_process.h"
#include "launch/launch_settings.h"
#include "launch/session_plan.h"

namespace {

constexpr int kExitFailure = 1;  // a bad drop file or settings, no free node, a door that cannot start
constexpr int kExitUsage = 2;    // a wrong command line
constexpr size_t kMostSettingsBytes = 1024 * 1024;  // a settings file is a few lines

constexpr ProgramHelpRecord kProgram = {
    "graffo-launch",
    "usage: graffo-launch [OPTION...] DROPFILE | graffo-launch --stdio|--telnet [OPTION...]\n",
    "Runs the graffo door for one caller, on a private tree of fresh records made for that run.\n"
    "\n"
    "DROPFILE is a DOOR32.SYS, DOOR.SYS or DORINFOn.DEF, or the folder that holds one.\n"
    "  --stdio             no drop file: the caller is on standard input and output\n"
    "  --telnet            the same, speaking telnet\n"
    "  --check             print what the drop file holds, line by line, the node, line, charset and\n"
    "                      folders a run would use, and every problem found; start nothing\n"
    "  --config FILE       read settings from FILE ('name = value' lines, names as the options below)\n"
    "                      (default: the installed launch.conf, when there is one)\n"
    "  --board-name NAME   board name where the drop file has none (default 'graffo BBS')\n"
    "  --sysop-name NAME   sysop name where the drop file has none (default 'Sysop')\n"
    "  --time-limit MIN    minutes of a --stdio/--telnet session (default 10)\n"
    "  --user NAME         the caller's name in a --stdio/--telnet session (default 'Guest')\n"
    "  --nodes FIRST-LAST  nodes a --stdio/--telnet session takes the first free one of (default 1-16)\n"
    "  --wall-dir DIR      the folder the door runs in, where graffo.dat lives (default: the current one)\n"
    "  --lock-dir DIR      folder of the node locks (default: the wall's folder)\n"
    "  --node N            node number over the drop file's\n"
    "  --line VALUE        what COM1 is wired to for a remote caller (a DOOR_COM1 value)\n"
    "  --charset SET       DOOR_CHARSET for the door: cp437, utf8 or auto (default: auto for\n"
    "                      --stdio/--telnet, else the door's own, cp437)\n"
    "  --tree-dir DIR      folder for the private trees (default $TMPDIR or /tmp)\n"
    "  --door PATH         the door program (default: graffo beside graffo-launch)\n"
    "  --help, -h, --version, -V\n"
    "\n"
    "Exit status: the door's, 128 + N when signal N ended it, 1 when the launcher failed, 2 on usage.\n"
    "See graffo-launch(1).\n",
};

constexpr int kExitSysopEnded = 100;  // the door's status when the sysop ended it with Alt-X
constexpr int kExitBySignal = 128;    // and from here, 128 + the signal that ended it
constexpr int kDrainMs = 5000;        // the longest a turned-away caller's line is given to close cleanly
const char kBusyText[] = "All nodes are busy. Please call again later.\r\n";
const char kFailedText[] = "The door cannot be started just now. Please call again later.\r\n";
const char kCrashedText[] = "The door has stopped. Please call again later.\r\n";

// Set once the caller is known to be on standard input and output (--stdio, --telnet).
bool callerOnStdio = false;

// A line for the sysop: on standard error, and in the system log, where a launcher run by inetd,
// socat or systemd for one caller leaves it for the sysop to find.
void TellSysop(int priority, const std::string& message) {
  std::fprintf(stderr, "graffo-launch: %s\n", message.c_str());
  syslog(priority, "%s", message.c_str());
}

// The launcher fails: the sysop reads why, and a caller on standard input and output reads one
// plain line before the line closes.
int Fail(const std::string& message, int code = kExitFailure, const char* callerText = kFailedText) {
  TellSysop(LOG_ERR, message);
  if (callerOnStdio) TurnCallerAway(callerText, kDrainMs);
  return code;
}

int Usage() {
  std::fputs(kProgram.usage, stderr);
  return kExitUsage;
}

// A command line with a wrong word: what is wrong, then the usage.
int UsageError(const std::string& message) {
  Fail(message);
  return Usage();
}

// --help, --version and an unknown option, answered as every program of the package answers them.
int StandardOption(char* program, const std::string& word) {
  std::string copy = word;
  char* const words[] = {program, copy.data(), nullptr};
  return TakeStandardOptions(kProgram, 2, words, OptionWords::kAnyDash);
}

// The settings file: --config's, which must be there, or else the installed one beside the
// program's prefix, which may be missing (a build tree has none).
// *read names the file read, empty when there was none.
bool ReadSettingsFile(const std::string& configFile, LaunchSettings* settings, std::string* read,
                      std::string* error) {
  const bool given = !configFile.empty();
  const std::string path = given ? configFile : DefaultSettingsPath(ProgramBeside("graffo-launch"));
  std::string text, why;
  bool missing = false;
  if (!ReadRegularFile(path, kMostSettingsBytes, &text, &why, &missing)) {
    if (!given && missing) return true;
    *error = "cannot read the settings file " + why;
    return false;
  }
  *read = path;
  return ApplySettingsText(path, text, settings, error);
}

// --check: what a run would take and use, and every problem found, on standard output; exit 0 only
// when there is none.
int CheckOnly(const std::string& dropArg, const LaunchSettings& settings, const std::string& settingsFile) {
  const LaunchCheckRecord check = CheckLaunch(dropArg, settings, settingsFile);
  std::fputs(LaunchCheckText(check).c_str(), stdout);
  return check.problems.empty() ? 0 : kExitFailure;
}

// The settings an option may give, by name; such an option's number is its index here.
constexpr const char* kSettingNames[] = {"board-name", "sysop-name", "time-limit", "user",
                                         "nodes",      "lock-dir",   "node",       "line",
                                         "charset",    "tree-dir",   "door",       "wall-dir"};
// The other options, numbered after the settings'.
enum { kStdio = 256, kTelnet, kConfig, kHelpOption, kVersion, kCheck };

// A step's answer when the run goes on; any other answer is the status the launcher exits with,
// -1 among them (an option the standard ones cannot name).
constexpr int kGoOn = INT_MIN;

// What the command line asks for.
struct CommandLineRecord {
  bool stdioMode = false;   // --stdio
  bool telnetMode = false;  // --telnet
  bool checkOnly = false;   // --check
  bool standalone = false;  // --stdio or --telnet: no drop file
  std::string configFile;   // --config's file; empty: the installed one, if any
  std::vector<std::pair<std::string, std::string>> given;  // settings by option, over the file's
  char** words = nullptr;                                  // the words after the options
  int wordCount = 0;
};

// The options: each setting by its name, then the modes and the standard ones.
std::vector<option> LaunchOptions() {
  std::vector<option> options;
  for (size_t i = 0; i < std::size(kSettingNames); ++i)
    options.push_back({kSettingNames[i], required_argument, nullptr, static_cast<int>(i)});
  options.push_back({"stdio", no_argument, nullptr, kStdio});
  options.push_back({"telnet", no_argument, nullptr, kTelnet});
  options.push_back({"config", required_argument, nullptr, kConfig});
  options.push_back({"check", no_argument, nullptr, kCheck});
  options.push_back({"help", no_argument, nullptr, kHelpOption});
  options.push_back({"version", no_argument, nullptr, kVersion});
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// The options into *line; kGoOn, or the status of --help, --version or a wrong option.
int ReadOptions(int argc, char** argv, CommandLineRecord* line) {
  const std::vector<option> options = LaunchOptions();
  int opt;
  opterr = 0;  // the messages are the package's own
  while ((opt = getopt_long(argc, argv, ":hV", options.data(), nullptr)) != -1) {
    if (opt >= 0 && opt < static_cast<int>(std::size(kSettingNames))) {
      line->given.emplace_back(kSettingNames[opt], optarg);
    } else if (opt == kStdio || opt == kTelnet) {
      (opt == kStdio ? line->stdioMode : line->telnetMode) = true;
      callerOnStdio = true;  // a wrong word from here on is told to the caller too
    } else if (opt == kConfig) {
      line->configFile = optarg;
    } else if (opt == kCheck) {
      line->checkOnly = true;
    } else if (opt == kHelpOption || opt == 'h') {
      return StandardOption(argv[0], "--help");
    } else if (opt == kVersion || opt == 'V') {
      return StandardOption(argv[0], "--version");
    } else if (opt == ':') {
      return UsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
    } else if (optopt >= kStdio) {
      // A value given to an option that takes none (--stdio=x): getopt names that option here.
      return UsageError(std::string("option '") + argv[optind - 1] + "' takes no value");
    } else {
      // An unknown short option is named by its letter; an unknown long one by its word.
      return StandardOption(argv[0],
                            optopt ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1]);
    }
  }
  line->standalone = line->stdioMode || line->telnetMode;
  line->words = argv + optind;
  line->wordCount = argc - optind;
  return kGoOn;
}

// The modes against each other and the words after the options; kGoOn, or the usage status.
int CheckWords(const CommandLineRecord& line) {
  // A wrong count of words says which word is wrong: a folder with a blank in an unquoted command
  // line (socat's EXEC, inetd) arrives as two words.
  if (line.stdioMode && line.telnetMode) return UsageError("--stdio and --telnet exclude each other");
  if (line.checkOnly && line.standalone)
    return UsageError("--check looks at a drop file, not at --stdio or --telnet");
  if (line.standalone && line.wordCount != 0)
    return UsageError(std::string(line.telnetMode ? "--telnet" : "--stdio") + " takes no drop file, but '" +
                      line.words[0] + "' was given");
  if (!line.standalone && line.wordCount == 0)
    return UsageError("no drop file given, and no --stdio or --telnet");
  if (!line.standalone && line.wordCount != 1)
    return UsageError(std::string("one drop file, but '") + line.words[1] + "' follows '" + line.words[0] +
                      "'");
  return kGoOn;
}

// The settings file, then the options over it; kGoOn, or the usage status.
int TakeSettings(const CommandLineRecord& line, LaunchSettings* settings, std::string* settingsFile) {
  std::string error;
  if (!ReadSettingsFile(line.configFile, settings, settingsFile, &error)) return Fail(error, kExitUsage);
  for (const auto& [name, value] : line.given)
    if (!ApplySetting(name, value, settings, &error)) return Fail("--" + error, kExitUsage);
  return kGoOn;
}

// A drop file's caller: the file read, its line looked at, the plan made; kGoOn, or the failure.
int PlanDropFileCaller(const char* dropArg, const LaunchSettings& settings, SessionPlan* plan) {
  DropRunRecord run;
  std::string error;
  if (!PlanFromDropFile(dropArg, settings, true, &run, &error)) return Fail(error);
  *plan = run.plan;
  // The caller found on standard input and output must not read the sysop's messages there.
  if (plan->noConsole) KeepMessagesOffTheLine(true);
  // Which line was taken and why goes to the system log too: with the caller on all three
  // descriptors, standard error now goes nowhere.
  if (!plan->lineNote.empty()) TellSysop(plan->noConsole ? LOG_NOTICE : LOG_INFO, plan->lineNote);
  return kGoOn;
}

// The door runs in the wall's folder; the node locks are kept there unless lock-dir says otherwise.
int EnterWallFolder(const LaunchSettings& settings) {
  if (!settings.wallDir.empty() && chdir(settings.wallDir.c_str()) != 0)
    return Fail("wall-dir " + settings.wallDir + ": " + std::strerror(errno));
  ShareWithTheFoldersGroup(".");
  return kGoOn;
}

// A caller on standard input and output: the first free node locked (*lockFd) and the plan made for
// it; kGoOn, or the failure, a busy board told as such.
int PlanStandaloneCaller(const LaunchSettings& settings, bool telnet, SessionPlan* plan, int* lockFd) {
  int node = 0;
  bool busy = false;
  std::string error;
  if (!PrivateLockFolder(settings.lockDir, &error)) return Fail(error);
  std::vector<std::string> skipped;
  *lockFd =
      LockFreeNode(settings.lockDir, settings.firstNode, settings.lastNode, &node, &busy, &skipped, &error);
  for (const std::string& line : skipped) TellSysop(LOG_WARNING, line);
  if (*lockFd < 0) return Fail(error, kExitFailure, busy ? kBusyText : kFailedText);
  *plan = PlanStandaloneSession(settings, node, telnet);
  // A caller on a terminal (ssh) has the rows its window has, one of them for a page's prompt; the
  // records say so, as a BBS's would.
  if (const int rows = TerminalRows(0); rows > 1) plan->pageLength = rows > 256 ? 255 : rows - 1;
  return kGoOn;
}

// Who calls, on which node. A drop file is read before the wall's folder is entered, as its path may
// be relative to where the launcher started; a free node is taken after, its locks being kept there.
int PlanCaller(const CommandLineRecord& line, const LaunchSettings& settings, SessionPlan* plan,
               int* lockFd) {
  if (line.standalone) {
    if (const int code = EnterWallFolder(settings); code != kGoOn) return code;
    return PlanStandaloneCaller(settings, line.telnetMode, plan, lockFd);
  }
  if (const int code = PlanDropFileCaller(line.words[0], settings, plan); code != kGoOn) return code;
  return EnterWallFolder(settings);
}

// The private tree with the plan's records; kGoOn, or the failure, with no tree left behind.
int MakeNodeTree(const LaunchSettings& settings, const SessionPlan& plan, PrivateTree* tree) {
  // Trees that a launcher killed outright could not remove go first, so they do not pile up.
  SweepStaleTrees(settings.treeDir);
  std::string error;
  if (!MakePrivateTree(settings.treeDir, plan.node, tree, &error)) return Fail(error);
  if (!WriteNodeTree(tree->path, plan, ClockNow(), &error)) {
    error = tree->path + ": " + error;
    RemovePrivateTree(tree);
    return Fail(error);
  }
  return kGoOn;
}

// The door's program, node, locks and settings for this run.
DoorLaunch DoorFor(const LaunchSettings& settings, const SessionPlan& plan, const PrivateTree& tree,
                   int lockFd, bool standalone) {
  DoorLaunch launch;
  launch.program = DoorProgram(settings);
  launch.node = plan.node;
  launch.keepFds = {tree.lockFd};
  if (lockFd >= 0) launch.keepFds.push_back(lockFd);
  launch.env = {"QUORIN=" + std::string(1, kTreeDrive) + ":",
                std::string("DOOR_DRIVE_") + kTreeDrive + "=" + tree.path,
                plan.local ? std::string("DOOR_COM1") : "DOOR_COM1=" + plan.line};
  if (!settings.charset.empty()) {
    launch.env.push_back("DOOR_CHARSET=" + settings.charset);
  } else if (standalone && !std::getenv("DOOR_CHARSET")) {
    // Terminals of today are UTF-8 and of old code page 437: asking the caller's serves both. Under a
    // drop file the BBS has already chosen, and code page 437 stays.
    launch.env.push_back("DOOR_CHARSET=auto");
  }
  // With no BBS to go back to, the door ends the call itself once the caller has seen the wall.
  if (standalone) launch.env.push_back("DOOR_STANDALONE=on");
  // A door hosted per connection has no sysop watching; it must not take whatever terminal it inherits,
  // nor may a door whose caller is on the launcher's own standard input and output.
  if ((standalone || plan.noConsole) && !std::getenv("DOOR_CONSOLE"))
    launch.env.push_back("DOOR_CONSOLE=none");
  return launch;
}

// The door run on the tree, which is removed after; the door's status, or the launcher's failure.
int RunDoorOnTree(const DoorLaunch& launch, const SessionPlan& plan, PrivateTree* tree) {
  std::string error;
  bool stopped = false;
  const int code = RunDoor(launch, &error, &stopped);
  RemovePrivateTree(tree);
  if (code < 0) return Fail(error);
  if (!callerOnStdio) return code;
  // A door that failed has told the caller and said why on standard error, which inetd may send
  // nowhere: the system log keeps that it failed. The line closes cleanly, as for a caller turned
  // away. A door the launcher stopped has nothing to tell; one that a signal ended otherwise (a
  // crash, the kernel's out-of-memory killer) told nobody, so the caller gets a line here.
  const std::string node = "node " + std::to_string(plan.node);
  if (code >= kExitBySignal && !stopped) {
    TellSysop(LOG_ERR, node + ": the door was ended by signal " + std::to_string(code - kExitBySignal) +
                           " (" + strsignal(code - kExitBySignal) + ")");
    TurnCallerAway(kCrashedText, kDrainMs);
  } else if (code != 0 && code != kExitSysopEnded && code < kExitBySignal) {
    TellSysop(LOG_ERR,
              node + ": the door ended with exit status " + std::to_string(code) + " (see graffo(1))");
    TurnCallerAway("", kDrainMs);
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  BlockPipeSignal();
  // Under inetd standard error is the caller's socket: no message of the sysop's may reach it, not
  // even one about the command line or the settings file.
  KeepMessagesOffTheLine(false);
  openlog("graffo-launch", LOG_PID, LOG_DAEMON);
  CommandLineRecord line;
  if (const int code = ReadOptions(argc, argv, &line); code != kGoOn) return code;
  callerOnStdio = line.standalone && !line.checkOnly;  // --check serves no caller
  if (const int code = CheckWords(line); code != kGoOn) return code;
  LaunchSettings settings;
  std::string settingsFile;
  if (const int code = TakeSettings(line, &settings, &settingsFile); code != kGoOn) return code;
  if (line.checkOnly) return CheckOnly(line.words[0], settings, settingsFile);

  BlockLauncherSignals();
  SessionPlan plan;
  int lockFd = -1;  // the standalone caller's node lock
  if (const int code = PlanCaller(line, settings, &plan, &lockFd); code != kGoOn) return code;
  PrivateTree tree;
  if (const int code = MakeNodeTree(settings, plan, &tree); code != kGoOn) return code;
  return RunDoorOnTree(DoorFor(settings, plan, tree, lockFd, line.standalone), plan, &tree);
}
