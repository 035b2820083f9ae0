// The records fuzz target built as an ordinary function for the seed replay.
#define LLVMFuzzerTestOneInput FuzzRecords
#include "tests/fuzz/records.cpp"
