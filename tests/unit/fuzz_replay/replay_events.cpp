// The events fuzz target built as an ordinary function for the seed replay.
#define LLVMFuzzerTestOneInput FuzzEvents
#include "tests/fuzz/events.cpp"
