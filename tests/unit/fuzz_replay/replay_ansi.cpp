// The ansi fuzz target built as an ordinary function for the seed replay.
#define LLVMFuzzerTestOneInput FuzzAnsi
#include "tests/fuzz/ansi.cpp"
