// The telnet fuzz target built as an ordinary function for the seed replay.
#define LLVMFuzzerTestOneInput FuzzTelnet
#include "tests/fuzz/telnet.cpp"
