// bbsfiles: command-line front of the bbsfiles library; writes the BBS's binary files from a text
// description on standard input (or a file) and dumps existing ones back to that text.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "host/program_options.h"
#include "tools/bbsfiles/bbsfiles.h"

namespace {

// After the standard options, main reads an action, a kind and a path, and each valid action and
// kind pair leads to one library call. Those calls return false with a message on failure, which
// becomes exit status 1. Words that fit no pair print the usage and give status 2.
constexpr ProgramHelpRecord kHelp = {
    "bbsfiles",
    "usage: bbsfiles write config|dropfile|strings FILE [TEXTFILE]\n"
    "       bbsfiles dump  config|dropfile|strings FILE\n",
    "\n"
    "write builds FILE (CONFIG.<n>, QUODOOR.<n> or KPDOOR.<n>, STRS<l>.<n>) from the description in\n"
    "TEXTFILE or on standard input; dump prints FILE as such a description.\n"
    "\n"
    "A record description has one 'name = value' a line, names as in kit/frame/records.h:\n"
    "  userName = JOHN              sysopMacro[3] = \"Hello\\r\\n\"     portSpeed = 0x9600\n"
    "  localMode = true             parity = E                        byte[1600] = 0x41\n"
    "Quotes keep blanks; escapes \\\\ \\\" \\n \\r \\t \\e \\xHH; unnamed bytes are zero; '#' starts a "
    "comment line.\n"
    "A string table description: 'count = 200' (records written) and 'string[71] = Press any key'.\n"
    "See bbsfiles(1).\n",
};

// Writes to stderr so that stdout carries nothing but a dump, and returns the status so callers
// can end with it directly.
int Usage() {
  std::fputs(kHelp.usage, stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "bbsfiles: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A result of zero or more is the exit status to end with; a negative one lets the run go on.
  if (const int code = TakeStandardOptions(kHelp, argc, argv, OptionWords::kAnyDash); code >= 0) return code;
  // argc counts the program name, so "bbsfiles dump config" gives 3 and stops here, before argv[3]
  // is used as the path.
  if (argc < 4) return Usage();
  const std::string action = argv[1], kind = argv[2], path = argv[3];
  std::string error;
  if (action == "write") {
    std::string text;
    if (argc > 4) {
      std::vector<uint8_t> bytes;
      if (!ReadBytesFile(argv[4], &bytes, &error)) return Fail(error);
      text.assign(bytes.begin(), bytes.end());
    } else {
      // Stream buffer iterators skip no whitespace, so the line breaks that separate settings
      // survive.
      text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    bool ok = false;
    if (kind == "config") {
      ok = WriteNodeConfigFile(path, text, &error);
    } else if (kind == "dropfile") {
      ok = WriteDropFile(path, text, &error);
    } else if (kind == "strings") {
      ok = WriteStringTableFile(path, text, &error);
    } else {
      return Usage();
    }
    return ok ? 0 : Fail(path + ": " + error);
  }
  if (action == "dump") {
    std::string text;
    bool ok = false;
    if (kind == "config") {
      ok = DumpNodeConfigFile(path, &text, &error);
    } else if (kind == "dropfile") {
      ok = DumpDropFileFile(path, &text, &error);
    } else if (kind == "strings") {
      ok = DumpStringTableFile(path, &text, &error);
    } else {
      return Usage();
    }
    if (!ok) return Fail(error);
    // Reached only on success, so a failed dump leaves stdout empty; fputs adds no newline of its
    // own.
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  return Usage();
}
