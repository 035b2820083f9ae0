// The drop_files fuzz target built as an ordinary function for the seed replay.
#define LLVMFuzzerTestOneInput FuzzDropFiles
#include "tests/fuzz/drop_files.cpp"
