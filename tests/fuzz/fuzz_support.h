// Set-up shared by the fuzz targets: the machine a kit parser needs (POSIX files, the virtual
// clock, an empty keyboard) and one scratch directory per process. Harness code only.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/posix_files.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "tests/support/kit_reset.h"

// A parser that ends the program has either met a stop its harness should have kept away from, or
// found a fault: both are reported as a crash, so the fuzzer keeps the input.
inline void FuzzAbortOnExit(int code) {
  std::fprintf(stderr, "the program ended with exit code %d\n", code);
  std::abort();
}

// The same start for every input, so a reproducer behaves as it did in the fuzzer.
inline void FuzzResetMachine() {
  static const bool hooked = [] {
    AddExitHook(FuzzAbortOnExit);
    return true;
  }();
  (void)hooked;
  InstallPosixFileSystem();
  UseVirtualClock(2024, 5, 17, 10, 0, 0);
  KeyboardClear();
  // Every global record as a test starts from; each target then sets only its own values.
  ResetKitState();
}

// A directory under /tmp made on first use and removed at a normal process end. The name is kept on
// the heap so that it outlives the exit handler that removes the directory.
inline const std::string& FuzzScratchDir() {
  static const std::string* const dir = [] {
    char pattern[] = "/tmp/graffo-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    auto* name = new std::string(made);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(FuzzScratchDir(), ec);
    });
    return name;
  }();
  return *dir;
}

inline void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// A harness check: a broken property is reported as a crash on this input.
#define FUZZ_CHECK(cond)                                                                  \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)
