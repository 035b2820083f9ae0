// A remote caller's session for the door's tests: zeroed records with the start values the kit's
// start-up would set, the caller on a fake line through the UART driver, the door's colours
// loaded, and a temporary folder as the door's current directory.
#pragma once

#include <filesystem>

#include "door/wall_files.h"
#include "kit/comm/ansi.h"
#include "kit/frame/records.h"
#include "kit/frame/startup.h"
#include "kit/frame/string_table.h"
#include "platform/video/video.h"
#include "tests/support/fake_line.h"
#include "tests/support/support.h"

class DoorSessionTest : public TempDirTest {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir().path());
    StartupState.cmdNodeNumber = 7;
    SessionRecord.userName = "Sysop Sam";
    SessionRecord.graphicsMode = "ANS";
    SessionRecord.pageLength = 24;
    SessionRecord.timeBaseClock = "10:00:00";
    SetKitStartValues();
    KitState.timeLimitSeconds = 3600;
    KitState.screenLines = 25;
    ConnectFakeCaller(line_, 2);
    line_.TakeWritten();
    LoadColourScheme();
  }
  void TearDown() override { std::filesystem::current_path(old_); }

  FakeLine line_;
  std::filesystem::path old_;
};
