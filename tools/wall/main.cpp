// graffo-wall [DIR] list | remove N | clear | export | check | repair: the sysop's wall tool. Parses
// the command line, moves into the wall's folder and runs the command on the POSIX file system.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/posix_files.h"
#include "host/real_clock.h"
#include "tools/wall/wall_tool.h"

namespace {

// Turns the command line into one call of a wall command. Options are taken first, then an
// optional folder, then the command with its slot number if it has one; a mistake in any of them
// ends the run before the wall is touched. The commands work on file names relative to the current
// directory, so the move into the folder comes before them. They fill two strings, which are
// printed at the end, and their result becomes the exit status.
const char kUsage[] = "usage: graffo-wall [--raw] [DIR] list|remove N|clear|export|check|repair\n";

const char kHelp[] =
    "Shows and changes the tag wall graffo.dat in DIR (default: the current directory).\n"
    "\n"
    "  list      the fifteen slots, oldest first, with who wrote each tag (from graffo.log), and the count\n"
    "  remove N  removes the tag in slot N: the older tags move down, an empty slot enters at the top\n"
    "  clear     empties every slot; the count stays\n"
    "  export    the wall as tab-separated text\n"
    "  check     reports what the door would refuse or cut; exits 1 when it finds something\n"
    "  repair    rewrites such a wall in the door's form, keeping the old one in graffo.bak\n"
    "\n"
    "  -r, --raw      list the stored bytes, colour codes and all\n"
    "  -h, --help     this help\n"
    "  -V, --version  the version\n"
    "\n"
    "Changes take the wall's lock, as the door does; removed tags are kept in graffo.removed.\n"
    "Exit status: 0 done, 1 check found problems or nothing to remove, 2 usage, 3 a file error.\n";

// Exact, case-sensitive match. It also decides whether the first word is a folder, so a folder
// called "list" has to be given as "./list".
bool IsCommand(const std::string& word) {
  for (const char* c : {"list", "remove", "clear", "export", "check", "repair"}) {
    if (word == c) return true;
  }
  return false;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return kWallToolUsage;
}

}  // namespace

int main(int argc, char** argv) {
  static const option kOptions[] = {{"raw", no_argument, nullptr, 'r'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  WallListOptions listOptions;
  // Each long option maps to its short letter, so one switch serves both; -1 marks the end of the
  // options.
  for (int c; (c = getopt_long(argc, argv, "rhV", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'r':
        listOptions.raw = true;
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return kWallToolOk;
      case 'V':
        std::puts("graffo-wall " GRAFFO_VERSION);
        return kWallToolOk;
      default:
        return Usage();
    }
  }
  std::vector<std::string> args(argv + optind, argv + argc);
  // With "/bbs/wall remove 3" the folder is copied and taken off, leaving "remove" and "3", so the
  // code below finds the command at args[0] either way.
  if (!args.empty() && !IsCommand(args[0])) {
    const std::string dir = args[0];
    args.erase(args.begin());
    if (args.empty() || !IsCommand(args[0])) return Usage();
    if (chdir(dir.c_str()) != 0) {
      std::fprintf(stderr, "graffo-wall: %s: %s\n", dir.c_str(), std::strerror(errno));
      return kWallToolIoError;
    }
  }
  if (args.empty()) return Usage();
  const std::string command = args[0];
  int slot = 0;
  if (command == "remove") {
    if (args.size() != 2) return Usage();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would make
    // a good number look bad.
    errno = 0;
    const long n = std::strtol(args[1].c_str(), &end, 10);
    // "12x" fails because end stops at the x, an empty word by its own test, and 0 and 16 by the
    // range, which also makes the cast to int fit.
    if (args[1].empty() || *end != '\0' || errno != 0 || n < 1 || n > 15) {
      std::fprintf(stderr, "graffo-wall: slot '%s' is not a number from 1 to 15\n", args[1].c_str());
      return kWallToolUsage;
    }
    slot = static_cast<int>(n);
  } else if (args.size() != 1) {
    return Usage();
  }

  InstallPosixFileSystem();
  InstallRealClock();
  // Output sent to a pipe or file gets no colour sequences, and raw wins over colour. Only list
  // looks at these options.
  listOptions.colour = !listOptions.raw && isatty(STDOUT_FILENO);
  std::string out, err;
  int status = kWallToolOk;
  if (command == "list") {
    status = WallList(listOptions, out, err);
  } else if (command == "remove") {
    status = WallRemove(slot, out, err);
  } else if (command == "clear") {
    status = WallClear(out, err);
  } else if (command == "export") {
    status = WallExport(out, err);
  } else if (command == "check") {
    // The command is known to be one of the six by now, so the last branch can only be repair.
    status = WallCheck(out, err);
  } else {
    status = WallRepair(out, err);
  }
  // Both strings are printed whatever the status: list, for one, shows the slots and also reports
  // a count that is not a number, with status 1.
  std::fputs(out.c_str(), stdout);
  std::fputs(err.c_str(), stderr);
  return status;
}
