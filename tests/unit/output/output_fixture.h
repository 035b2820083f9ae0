// A session for the output tests: zeroed records with start-up's values, a headless local screen,
// a fake caller line on COM1 when a test connects one, and the capture file in a temp directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kit/comm/ansi.h"
#include "kit/comm/comm_port.h"
#include "kit/frame/records.h"
#include "kit/frame/startup.h"
#include "kit/frame/string_table.h"
#include "kit/session/input.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "platform/serial/uart_model.h"
#include "platform/video/video.h"
#include "tests/support/fake_line.h"
#include "tests/support/support.h"

class OutputTest : public TempDirTest {
 protected:
  void SetUp() override {
    StartupState.cmdNodeNumber = 7;
    SessionRecord.localMode = true;
    SessionRecord.nodeNumber = 7;
    SessionRecord.graphicsMode = "ANS";
    SessionRecord.timeBaseClock = "10:00:00";
    SessionRecord.pageLength = 24;
    SetKitStartValues();
    KitState.timeLimitSeconds = 3600;
    KitState.screenLines = 25;
    KitState.lineCounter = 0;  // the page counts below are told from no line printed yet
    StringTable.entries[71] = "Press any key";
    StringTable.entries[72] = "More?";
  }

  void TearDown() override {
    if (DosIsOpen(StartupState.captureFile)) DosClose(StartupState.captureFile);
    SessionRecord.captureOn = false;
    // The line goes with the test: no later poll may reach it.
    SerialMachineReset();
  }

  // A caller on COM1 through the FOSSIL driver; what the door sends lands in line_.written.
  void ConnectCaller() {
    ConnectFakeCaller(line_, 1);
    SessionRecord.localMode = false;
    line_.TakeWritten();
  }

  void StartCapture() {
    ASSERT_EQ(DosOpen(StartupState.captureFile, CapturePath(), DosOpenMode::kWrite), kDosOk);
    SessionRecord.captureOn = true;
  }
  std::string CapturePath() const { return dir().File("QUOCAP.7"); }
  std::string Captured() {
    DosClose(StartupState.captureFile);
    return ReadFileBytes(CapturePath());
  }

  static void Type(const std::string& keys) {
    for (char c : keys) KeyboardPushChar(static_cast<uint8_t>(c));
  }

  // One row of the local screen (1-based), trailing blanks removed.
  static std::string ScreenRow(int row) {
    const uint8_t* memory = VideoMemory();
    std::string text;
    for (int column = 0; column < kScreenColumns; ++column) {
      text += static_cast<char>(memory[((row - 1) * kScreenColumns + column) * 2]);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  static uint8_t AttrAt(int column, int row) {
    return VideoMemory()[((row - 1) * kScreenColumns + (column - 1)) * 2 + 1];
  }

  FakeLine line_;
};
