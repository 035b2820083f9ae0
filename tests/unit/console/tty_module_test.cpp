// Loading the tty console module: the module built beside the programs fills the whole table (what
// cannot be loaded: tests/unit/modules/module_loader_test.cpp).
#include <gtest/gtest.h>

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

}  // namespace
