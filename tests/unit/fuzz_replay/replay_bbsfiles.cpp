// The bbsfiles fuzz target built as an ordinary function for the seed replay.
#define LLVMFuzzerTestOneInput FuzzBbsfiles
#include "tests/fuzz/bbsfiles.cpp"
