// Loading the telnet module: the module built beside the programs fills the whole table and speaks
// telnet on a line when the program carries no telnet code of its own (what cannot be loaded:
// tests/unit/modules/module_loader_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "host/line/lines.h"
#include "host/line/telnet.h"
#include "tests/support/support.h"
#include "tests/unit/lines/line_test_util.h"

namespace {

const std::string kBuiltModule = std::string(GRAFFO_BINARY_DIR) + "/" + kTelnetModuleFile;

// The test programs link the telnet code in; these tests take it away and give it back after the
// lines (whose filters are the module's) are released.
class TelnetModuleTest : public LineTest {
 protected:
  void TearDown() override {
    LineTest::TearDown();
    UseLinkedTelnet(GraffoTelnetModule);
  }
};

TEST_F(TelnetModuleTest, TheBuiltModuleIsFoundBesideTheProgramAndFillsTheTable) {
  EXPECT_EQ(TelnetModulePath(), kBuiltModule);
  TelnetModuleRecord module = {};
  std::string error;
  ASSERT_TRUE(LoadTelnetModule(kBuiltModule, &module, &error)) << error;
  EXPECT_EQ(module.version, kTelnetModuleVersion);
  EXPECT_NE(module.open, nullptr);
  EXPECT_NE(module.greet, nullptr);
  EXPECT_NE(module.receive, nullptr);
  EXPECT_NE(module.send, nullptr);
  EXPECT_NE(module.close, nullptr);
}

TEST_F(TelnetModuleTest, ALineSpeaksTelnetThroughTheLoadedModule) {
  UseLinkedTelnet(nullptr);
  std::string error;
  ASSERT_TRUE(TelnetReady(&error)) << error;
  MakePair();
  FdLine* fdLine = OpenInheritedLine(doorEnd(), true, &error);
  ASSERT_NE(fdLine, nullptr) << error;
  const HostLine line = FdHostLine(fdLine);
  // The greeting (IAC WILL ECHO first), a doubled IAC each way, negotiation kept from the door.
  EXPECT_EQ(ReadSome(callerEnd(), 15).substr(0, 3), "\xff\xfb\x01");
  WriteText(callerEnd(),
            "a\xff\xff"
            "b\xff\xfd\x03"
            "c\r\n");
  EXPECT_EQ(TakeInput(line, 4),
            "a\xff"
            "bc\r");
  Send(line, "\xff");
  line.flush(line.ctx);
  EXPECT_EQ(ReadSome(callerEnd(), 2), "\xff\xff");
}

TEST(TelnetModuleEntry, RefusesAnotherVersion) {
  TelnetHostRecord host = *ProgramTelnetHost();
  host.version = kTelnetModuleVersion + 1;
  TelnetModuleRecord module = {};
  EXPECT_EQ(GraffoTelnetModule(&host, &module), 0);
  EXPECT_EQ(module.open, nullptr);
}

}  // namespace
