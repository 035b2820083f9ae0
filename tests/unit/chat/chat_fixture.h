// Shared set-up of the chat tests: a local session with the two speakers' colour strings and page
// pause out of the way, and a scripted sysop that hands keys and caller bytes over in steps, each
// only once the chat has taken everything before it, then snapshots the screen and ends with ESC.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kit/comm/ansi.h"
#include "kit/session/sysop_keys.h"
#include "platform/keyboard/keyboard.h"
#include "platform/serial/uart_model.h"
#include "platform/service.h"
#include "platform/video/video.h"
#include "tests/support/fake_line.h"
#include "tests/unit/session/session_fixture.h"

struct ChatStep {
  std::string caller;    // bytes the caller types
  std::string keys;      // ordinary local keys
  uint8_t extended = 0;  // scan code of an extended local key pushed before keys, 0 for none
};

struct ChatScript {
  static constexpr int kQuietPolls = 300;  // polls with nothing waiting before the next step

  std::vector<ChatStep> steps;  // handed over in order
  size_t next = 0;              // the step to hand over next
  int quietPolls = 0;           // polls in a row with no key and no caller byte waiting
  bool ended = false;           // the final ESC was pushed
  FakeLine* line = nullptr;     // the caller's line, if any
  std::vector<uint8_t> screen;  // video memory (50 rows) just before the final ESC

  static void Poll(void* ctx) {
    auto* s = static_cast<ChatScript*>(ctx);
    if (s->ended) return;
    const bool keyWaiting = KeyboardBuffer.count > 0 || KeyboardBuffer.pendingScan >= 0;
    const bool byteWaiting = s->line != nullptr && !s->line->incoming.empty();
    if (keyWaiting || byteWaiting) {
      s->quietPolls = 0;
      return;
    }
    if (++s->quietPolls < kQuietPolls) return;
    s->quietPolls = 0;
    if (s->next < s->steps.size()) {
      const ChatStep& step = s->steps[s->next++];
      if (s->line != nullptr) s->line->Type(step.caller);
      if (step.extended != 0) KeyboardPushExtended(step.extended);
      for (char c : step.keys) KeyboardPushChar(static_cast<uint8_t>(c));
      return;
    }
    const uint8_t* memory = VideoMemory();
    s->screen.assign(memory, memory + 50 * kScreenColumns * 2);
    KeyboardPushChar(27);
    s->ended = true;
  }

  // One row (1-based) of the snapshot, trailing blanks removed.
  std::string Row(int row) const {
    std::string text;
    for (int column = 0; column < kScreenColumns; ++column) {
      text += static_cast<char>(screen[((row - 1) * kScreenColumns + column) * 2]);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  uint8_t Attribute(int column, int row) const {
    return screen[((row - 1) * kScreenColumns + column - 1) * 2 + 1];
  }
};

class ChatTest : public LocalSessionTest {
 protected:
  void SetUp() override {
    LocalSessionTest::SetUp();
    SessionRecord.pageLength = 24;
    SessionRecord.graphicsMode = "ANS";
    NodeConfig.systemDir = Str(std::string_view(dir().path()));
    StringTable.entries[10] = "@X0E sysop's colour";
    StringTable.entries[11] = "@X0B caller's colour";
    InstallSysopKeys();
  }
  void TearDown() override {
    ClearServices();
    SerialRegisterServices();
    LocalSessionTest::TearDown();
  }

  // Runs the script through the chat; a screen snapshot is in script_ afterwards.
  template <typename Chat>
  void RunScript(std::vector<ChatStep> steps, Chat chat, FakeLine* line = nullptr) {
    script_ = ChatScript{};
    script_.steps = std::move(steps);
    script_.line = line;
    ClearServices();
    SerialRegisterServices();
    ServiceHooks hooks;
    hooks.ctx = &script_;
    hooks.poll = ChatScript::Poll;
    RegisterService(hooks);
    chat();
    ASSERT_TRUE(script_.ended);
  }

  // The sysop's keys as steps that fit the keyboard buffer.
  static std::vector<ChatStep> KeySteps(const std::string& keys) {
    std::vector<ChatStep> steps;
    for (size_t at = 0; at < keys.size(); at += kKeyboardBufferSize / 2) {
      steps.push_back({"", keys.substr(at, kKeyboardBufferSize / 2)});
    }
    return steps;
  }

  void WriteConfigFile(const std::string& text) { WriteFileBytes(dir().File("WORDWRAP.CFG"), text); }

  ChatScript script_;
};
