// The options every program of the package takes, after the GNU standards: --help and --version on
// standard output with exit 0, any other option as a line naming it and the usage on standard error
// with exit 2. Programs with options of their own parse those first and hand the rest here.
#pragma once

struct ProgramHelpRecord {
  const char* name;   // the program's name, as --version prints it and messages start
  const char* usage;  // the usage line or lines, each ending in a newline
  const char* help;   // what --help prints after the usage: the arguments, the settings, the manual
};

// Which words count as options. Most programs take every word that starts with '-' (but "-" alone);
// the door takes only "--..." and '-' followed by a letter, since its node number may be "-5" or "$7".
enum class OptionWords { kAnyDash, kDashLetter };

bool IsOptionWord(const char* word, OptionWords words);

// Looks at every argument in order and acts on the first option: --help or -h, --version or -V, or
// an unknown one. Returns the exit code the program ends with then (0 or 2), or -1 when there was no
// option and the program goes on.
int TakeStandardOptions(const ProgramHelpRecord& program, int argc, char* const* argv, OptionWords words);
