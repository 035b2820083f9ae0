// The translator fuzz target built as an ordinary function for the seed replay.
#define LLVMFuzzerTestOneInput FuzzTranslator
#include "tests/fuzz/translator.cpp"
