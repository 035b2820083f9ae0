// A local session for the input and watchdog tests: zeroed records with the start values the kit's
// start-up would set, a full-screen local window, strings 71, 72 and 200, and a temp BBS directory.
#pragma once

#include <gmock/gmock.h>

#include <string>

#include "kit/comm/ansi.h"
#include "kit/frame/records.h"
#include "kit/frame/startup.h"
#include "kit/frame/string_table.h"
#include "kit/session/input.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "platform/video/video.h"
#include "tests/support/support.h"

class LocalSessionTest : public TempDirTest {
 protected:
  void SetUp() override {
    StartupState.cmdNodeNumber = 7;
    const Str dirText(std::string_view(dir().path()));
    NodeConfig.dataDir = dirText;
    NodeConfig.logDir = dirText;
    NodeConfig.languageTextDir[1] = dirText;
    SessionRecord.localMode = true;
    SessionRecord.nodeNumber = 7;
    SessionRecord.language = 1;
    SessionRecord.timeBaseClock = "10:00:00";
    SessionRecord.graphicsMode = "ASC";
    SetKitStartValues();
    KitState.timeLimitSeconds = 3600;
    KitState.screenLines = 25;
    StringTable.entries[71] = "Press any key";
    StringTable.entries[72] = "More?";
    StringTable.entries[200] = "Three minutes left!";
  }

  void TearDown() override {
    if (DosIsOpen(StartupState.captureFile)) DosClose(StartupState.captureFile);
    SessionRecord.captureOn = false;
  }

  // Local keys, as the console front end would put them in the BIOS buffer.
  static void Type(const std::string& keys) {
    for (char c : keys) KeyboardPushChar(static_cast<uint8_t>(c));
  }

  // Capture on, into QUOCAP.7 of the temp directory, so a test can read what was printed after
  // a death test's child has ended the session.
  void StartCapture() {
    ASSERT_EQ(DosOpen(StartupState.captureFile, dir().File("QUOCAP.7"), DosOpenMode::kWrite), kDosOk);
    SessionRecord.captureOn = true;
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

  // Count of the occurrences of needle on the whole local screen.
  static int ScreenCount(const std::string& needle) {
    int count = 0;
    for (int row = 1; row <= 25; ++row) {
      const std::string text = ScreenRow(row);
      for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    }
    return count;
  }
};
