// Loading the tty console module: the module built beside the programs fills the whole table, and
// what cannot be loaded is refused with a message that names the file and the loader's reason.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/tty_module_loader.h"
#include "tests/support/support.h"

namespace {

const std::string kBuiltModule = std::string(GRAFFO_BINARY_DIR) + "/" + kTtyModuleFile;

TEST(TtyModule, TheBuiltModuleIsFoundBesideTheProgramAndFillsTheTable) {
  EXPECT_EQ(TtyModulePath(), kBuiltModule);
  TtyModuleRecord module = {};
  std::string error;
  ASSERT_TRUE(LoadTtyModule(kBuiltModule, &module, &error)) << error;
  EXPECT_EQ(module.version, kTtyModuleVersion);
  EXPECT_NE(module.start, nullptr);
  EXPECT_NE(module.poll, nullptr);
  EXPECT_NE(module.flush, nullptr);
  EXPECT_NE(module.waitFd, nullptr);
  EXPECT_NE(module.close, nullptr);
  // Nothing was opened: the module's terminal is closed until start.
  EXPECT_LT(module.waitFd(), 0);
}

TEST(TtyModule, EntryPointRefusesAnotherVersion) {
  TtyHostRecord host = *ProgramTtyHost();
  host.version = kTtyModuleVersion + 1;
  TtyModuleRecord module = {};
  EXPECT_EQ(GraffoTtyModule(&host, &module), 0);
  EXPECT_EQ(module.start, nullptr);
}

class TtyModuleLoad : public TempDirTest {};

TEST_F(TtyModuleLoad, WhatCannotBeLoadedIsNamedWithTheReason) {
  WriteFileBytes(dir().File("junk.so"), "not a shared object\n");
  // A shared object without the entry point: the C library this test runs on.
  Dl_info libc = {};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&getpid), &libc), 0);
  struct Case {
    std::string path;
    std::string reason;  // what the message says after the file's name
  } cases[] = {
      {dir().File("missing.so"), "cannot open shared object file: No such file or directory"},
      {dir().File("junk.so"), "file too short"},
      {libc.dli_fname, "undefined symbol: GraffoTtyModule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TtyModuleRecord module = {};
    std::string error;
    EXPECT_FALSE(LoadTtyModule(c.path, &module, &error));
    EXPECT_EQ(error.rfind("cannot load " + c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(module.start, nullptr);
  }
}

}  // namespace
