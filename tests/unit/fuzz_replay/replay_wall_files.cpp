// The wall_files fuzz target built as an ordinary function for the seed replay.
#define LLVMFuzzerTestOneInput FuzzWallFiles
#include "tests/fuzz/wall_files.cpp"
