// --help, --version and the unknown-option error, the same for every program. Output goes through
// stdio directly: this runs before any backend, and stdout is the caller's line only once the door runs.
#include "host/program_options.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

enum class Action { kHelp, kVersion };

struct OptionRecord {
  const char* word;  // as typed
  Action action;     // what it does
};

constexpr OptionRecord kOptions[] = {
    {"--help", Action::kHelp},
    {"-h", Action::kHelp},
    {"--version", Action::kVersion},
    {"-V", Action::kVersion},
};

}  // namespace

bool IsOptionWord(const char* word, OptionWords words) {
  if (word[0] != '-' || word[1] == '\0') return false;
  if (words == OptionWords::kAnyDash) return true;
  return word[1] == '-' || std::isalpha(static_cast<unsigned char>(word[1]));
}

int TakeStandardOptions(const ProgramHelpRecord& program, int argc, char* const* argv, OptionWords words) {
  for (int i = 1; i < argc; ++i) {
    if (!IsOptionWord(argv[i], words)) continue;
    for (const OptionRecord& o : kOptions) {
      if (std::strcmp(argv[i], o.word) != 0) continue;
      if (o.action == Action::kHelp) {
        std::fputs(program.usage, stdout);
        std::fputs(program.help, stdout);
      } else {
        std::printf("%s %s\n", program.name, GRAFFO_VERSION);
      }
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "%s: unknown option '%s'\n", program.name, argv[i]);
    std::fputs(program.usage, stderr);
    return 2;
  }
  return -1;
}
