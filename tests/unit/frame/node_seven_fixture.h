// The fixture of the record tests: a temporary BBS folder named by QUORIN, node 7 on the command
// line and the records empty, so each test writes only the files and fields it is about.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include "kit/frame/records.h"
#include "tests/support/support.h"

class NodeSevenTest : public TempDirTest {
 protected:
  void SetUp() override {
    setenv("QUORIN", dir().path().c_str(), 1);
    StartupState.cmdNodeNumber = 7;
  }
  void TearDown() override { unsetenv("QUORIN"); }
};
